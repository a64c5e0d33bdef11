// Fuzz target: the reader of "sr.out", the answer of the outside stopping module. Any text
// gives either every value or a description of what is wrong with it; never a crash.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "physics/stopping_generator.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte chooses how many energies the answer must hold.
    std::vector<float> out(static_cast<std::size_t>(data[0] % 8) + 1);
    std::istringstream in(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    const std::string problem = vlk::read_module_output(in, out);
    if (problem.empty()) {
        for (float v : out)
            if (!std::isfinite(v)) __builtin_trap();
    }
    return 0;
}
