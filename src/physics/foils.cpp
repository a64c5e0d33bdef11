#include "physics/foils.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>

#include "datamodel/input_places.h"
#include "input/value_limits.h"
#include "physics/nuclear_stopping.h"
#include "toolbox/format.h"
#include "physics/stopping_grid.h"
#include "toolbox/numerics.h"
#include "physics/straggling_rule.h"
#include "platform/run_stop.h"

namespace vlk {
namespace {

constexpr int kBeamLeg = 1;
constexpr int kDetectedLeg = 2;
// FWHM to variance of a Gaussian: 8 ln 2.
constexpr float kFwhm2ToVariance = 5.545177f;
// The non-ionising-loss walk takes steps that cost the particle this fraction of its
// energy, and ends with one last step once the energy is down to kNilFloor keV.
constexpr float kNilStepFraction = 0.02f;
constexpr float kNilFloor = 0.1f;
constexpr int kMaxNilSteps = 100000;

// One layer of matter outside the sample: its elements (extended element index) and
// their atomic fractions.
struct Layer {
    std::array<int, 92> el{};
    std::array<float, 92> cp{};
    int n = 0;
};

// Grid index of energy e on the stopping grid of leg `leg` of spectrum g.
int stopping_index(const Vlkcom& v, int g, int leg, float e) {
    return stopping_grid(v, g, leg).index(e, v.sizing.innstop);
}

// Stopping of the layer on leg `leg` of spectrum g, eV/(1e15 at/cm2): from that spectrum's
// own tables, whichever spectrum the set-up or the output is at.
float stopping(const Vlkcom& v, const Layer& layer, int g, int leg, float e) {
    const int k = stopping_index(v, g, leg, e);
    const FArray<float, 4>& s = v.stopping_set.nnstop;
    float sum = 0.0f;
    for (int i = 0; i < layer.n; ++i) sum += layer.cp[i] * s(layer.el[i], k, g, leg);
    return sum;
}

// Straggling variance of one step of thickness dt (1e18 at/cm2) through the layer.
float straggling(const Vlkcom& v, const Layer& layer, int g, int leg, float e, float dt) {
    float sum = 0.0f;
    for (int i = 0; i < layer.n; ++i) sum += STRAGG2(v, g, e, layer.cp[i] * dt, layer.el[i], leg);
    return sum;
}

// Carries a spread variance through one step and adds the step's straggling.
float propagate(float variance, float s_new, float s_old, float added) {
    if (s_old > 0.0f) {
        const float t = s_new / s_old;
        return t * t * variance + added;
    }
    return variance + added;
}

// A layer of n elements; el(k) and cp(k) give element k = 1..n.
template <class Element, class Fraction>
Layer make_layer(int n, Element el, Fraction cp) {
    Layer l;
    l.n = n;
    for (int k = 1; k <= n; ++k) {
        l.el[k - 1] = el(k);
        l.cp[k - 1] = cp(k);
    }
    return l;
}

Layer beam_foil(const Vlkcom& v, int g) {
    const FoilTables& f = v.foil_tables;
    return make_layer(
        v.detector_setup.nelsbeamfoil(g, 1), [&](int k) { return f.beamfoil2nelstot(k, g, 1); },
        [&](int k) { return f.cpbeamfoil(k, g, 1); });
}

Layer absorber_foil(const Vlkcom& v, int g) {
    const FoilTables& f = v.foil_tables;
    return make_layer(
        v.detector_setup.nelsfoil(g, 1), [&](int k) { return f.foil2nelstot(k, g, 1); },
        [&](int k) { return f.cpfoil(k, g, 1); });
}

Layer dead_layer(const Vlkcom& v, int g) {
    const FoilTables& f = v.foil_tables;
    return make_layer(v.detector_setup.nelsdead(g), [&](int k) { return f.dead2nelstot(k, g); },
                      [&](int k) { return f.cpdead(k, g); });
}

// Walk of one beam energy through the beam foil of spectrum g; adds to `variance` when it
// is given. A beam that the foil stops returns 0.
float beam_walk(const Vlkcom& v, const Layer& foil, int g, float e, int steps, float dt,
                float* variance) {
    float s = stopping(v, foil, g, kBeamLeg, e);
    for (int i = 1; i <= steps; ++i) {
        const float s_old = s;
        e -= s * dt;
        if (!(e > 0.0f)) return 0.0f;
        s = stopping(v, foil, g, kBeamLeg, e);
        if (variance != nullptr) {
            *variance = propagate(*variance, s, s_old, straggling(v, foil, g, kBeamLeg, e, dt));
        }
    }
    return e;
}

float grid_energy(const DetectorSetup& d, int g, int j) {
    return d.bfoil(g) + static_cast<float>(j) * d.afoil(g);
}

// The foil energy grid of the spectrum; backscattering and recoil spectra also get their
// fitting windows limited to the last one.
void foil_grid(Vlkcom& v, int g) {
    GeometrySetup& gs = v.geometry_setup;
    DetectorSetup& d = v.detector_setup;
    const float steps = static_cast<float>(v.run_constants.nfoil_energies - 1);
    if (gs.is_rbs(g) || gs.is_erda(g)) {
        const int last = gs.nroi(g);
        for (int k = 1; k < last; ++k) {
            gs.roi_hi(g, k) = std::min(gs.roi_hi(g, k), gs.roi_hi(g, last));
        }
        d.afoil(g) = d.emaxfoil(g) / steps;
        d.bfoil(g) = -d.afoil(g);
    } else if (gs.is_nra(g)) {
        d.afoil(g) = (d.emaxfoil(g) - d.eminfoil(g)) / steps;
        d.bfoil(g) = d.eminfoil(g) - d.afoil(g);
    }
}

void absorber_tables(Vlkcom& v, int g) {
    DetectorSetup& d = v.detector_setup;
    const int npts = v.run_constants.nfoil_energies;
    const bool spread = v.spread_setup.stragg_state(g) == StragglingState::kStraggling;
    const Layer foil = absorber_foil(v, g);
    const float t = d.thfoil(g, 1);
    const int steps = std::min(static_cast<int>(t / 50.0f) + 1, 1000);
    const float dt = t / (1000.0f * static_cast<float>(steps));
    const float sigma_t = d.inhfoil(g, 1);
    // The step that holds the depth T - sigma_T/2, the thinnest part of a foil of
    // thickness spread sigma_T; a spread wider than twice the foil puts it at the front.
    const float x_half = std::max(0.0f, (t - sigma_t / 2.0f) / 1000.0f);
    const int half_step = dt > 0.0f ? std::min(steps, static_cast<int>(x_half / dt) + 1) : 1;

    d.deltfoil(0, g) = d.tschalar_foil(0, g) = d.stragg2_foil(0, g) = 0.0f;
    for (int j = 1; j <= npts; ++j) {
        const float e_entry = grid_energy(d, g, j);
        float e = e_entry;
        float s = stopping(v, foil, g, kDetectedLeg, e);
        const float s_entry = s;
        float variance = 0.0f;
        float e_half = 0.0f;
        for (int i = 1; i <= steps; ++i) {
            if (i == half_step) e_half = e;
            const float s_old = s;
            e -= s * dt;
            if (e <= 0.0f) break;
            s = stopping(v, foil, g, kDetectedLeg, e);
            if (spread) {
                variance = propagate(variance, s, s_old, straggling(v, foil, g, kDetectedLeg, e, dt));
            }
        }
        const float e_out = std::max(0.0f, e);
        if (sigma_t > 0.0f) variance += 4.0f * (e_half - e_out) * (e_half - e_out);
        d.stragg2_foil(j, g) = variance;
        d.deltfoil(j, g) = e_entry - e_out;
        if (spread) {
            // A foil without stopping carries the spread on unchanged.
            float ratio = 0.0f;
            if (e_out > 0.0f) {
                ratio = s_entry > 0.0f ? stopping(v, foil, g, kDetectedLeg, e_out) / s_entry : 1.0f;
            }
            d.tschalar_foil(j, g) = ratio * ratio;
        }
    }
}

}  // namespace

BeamThroughFoil beam_through_absorber_foil(const Vlkcom& v, int g, float e) {
    const Layer foil = absorber_foil(v, g);
    const float t = v.detector_setup.thfoil(g, 1);
    const int steps = std::min(static_cast<int>(t / 50.0f) + 1, 1000);
    const float dt = t / (1000.0f * static_cast<float>(steps));
    // The walk of beam_walk, taken on beyond the foil until the energy runs out.
    constexpr int kMostSteps = 1000000;
    BeamThroughFoil out;
    float s = stopping(v, foil, g, kBeamLeg, e);
    for (int i = 1; i <= kMostSteps; ++i) {
        if (!(e - s * dt > 0.0f) || !(s > 0.0f)) {
            out.range = 1000.0f * (static_cast<float>(i - 1) * dt + (s > 0.0f ? e / s : 0.0f));
            return out;
        }
        e -= s * dt;
        if (i == steps) out.behind = e;
        s = stopping(v, foil, g, kBeamLeg, e);
    }
    out.range = 1000.0f * static_cast<float>(kMostSteps) * dt;
    return out;
}

namespace {

void dead_layer_loss(Vlkcom& v, int g) {
    DetectorSetup& d = v.detector_setup;
    const Layer dead = dead_layer(v, g);
    const float t = d.thdead(g);
    const int steps = std::min(static_cast<int>(t / 50.0f) + 1, 10);
    const float dt = t / (1000.0f * static_cast<float>(steps));
    for (int j = 1; j <= v.run_constants.nfoil_energies; ++j) {
        const float e_in = grid_energy(d, g, j) - d.deltfoil(j, g);
        if (e_in <= 0.0f) continue;
        float e = e_in;
        for (int i = 1; i <= steps && e > 0.0f; ++i) e -= stopping(v, dead, g, kDetectedLeg, e) * dt;
        d.deltfoil(j, g) += e_in - std::max(0.0f, e);
    }
}

// Nuclear (non-ionising) energy loss of a particle entering the active layer with e keV,
// and the energy it still has when it leaves a layer of given thickness.
struct ActiveWalk {
    float nuclear = 0.0f;
    float escaping = 0.0f;
};

ActiveWalk active_walk(const Vlkcom& v, int g, float e) {
    const DetectorSetup& d = v.detector_setup;
    const GeometrySetup& gs = v.geometry_setup;
    const int el = d.active2nelstot(g);
    const Layer active = make_layer(1, [&](int) { return el; }, [](int) { return 1.0f; });
    float remaining = d.active_on(g) ? d.thick_active(g) / 1000.0f
                                     : std::numeric_limits<float>::infinity();
    ActiveWalk w;
    for (int step = 0; step < kMaxNilSteps && e > 0.0f; ++step) {
        const float se = stopping(v, active, g, kDetectedLeg, e);
        const float sn = zbl_nuclear(e, gs.z1(g, kDetectedLeg), gs.m1(g, kDetectedLeg), v.sample_element.z2(el),
                                     v.sample_element.m(el));
        if (se <= 0.0f) break;
        if (e <= kNilFloor) {
            w.nuclear += e * sn / se;  // the step that ends the walk
            e = 0.0f;
            break;
        }
        const float dx = std::min(kNilStepFraction * e / se, remaining);
        w.nuclear += sn * dx;
        e -= se * dx;
        remaining -= dx;
        if (remaining <= 0.0f) break;
    }
    if (d.active_on(g) && e > 0.0f) w.escaping = e;
    return w;
}

void non_ionising_loss(Vlkcom& v, int g) {
    DetectorSetup& d = v.detector_setup;
    if (d.active2nelstot(g) <= 0) {
        // A dead-layer line asks for the non-ionising loss too, but without an active-layer
        // line there is no silicon stopping table to walk it with.
        v.platform->message(
            " No active layer given: non-ionising energy loss not computed for spectrum " +
            std::to_string(g));
        return;
    }
    for (int j = 1; j <= v.run_constants.nfoil_energies; ++j) {
        const float e_j = grid_energy(d, g, j);
        const float e = e_j - d.deltfoil(j, g);
        if (e <= 0.0f) continue;
        const ActiveWalk w = active_walk(v, g, e);
        const float loss = d.deltfoil(j, g) + w.nuclear * d.factornil(g) + w.escaping;
        d.deltfoil(j, g) = std::min(e_j, loss);
    }
}

// The beam of energy e stops in the beam foil of spectrum g: the run ends naming the
// geometry file's "beamfoil" line, the energy and the foil.
[[noreturn]] void beam_stopped(const Vlkcom& v, int g, float e) {
    const DetectorSetup& d = v.detector_setup;
    const FoilTables& f = v.foil_tables;
    std::string foil;
    for (int k = 1; k <= d.nelsbeamfoil(g, 1); ++k) {
        foil += " " + fmt::trim(f.beamfoil_name(k, g, 1)) + " " + fmt::shortest(f.cpbeamfoil(k, g, 1));
    }
    const float t = d.thbeamfoil(g, 1);
    const std::string thickness =
        t == std::floor(t) && t < 1e9f ? std::to_string(static_cast<long long>(t)) : fmt::shortest(t);
    fatal("beam does not have energy enough to cross the BEAMFOIL\n The " + fmt::trim(v.geometry_setup.ion_name(g, 1)) +
          " beam of " + fmt::shortest(e) + " keV stops in the beam foil of " + thickness +
          " 1e15 at/cm2 of" + foil + " (file " + geometry_line_where(v, g, d.beamfoil_line(g)) + ")");
}

// The walk of a beam through the beam foil of spectrum g in the steps BEAMFOIL takes, with
// the stopping tables of spectrum g.
struct BeamFoilWalk {
    const Vlkcom& v;
    int g;
    Layer foil;
    int steps = 1;
    float dt = 0;

    BeamFoilWalk(const Vlkcom& vlk, int spectrum) : v(vlk), g(spectrum), foil(beam_foil(vlk, spectrum)) {
        const float t = vlk.detector_setup.thbeamfoil(spectrum, 1);
        steps = std::min(static_cast<int>(t / 50.0f) + 1, 100);
        dt = t / (1000.0f * static_cast<float>(steps));
    }
    // The energy behind the foil of a beam of energy e in front of it; 0 when it stops.
    float behind(float e, float* variance = nullptr) const { return beam_walk(v, foil, g, e, steps, dt, variance); }
};

// The least energy in front of the foil, from `from` up to `to` (which crosses it), at
// which the beam crosses the foil with at least kLeastBeamEnergy left.
float least_crossing_energy(const BeamFoilWalk& w, float from, float to) {
    for (int i = 0; i < 64 && from < to; ++i) {
        const float mid = from + 0.5f * (to - from);
        if (mid <= from || mid >= to) break;
        (w.behind(mid) >= kLeastBeamEnergy ? to : from) = mid;
    }
    return to;
}

}  // namespace

void BEAMFOIL(Vlkcom& v) {
    const int g = v.iong;
    DetectorSetup& d = v.detector_setup;
    GeoParams& gp = v.geo_params;
    const bool spread = v.spread_setup.stragg_state(g) == StragglingState::kStraggling;
    float& bes = v.spread_setup.bes(g);
    if (spread) {
        const float fwhm = v.spread_setup.md_bes(g) > 0.0f ? v.spread_setup.md_bes(g)
                                                            : v.run_constants.fwhm_min;
        bes = fwhm * fwhm / kFwhm2ToVariance;
    }
    // The beam's own spread, which the walk carries through the foil.
    const float given_variance = bes;
    const BeamFoilWalk walk(v, g);
    const float e0 = gp.exp_par(exp_slot::kBeamEnergy, g);
    d.e0_beamfoil(g) = e0;
    // The spread behind the foil is that of the beam energy itself.
    d.de_beamfoil(g, 0) = walk.behind(e0, spread ? &bes : nullptr);
    if (!(d.de_beamfoil(g, 0) > 0.0f)) beam_stopped(v, g, e0);
    d.de_beamfoil(g, -1) = d.de_beamfoil(g, 1) = d.de_beamfoil(g, 0);
    gp.exp_par(exp_slot::kBeamEnergy, g) = d.de_beamfoil(g, 0);
    if (!gp.fit_par(exp_slot::kBeamEnergy, g)) return;
    // The ends of a fitted energy's reach in front of the foil (its limits, within what line 4
    // takes) and behind it: a low end at which the beam stops in the foil is raised to the
    // least energy that crosses it.
    float& lo = gp.xparx(g, exp_slot::kBeamEnergy, 1);
    const float hi = gp.xparx(g, exp_slot::kBeamEnergy, 2);
    if (!(walk.behind(lo) >= kLeastBeamEnergy)) {
        const float written = lo;
        // Up to the tenth of a keV the results file prints.
        lo = std::min(std::ceil(least_crossing_energy(walk, lo, e0) * 10.0f) / 10.0f, e0);
        v.platform->message(" Geometry " + header_line_where(v, g, geo_header::kBeamEnergy) +
                            ": the fit moves the beam energy only from " + fmt::shortest(lo) + " keV, not from " +
                            fmt::shortest(written) + " keV: below it the beam stops in the beam foil (file " +
                            geometry_line_where(v, g, d.beamfoil_line(g)) + ")");
    }
    d.de_beamfoil(g, -1) = walk.behind(lo);
    d.de_beamfoil(g, 1) = walk.behind(hi);
    // The walk over the reach: a state's energy behind the foil gives the energy in front of
    // it and the spread behind it (beam_foil_state).
    for (int j = 0; j <= kBeamFoilReachSteps; ++j) {
        const float front = j == kBeamFoilReachSteps
                                ? hi
                                : lo + (hi - lo) * static_cast<float>(j) / static_cast<float>(kBeamFoilReachSteps);
        float variance = given_variance;
        d.beamfoil_front(j, g) = front;
        d.beamfoil_behind(j, g) = walk.behind(front, spread ? &variance : nullptr);
        d.beamfoil_bes(j, g) = spread ? variance : bes;
    }
}

void beam_foil_state(const DetectorSetup& d, const SpreadSetup& s, int g, float behind, float& front, float& bes) {
    front = d.e0_beamfoil(g);
    bes = s.bes(g);
    // The start's own energy, and an energy that is not fitted, as the set-up walked it.
    if (behind == d.de_beamfoil(g, 0) || !(d.beamfoil_behind(kBeamFoilReachSteps, g) > 0.0f)) return;
    const float* b = &d.beamfoil_behind(0, g);
    // The walk's energy behind the foil rises with the energy in front: the step that holds
    // `behind`, within the table's ends.
    const int n = kBeamFoilReachSteps;
    const int j = std::clamp(static_cast<int>(std::upper_bound(b, b + n + 1, behind) - b) - 1, 0, n - 1);
    const float span = b[j + 1] - b[j];
    const float t = span > 0.0f ? std::clamp((behind - b[j]) / span, 0.0f, 1.0f) : 0.0f;
    front = d.beamfoil_front(j, g) + t * (d.beamfoil_front(j + 1, g) - d.beamfoil_front(j, g));
    bes = d.beamfoil_bes(j, g) + t * (d.beamfoil_bes(j + 1, g) - d.beamfoil_bes(j, g));
}

float beam_energy_in_front(const Vlkcom& v, int g, float behind) {
    const DetectorSetup& d = v.detector_setup;
    if (behind == d.de_beamfoil(g, 0)) return d.e0_beamfoil(g);
    const BeamFoilWalk walk(v, g);
    // The energy in front lies above the one behind; the loss at e0 is a first guess of
    // how far above, doubled until the walk crosses.
    float low = behind, high = behind + std::max(d.e0_beamfoil(g) - d.de_beamfoil(g, 0), 1.0f);
    for (int i = 0; i < 64 && walk.behind(high) < behind; ++i) high = behind + 2.0f * (high - behind);
    for (int i = 0; i < 64; ++i) {
        const float mid = low + 0.5f * (high - low);
        if (mid <= low || mid >= high) break;
        (walk.behind(mid) < behind ? low : high) = mid;
    }
    // The nearer of the two ends.
    return behind - walk.behind(low) < walk.behind(high) - behind ? low : high;
}

float beam_energy_behind_foil(const Vlkcom& v, int g, float front) {
    const BeamFoilWalk walk(v, g);
    return walk.behind(front);
}

float incident_beam_energy(const Vlkcom& v, int g) {
    const DetectorSetup& d = v.detector_setup;
    const float e = v.geo_params.exp_par(exp_slot::kBeamEnergy, g);
    if (!d.beamfoil_on(g)) return e;
    if (!v.geo_params.fit_par(exp_slot::kBeamEnergy, g)) return d.e0_beamfoil(g);
    return beam_energy_in_front(v, g, e);
}

float beam_energy_in_front_of_foil(const SampleSetup& setup, const FittedModel& model, int g) {
    const float e_sample = model.geo_params.exp_par(exp_slot::kBeamEnergy, g);
    if (!setup.detector_setup.beamfoil_on(g)) return e_sample;
    float front = 0.0f, bes = 0.0f;
    beam_foil_state(setup.detector_setup, setup.spread_setup, g, e_sample, front, bes);
    return front;
}

void FOIL(Vlkcom& v) {
    const int g = v.iong;
    if (v.geometry_setup.is_nrp(g)) return;
    DetectorSetup& d = v.detector_setup;
    foil_grid(v, g);
    if (d.foil_on(g)) {
        absorber_tables(v, g);
    } else {
        for (int j = 0; j <= v.run_constants.nfoil_energies; ++j)
            d.deltfoil(j, g) = d.tschalar_foil(j, g) = d.stragg2_foil(j, g) = 0.0f;
    }
    if (d.dead_on(g)) dead_layer_loss(v, g);
    if (d.nil_on(g)) non_ionising_loss(v, g);
}

}  // namespace vlk
