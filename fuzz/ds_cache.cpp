// The double-scattering cache file reader: whatever the file holds, it is either the cache
// of the spectrum asked for (and fills the counts) or a miss; it never ends the run, never
// reads or writes outside the counts, and a miss leaves them as they were.
#include <sstream>
#include <string>
#include <vector>

#include "dscatt/double_scattering.h"
#include "fuzz_support.h"

namespace vlk::fuzz {
namespace {

void read_cache(std::string_view input) {
    std::istringstream in{std::string(input)};
    std::vector<float> counts(4, -1.0f);
    const bool hit = read_ds_cache(in, "0123456789abcdef", counts);
    if (hit) return;
    for (std::size_t i = 0; i < counts.size(); ++i)
        fuzz_check(counts[i] == -1.0f, "a miss changed channel " + std::to_string(i + 1));
}

}  // namespace
}  // namespace vlk::fuzz

VLK_FUZZ_TARGET(ds_cache) { vlk::fuzz::read_cache(input); }
