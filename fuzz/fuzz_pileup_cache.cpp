// The pile-up cache file reader: whatever the file holds, it is either the cache of the
// calculation asked for (and fills the three vectors) or a miss; it never ends the run,
// never reads or writes outside the vectors, and a miss leaves the vectors as they were.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "conditioning/pileup.h"
#include "toolbox/free_form.h"

namespace {

// The key of the seed corpus: four channels, the fast model.
vlk::PileupCacheKey seed_key() {
    vlk::PileupCacheKey k;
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const vlk::PileupCacheKey key = seed_key();
    auto reader = vlk::FreeFormReader::from_text(
        "abu0101.dat", std::string(reinterpret_cast<const char*>(data), size));
    std::vector<float> pup(4, -1.0f), gains(4, -2.0f), losses(4, -3.0f);
    const bool hit = vlk::read_pileup_cache(*reader, key, pup, gains, losses);
    if (!hit) {
        for (int i = 0; i < 4; ++i)
            if (pup[i] != -1.0f || gains[i] != -2.0f || losses[i] != -3.0f) std::abort();
    }
    return 0;
}
