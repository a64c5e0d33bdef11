// The reader of number-pair files of the stopping build: the user's (E,[S]) stopping tables
// and the charge-state files. It never reads past its work vectors; a file longer than they
// are ends the run with a message.
#include <array>
#include <string>

#include "fuzz_support.h"
#include "physics/stopping_pairs.h"
#include "toolbox/free_form.h"

namespace vlk::fuzz {
namespace {

void read_pairs(std::string_view input) {
    std::array<float, 64> x{}, y{};
    auto in = FreeFormReader::from_text("pairs.dat", std::string(input));
    expect_run_stop_or_success([&] {
        const int n = read_number_pairs(*in, x, y);
        fuzz_check(n >= 0 && n <= static_cast<int>(x.size()), "pair count outside the work vectors");
    });
}

}  // namespace
}  // namespace vlk::fuzz

VLK_FUZZ_TARGET(stopping_pairs) { vlk::fuzz::read_pairs(input); }
