/*
 * Reads the beam energies of resonance-profiling spectra from their data files, in two ways that
 * share one accepted range. The strict pass fills the energy tables and the maximum of each such
 * spectrum, and ends the run on a bad point. The lenient pass needs no tables, returns just the
 * highest usable energy and leaves bad input for the strict pass to report. Both rely on the point
 * count nch_orig being set beforehand.
 */
#include "input/nrp_energies.h"

#include <algorithm>
#include <limits>
#include <string>

#include "input/value_limits.h"
#include "toolbox/format.h"
#include "toolbox/free_form.h"
#include "platform/paths.h"
#include "platform/run_stop.h"

namespace vlk {

namespace {

void read_beam_energies(Vlkcom& v, int g) {
    const std::string& name = v.geometry_setup.data_file(g);
    const int n = v.geometry_setup.nch_orig(g);
    float emax = -std::numeric_limits<float>::max();
    v.geometry_setup.emaxnrp(g) = emax;
    // Returns before the file is opened, so a spectrum without points needs no readable file.
    if (n < 1) return;
    auto in = FreeFormReader::open(resolve_input_file(name));
    if (!in) fatal("The resonance-profiling data file " + name + " cannot be opened");
    FArray<float, 2>& e0 = v.nrp_xsec.e0_nrp;
    if (n > e0.ubound(2)) {
        fatal("The resonance-profiling data file " + name + " has more points than counted before");
    }
    // Points are read as the count read them: a beam energy and its yield, the yield on the
    // next line when the energy's line holds nothing else.
    float yield = 0.0f;
    for (int i = 1; i <= n; ++i) {
        // The yield is read to move past it and is then dropped.
        in->read(e0(g, i), yield);
        check_nrp_beam_energy(name, in->record_line(), e0(g, i));
        emax = std::max(emax, e0(g, i));
        v.nrp_xsec.e0_nrp_file(g, i) = e0(g, i);
    }
    // Each point its own until the spectrum reader averages them.
    v.nrp_xsec.points_averaged(g) = 1;
    v.geometry_setup.emaxnrp(g) = emax;
}

}  // namespace

float highest_scan_energy(const Vlkcom& v, int g) {
    const int n = v.geometry_setup.nch_orig(g);
    if (n < 1) return 0.0f;
    auto in = FreeFormReader::open(resolve_input_file(v.geometry_setup.data_file(g)));
    if (!in) return 0.0f;
    in->read_quietly();
    float high = 0.0f;
    for (int i = 1; i <= n; ++i) {
        float e = 0.0f, yield = 0.0f;
        if (!in->try_read(e, yield)) break;
        // An energy out of range is skipped here, so it cannot stretch the result; a point that
        // does not read ends the loop with the highest so far.
        if (e > 0.0f && e <= kMaxBeamEnergy) high = std::max(high, e);
    }
    return high;
}

void check_nrp_beam_energy(const std::string& file, int line, float e) {
    // Written as the accepted range, so that a NaN, which fails both comparisons, is refused too.
    if (e > 0.0f && e <= kMaxBeamEnergy) return;
    fatal("Error reading " + fmt::adjustl_trim(file) + ", line " + std::to_string(line) +
          ": the beam energy " + fmt::shortest(e) + " keV is not above 0 and at most " +
          fmt::shortest(kMaxBeamEnergy) + " keV (1 GeV)");
}

void GET_E0_NRP(Vlkcom& v) {
    const int ngeom = v.sizing.ngeom(v.isample);
    for (int g = 1; g <= ngeom; ++g) {
        if (v.geometry_setup.is_nrp(g)) read_beam_energies(v, g);
    }
}

}  // namespace vlk
