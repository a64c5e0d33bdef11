// The SigmaCalc file reader: any text, read as a SigmaCalc file for a 2000 keV beam with a
// 20 keV detector resolution. Bad input is refused with a status, never a crash; what is
// accepted keeps the promises the cross-section code relies on. Seeds: corpus/sigmacalc/.
// Built with the shared fuzz support when the folder has it (VLK_FUZZ_TARGET), otherwise as
// a plain libFuzzer entry point.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "physics/sigmacalc.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

void read(const std::string& text) {
    constexpr float kBeam = 2000, kCut = 2060;
    constexpr int kMaxRows = 1000;
    auto in = vlk::FreeFormReader::from_text("SigmaCalc_4HeO.dat", text);
    vlk::SigmacalcData d;
    const vlk::SigmacalcStatus status = vlk::read_sigmacalc(*in, kBeam, kCut, kMaxRows, d);
    if (status != vlk::SigmacalcStatus::ok) return;
    check(d.nangles >= 1 && d.nangles <= 50);
    check(d.angles.size() == static_cast<std::size_t>(d.nangles));
    for (std::size_t k = 1; k < d.angles.size(); ++k) check(d.angles[k] > d.angles[k - 1]);
    check(d.energies.size() <= static_cast<std::size_t>(kMaxRows));
    check(d.ratios.size() == d.energies.size() * d.angles.size());
    for (std::size_t r = 1; r < d.energies.size(); ++r) {
        check(d.energies[r] > d.energies[r - 1]);
        check(d.energies[r - 1] <= kCut);  // only the last row kept may lie above the cut
    }
    if (d.has_range) check(kBeam >= d.emin && kBeam <= d.emax);
}

}  // namespace

#if __has_include("fuzz_support.h")
#include "fuzz_support.h"
VLK_FUZZ_TARGET(sigmacalc) { read(std::string(input)); }
#else
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    read(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
#endif
