#include "elements/installation.h"

#include <string>

#include "platform/paths.h"
#include "platform/run_stop.h"

namespace vlk {

void ENVVAR(Vlkcom& v) {
    auto value = v.platform->getenv_ignore_case("DAVEZEV");
    std::string path = value.value_or("");
    // Trailing blanks are not part of the folder name.
    while (!path.empty() && path.back() == ' ') path.pop_back();
    if (static_cast<int>(path.size()) > kInstallPathLength) {
        fatal("The environment variable DAVEZEV is longer than " +
              std::to_string(kInstallPathLength) +
              " characters: name the installation folder with a shorter path");
    }
    v.installation.install_path = path;
}

std::filesystem::path install_file(const Vlkcom& v, std::string_view file_name) {
    const std::string& folder = v.installation.install_path;
    if (folder.empty() || folder.front() == ' ') return resolve_input_file(file_name);
    std::string full = folder;
    if (full.back() != '/' && full.back() != '\\') full.push_back('/');
    full.append(file_name);
    return resolve_input_file(full);
}

}  // namespace vlk
