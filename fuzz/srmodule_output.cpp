// The reader of "sr.out", the answer of the outside stopping module: any text gives either a
// finite value for every energy or a description of what is wrong with it.
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "physics/stopping_generator.h"

namespace vlk::fuzz {
namespace {

void read_answer(std::string_view input) {
    // The first byte chooses how many energies the answer must hold.
    std::vector<float> out(static_cast<std::size_t>(take_selector(input) % 8) + 1);
    std::istringstream in{std::string(input)};
    if (read_module_output(in, out).empty()) {
        for (float v : out) fuzz_check(std::isfinite(v), "a value of sr.out that is not finite was accepted");
    }
}

}  // namespace
}  // namespace vlk::fuzz

VLK_FUZZ_TARGET(srmodule_output) { vlk::fuzz::read_answer(input); }
