// The project's stand-in for the outside depth-resolution programs, installed for a whole
// run in a folder tree of the run's own (<folder>/programs/<program>/<program>.exe), with
// the settings file "depth.set" that names that tree: circular beam spot of 1 mm and slit
// of 2 mm at 100 mm, beam spread 15 keV, beam angular spread 0.1 degree, Chu's straggling.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

namespace vlk::testing {

// Installs the stand-in as "mdepth" or "wdepth" below `folder` and writes folder/depth.set;
// `switches` goes to the stand-in's switch file when not empty. Returns the program's folder
// (where the stand-in keeps its log "stand_in.log").
inline std::filesystem::path install_depth_program(const std::filesystem::path& folder, const std::string& program,
                                                   const std::string& switches = "") {
    namespace fs = std::filesystem;
    const fs::path programs = folder / "programs";
    const fs::path home = programs / program;
    fs::create_directories(home);
    // The first program reads and writes below its folder; the second in it.
    if (program == "mdepth")
        for (const char* sub : {"par", "lev", "spe", "res"}) fs::create_directories(home / sub);
    fs::copy_file(VLK_DEPTH_STANDIN, home / (program + ".exe"));
    if (!switches.empty()) std::ofstream(home / "stand_in.txt") << switches << '\n';
    // Folder, temperature, foil inhomogeneity, Q value, excitation level, beam spot, slit,
    // distance, beam energy spread, beam angular spread, straggling.
    std::ofstream(folder / "depth.set") << programs.string() << "\n293\n0\n0\n0\nC\n1\nC\n2\n100\n15\n0.1\nC\n";
    return home;
}

// The number of runs the stand-in installed in `home` has logged.
inline int depth_program_runs(const std::filesystem::path& home) {
    std::ifstream log(home / "stand_in.log");
    int runs = 0;
    for (std::string l; std::getline(log, l);) ++runs;
    return runs;
}

}  // namespace vlk::testing
