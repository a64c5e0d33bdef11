// Fuzz target: the reader of number-pair files of the stopping build (the user's (E,[S])
// stopping tables and the charge-state files). It must never read past its work vectors;
// a file longer than they are ends the run with a message (RunStop), which is allowed.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "physics/stopping_pairs.h"
#include "platform/run_stop.h"
#include "toolbox/free_form.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::array<float, 64> x{}, y{};
    auto in = vlk::FreeFormReader::from_text("fuzz.dat", std::string(reinterpret_cast<const char*>(data), size));
    try {
        const int n = vlk::read_number_pairs(*in, x, y);
        if (n < 0 || n > static_cast<int>(x.size())) __builtin_trap();
    } catch (const vlk::RunStop&) {
    }
    return 0;
}
