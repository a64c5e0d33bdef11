/*
 * Keeps the two pieces of process-wide state behind the fuzz targets: a name-to-function map and
 * the path of one scratch folder. Targets enter the map during static initialisation and are
 * looked up by name later. The folder is created on first demand, emptied on each later request,
 * and deleted at normal exit.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>

namespace vlk::fuzz {

namespace {

// A function-local static is built on first use, so registration works whatever order the target
// files are initialised in.
std::map<std::string, TargetFunction>& targets() {
    static std::map<std::string, TargetFunction> t;
    return t;
}

std::filesystem::path& run_folder() {
    static std::filesystem::path dir;
    return dir;
}

// Steps out of the folder before deleting it.
void remove_run_folder() {
    std::error_code ec;
    std::filesystem::current_path(std::filesystem::temp_directory_path(), ec);
    std::filesystem::remove_all(run_folder(), ec);
}

}  // namespace

bool register_target(const char* name, TargetFunction f) {
    targets()[name] = f;
    return true;
}

TargetFunction find_target(const std::string& name) {
    const auto it = targets().find(name);
    return it == targets().end() ? nullptr : it->second;
}

const std::filesystem::path& fresh_folder() {
    std::filesystem::path& dir = run_folder();
    if (dir.empty()) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "vlk_fuzz_XXXXXX").string();
        if (mkdtemp(tmpl.data()) == nullptr) {
            std::perror("vlk fuzz: cannot make a scratch folder");
            std::abort();
        }
        dir = tmpl;
        // Reached once, since dir is then no longer empty. The path was constructed before this
        // registration, so it is still alive when the handler runs.
        std::atexit(remove_run_folder);
    }
    std::filesystem::current_path(dir);
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        std::filesystem::remove_all(entry.path());
    return dir;
}

std::filesystem::path write_file(const std::string& name, std::string_view bytes) {
    if (run_folder().empty()) fresh_folder();  // never write into the folder the run started in
    const std::filesystem::path p = run_folder() / name;
    std::ofstream out(p, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return p;
}

void note_run_stop(const RunStop& stop) {
    static const bool verbose = std::getenv("VLK_FUZZ_VERBOSE") != nullptr;
    if (verbose) std::fprintf(stderr, "  stop: %s\n", stop.what());
}

void finding(const std::string& what) {
    std::fprintf(stderr, "vlk fuzz finding: %s\n", what.c_str());
    std::fflush(stderr);
    // abort skips the atexit handler, so the folder and its input file remain for inspection.
    std::abort();
}

}  // namespace vlk::fuzz
