#include "physics/reaction_setup.h"

#include <cmath>
#include <string>

#include "toolbox/format.h"
#include "platform/run_stop.h"

namespace vlk {
namespace {

// The last structure element whose mass equals `mass` exactly; 0 when none does.
int element_of_mass(const Vlkcom& v, float mass) {
    int found = 0;
    for (int i = 1; i <= v.sizing.nels; ++i) {
        if (v.sample_element.m(i) == mass) found = i;
    }
    return found;
}

std::string geometry_file(const Vlkcom& v) {
    return fmt::first(v.batch_entry.geo_file(v.isample, v.iong), 12);
}

// Finds the element of `mass` or ends the run naming `particle` (and `note` after it).
int required_element(Vlkcom& v, float mass, const std::string& particle,
                     const std::string& note = {}) {
    const int i = element_of_mass(v, mass);
    if (i != 0) return i;
    v.platform->message(fmt::Line()
                            .text(" Element ")
                            .pad(particle, 5)
                            .text(" is not in STR file ")
                            .pad(fmt::first(v.batch_entry.structure_file(v.isample), 12), 12)
                            .text(" but is in GEO file ")
                            .pad(geometry_file(v), 12)
                            .text(note)
                            .str());
    fatal(*v.platform, " This is a fatal problem - CORRECT");
}

bool has_xsec_file(const Vlkcom& v, int el) {
    const std::string& name = v.xsec_table.nonrut_file(el, v.iong, 1);
    return !name.empty() && name[0] != ' ';
}

// A helium-3 beam gets a built-in cross section only on deuterium; on any other reaction
// element without a file its yield would be zero.
void check_helium3_target(Vlkcom& v, int el) {
    const GeometrySetup& gs = v.geometry_setup;
    const int g = v.iong;
    const bool helium3_beam = gs.z1(g, 1) == 2 && gs.m1(g, 1) < 3.1f;
    if (!helium3_beam || has_xsec_file(v, el)) return;
    const SampleElement& e = v.sample_element;
    if (e.z2(el) == 1 && e.m(el) > 1.9f) return;
    fatal(*v.platform, fmt::Line()
                       .text(" Reaction element ")
                       .text(fmt::trim(gs.reaction_name(g, 1)))
                       .text(" of a 3He beam has no cross-section file in GEO file ")
                       .text(fmt::trim(v.batch_entry.geo_file(v.isample, g)))
                       .text(" (only D(3He,p)4He is built in)")
                       .str());
}

// The excitation curve takes the beam-energy spread of its scan from the straggling pass
// alone: the roughness and inclusion variances widen the detected energies of energy
// spectra, and nothing of them reaches the resonance yield. Only the layers whose thickness
// is drawn from a gamma distribution (rough layer model 1) are simulated thickness by
// thickness and so act on the curve. Said once per spectrum at set-up, so the user does not
// read a smooth-sample curve as a rough one.
void warn_rough_excitation_curve(Vlkcom& v) {
    if (!v.sample.roughness_on) return;
    v.platform->message(fmt::Line()
                            .text(" Warning: the resonance-profiling curve of ")
                            .text(fmt::adjustl_trim(v.geometry_setup.data_file(v.iong)))
                            .text(" is simulated without the energy spread of roughness and inclusions")
                            .text(" (only layers of gamma-distributed thickness act on it)")
                            .str());
}

}  // namespace

void INITNRA(Vlkcom& v) {
    const int g = v.iong;
    GeometrySetup& gs = v.geometry_setup;
    const float m1 = gs.mnra(g, 1), m2 = gs.mnra(g, 2), m3 = gs.mnra(g, 3), m4 = gs.mnra(g, 4);
    gs.anra(g) = std::sqrt(m1 * m3) * v.derived_tables.coth(g) / (m3 + m4);
    gs.bnra(g) = (gs.qnra(g) / 1000.0f) * m4 / (m3 + m4);
    gs.cnra(g) = (m4 - m1) / (m3 + m4);
    gs.nr_el(g) = required_element(v, m2, gs.reaction_name(g, 1));
    check_helium3_target(v, gs.nr_el(g));
}

void INITNRP(Vlkcom& v) {
    GeometrySetup& gs = v.geometry_setup;
    warn_rough_excitation_curve(v);
    // The geometry reader has replaced the detected-particle name by 1H; the mass says
    // which nucleus was meant.
    const float mass = gs.mnra(v.iong, 2);
    gs.nr_el(v.iong) = required_element(
        v, mass, gs.ion_name(v.iong, 2),
        " (resonance nucleus of mass " + fmt::adjustl_trim(fmt::F(mass, 10, 4)) + ")");
}

void INITSIMS(Vlkcom& v) {
    GeometrySetup& gs = v.geometry_setup;
    gs.sims_el(v.iong) = required_element(v, gs.m1(v.iong, 2), gs.ion_name(v.iong, 2));
}

}  // namespace vlk
