// The SigmaCalc file reader: any text, read as a SigmaCalc file for a 2000 keV beam with a
// 20 keV detector resolution, gives a refusal or a table that keeps the promises the
// cross-section code relies on (at most 50 ascending angles, ascending energies, a full row
// of ratios per energy, only the last row above the cut, the beam inside the range). Read
// for a fit's reach, without the beam's check against the range, the same text gives the
// same rows up to the cut.
#include <string>

#include "fuzz_support.h"
#include "physics/sigmacalc.h"
#include "toolbox/free_form.h"

namespace vlk::fuzz {
namespace {

void read_table(std::string_view input) {
    constexpr float kBeam = 2000, kCut = 2060;
    constexpr int kMaxRows = 1000;
    auto in = FreeFormReader::from_text("SigmaCalc_4HeO.dat", std::string(input));
    SigmacalcData d;
    if (read_sigmacalc(*in, kBeam, kCut, kMaxRows, d) != SigmacalcStatus::ok) return;
    fuzz_check(d.nangles >= 1 && d.nangles <= 50 &&
                   d.angles.size() == static_cast<std::size_t>(d.nangles),
               "a SigmaCalc angle count outside 1..50 was accepted");
    for (std::size_t k = 1; k < d.angles.size(); ++k)
        fuzz_check(d.angles[k] > d.angles[k - 1], "SigmaCalc angles that do not ascend were accepted");
    fuzz_check(d.energies.size() <= static_cast<std::size_t>(kMaxRows),
               "more SigmaCalc rows than the tables hold were accepted");
    fuzz_check(d.ratios.size() == d.energies.size() * d.angles.size(),
               "a SigmaCalc row without a ratio per angle was accepted");
    for (std::size_t r = 1; r < d.energies.size(); ++r) {
        fuzz_check(d.energies[r] > d.energies[r - 1], "SigmaCalc energies that do not ascend were accepted");
        fuzz_check(d.energies[r - 1] <= kCut, "a SigmaCalc row beyond the cut was kept before the last");
    }
    if (d.has_range) fuzz_check(kBeam >= d.emin && kBeam <= d.emax, "a SigmaCalc range without the beam was accepted");
    auto again = FreeFormReader::from_text("SigmaCalc_4HeO.dat", std::string(input));
    SigmacalcData rows;
    fuzz_check(read_sigmacalc_rows(*again, kCut, kMaxRows, rows) == SigmacalcStatus::ok &&
                   rows.energies == d.energies && rows.ratios == d.ratios && rows.angles == d.angles,
               "a SigmaCalc table read for a fit's reach differs from the one read for its beam");
}

}  // namespace
}  // namespace vlk::fuzz

VLK_FUZZ_TARGET(sigmacalc) { vlk::fuzz::read_table(input); }
