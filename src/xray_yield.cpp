// The stand-alone front end of vlk's X-ray yield engine: asks for an input file and writes the
// X-ray line yields of the sample it names; -h or --help prints its usage.
#include <iostream>
#include <string>
#include <vector>

#include "control/command_line.h"
#include "pixe/engine/standalone.h"
#include "platform/run_stop.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (vlk::usage_asked(args)) {
        for (const std::string& line : vlk::zorix::standaloneUsage()) std::cout << line << '\n';
        return 0;
    }
    try {
        return vlk::zorix::standaloneMain(std::cin, std::cout);
    } catch (const vlk::RunStop& stop) {
        std::cerr << "\n" << stop.what() << "\n";
        return stop.status();
    }
}
