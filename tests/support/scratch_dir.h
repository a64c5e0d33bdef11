// A folder of its own for a test: created under the system's temporary folder with a
// unique name (so that the same test run from several builds at once never shares it) and
// removed with everything in it when the object goes.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace vlk::testing {

// The whole content of a file, bytes as they are; empty when it cannot be read.
inline std::string read_text(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A fresh folder of the test's own under the temporary folder, removed at the end.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& prefix = "test") {
        std::string tmpl = (std::filesystem::temp_directory_path() / ("vlk_" + prefix + "_XXXXXX")).string();
        if (mkdtemp(tmpl.data()) == nullptr) std::abort();
        dir_ = tmpl;
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return dir_; }
    // Writes a file of the folder (byte for byte); returns its path.
    std::filesystem::path write(const std::string& name, std::string_view text) const {
        const std::filesystem::path p = dir_ / name;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }

private:
    std::filesystem::path dir_;
};

}  // namespace vlk::testing
