// Replays corpus files through a fuzz target with the normal compiler, so that every input
// that once found a fault runs again in every test build:
//     fuzz_replay <target> <file or folder>...
// Exits 0 when every input was read (a RunStop counts as read); a finding aborts.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_support.h"

namespace vlk::fuzz {
TargetFunction find_target(const std::string& name);
}

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: fuzz_replay <target> <file or folder>...\n");
        return 2;
    }
    const vlk::fuzz::TargetFunction target = vlk::fuzz::find_target(argv[1]);
    if (target == nullptr) {
        std::fprintf(stderr, "fuzz_replay: no target %s\n", argv[1]);
        return 2;
    }
    std::vector<std::filesystem::path> files;
    for (int k = 2; k < argc; ++k) {
        const std::filesystem::path p = std::filesystem::absolute(argv[k]);
        if (std::filesystem::is_directory(p)) {
            for (const auto& e : std::filesystem::recursive_directory_iterator(p))
                if (e.is_regular_file()) files.push_back(e.path());
        } else {
            files.push_back(p);
        }
    }
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
        std::ifstream in(f, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::fprintf(stderr, "%s\n", f.filename().string().c_str());
        target(bytes);
    }
    std::printf("%s: %zu inputs replayed\n", argv[1], files.size());
    return files.empty() ? 1 : 0;
}
