// The stand-alone front end of vlk's X-ray yield engine: asks for an input file and writes the
// X-ray line yields of the sample it names.
#include <iostream>

#include "pixe/engine/standalone.h"
#include "platform/run_stop.h"

int main() {
    try {
        return vlk::zorix::standaloneMain(std::cin, std::cout);
    } catch (const vlk::RunStop& stop) {
        std::cerr << "\n" << stop.what() << "\n";
        return stop.status();
    }
}
