// vlk: ion beam analysis of thin films.
#include <exception>
#include <iostream>

#include "control/main_program.h"
#include "platform/run_stop.h"

int main(int argc, char** argv) {
    try {
        return vlk::run_main(argc, argv);
    } catch (const vlk::RunStop& stop) {
        if (stop.what()[0] != '\0') std::cout << stop.what() << '\n';
        std::cout << std::flush;
        return stop.status();
    } catch (const std::exception& e) {
        std::cout << "vlk: internal error: " << e.what() << '\n' << std::flush;
        return 2;
    }
}
