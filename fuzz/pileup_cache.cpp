// The pile-up cache file reader: whatever the file holds, it is either the cache of the
// calculation asked for (and fills the three vectors) or a miss; it never ends the run,
// never reads or writes outside the vectors, and a miss leaves the vectors as they were.
#include <string>
#include <vector>

#include "conditioning/pileup.h"
#include "fuzz_support.h"
#include "toolbox/free_form.h"

namespace vlk::fuzz {
namespace {

// The key of the seed corpus: four channels, the fast model.
PileupCacheKey seed_key() {
    PileupCacheKey k;
    k.lld_set = true;
    k.lld_ch = 2;
    k.pileup_model = 1;
    k.pilupfct = 1e-6f;
    k.TpTw = 1.9f;
    k.gamma_amsel = 0.2f;
    k.purco = 1.2f;
    k.pulse_type = 2;
    k.r_molodtsov = 1000.0f;
    k.realtime = 100.0f;
    k.livetime = 99.0f;
    k.nch = 4;
    k.gain = 2.0f;
    k.offset = 10.0f;
    k.xcmprfct = 1.0f;
    k.counts_fingerprint = "0123456789abcdef";
    return k;
}

void read_cache(std::string_view input) {
    const PileupCacheKey key = seed_key();
    auto reader = FreeFormReader::from_text("abu0101.dat", std::string(input));
    std::vector<float> pup(4, -1.0f), gains(4, -2.0f), losses(4, -3.0f);
    bool hit = false;
    // A cache that cannot be read is a miss, never the end of the run: no RunStop either.
    hit = read_pileup_cache(*reader, key, pup, gains, losses);
    if (hit) return;
    for (std::size_t i = 0; i < 4; ++i) {
        fuzz_check(pup[i] == -1.0f && gains[i] == -2.0f && losses[i] == -3.0f,
                   "a miss changed channel " + std::to_string(i + 1));
    }
}

}  // namespace
}  // namespace vlk::fuzz

VLK_FUZZ_TARGET(pileup_cache) { vlk::fuzz::read_cache(input); }
