// vlk: ion beam analysis of thin films.
#include <exception>
#include <iostream>

#include "control/main_program.h"
#include "platform/run_stop.h"

int main(int argc, char** argv) {
    // run_main reports how the run ended; only a failure before the shared state exists
    // (out of memory) arrives here.
    try {
        return vlk::run_main(argc, argv);
    } catch (const std::exception& e) {
        std::cout << "vlk: internal error: " << e.what() << '\n' << std::flush;
        return vlk::kInternalErrorStatus;
    }
}
