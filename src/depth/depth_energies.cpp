#include "depth/depth_energies.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "depth/angular_spread.h"
#include "depth/exit_paths.h"
#include "depth/low_energy.h"
#include "depth/resonance.h"
#include "depth/slab_stopping.h"
#include "depth/spectrum_nrp.h"
#include "depth/stopping_lookup.h"
#include "depth/synthesis_span.h"
#include "physics/channels.h"
#include "physics/foils.h"
#include "physics/xsec_loading.h"
#include "toolbox/constants.h"
#include "toolbox/format.h"

namespace vlk {
namespace {

// Standard deviations of its energy spread by which a particle's mean detected energy may lie
// below a window and the particle still land in it: a Gaussian leaves a thousandth beyond.
constexpr float kWindowReachWidths = 3.09f;

// Beam energies at the points 2..nslab+1; the grid ends after the slab where the beam falls
// to the grid's floor (emin_geo lowered with the synthesis span). With the angular spread on
// the stopping power, the path of walk_el's incoming leg is longer by its path factor.
void beam_energies(const SpectrumEvaluation& ev, int walk_el) {
    const int g = ev.g;
    DepthSlab& ds = ev.work.depth_slab;
    if (ev.setup.geometry_setup.is_ndp(g)) {
        for (int i = 2; i <= ds.nslab; ++i) ds.EIN(i) = kThermalNeutronEnergy;
        return;
    }
    const float f1 = ev.derived.factg1(g);
    const float emin = grid_floor(ev.work, ev.setup, g);
    const SlabStopping& st = ev.work.simulation.slab_stopping;
    const bool spread = ev.setup.spread_setup.as_on(g);
    int pos = 1;
    ds.EIN(2) = beam_energy(ev, g);
    // The beam's energy falls a grid point or less per slab: its table index follows it
    // across the index floors, which keeps the division of the rounding out of the chain
    // of slabs (the same index as slab_se's).
    const GridIndexing& grid = st.grid();
    const bool follow = grid.floors_valid[0];
    int k = follow ? StoppingGrid{st.origin[0], st.step[0]}.index(ds.EIN(2), st.points - 1) : 0;
    for (int i = 2; i <= ds.nslab; ++i) {
        const float e = ds.EIN(i);
        float f = 1.0f;
        if (spread) angular_path_factor(ev.renewed.depth_tables, ev.work.simulation.notes, g, walk_el, e, 1, pos, f);
        float se;
        if (follow) {
            k = slab_index_from(grid, e, k, 1);
            se = slab_se_at(st, k, i, 1);
        } else {
            se = slab_se(st, e, i, 1);
        }
        ds.EIN(i + 1) = e - f * (f1 * ds.slab_thick(i)) * se;
        if (emin >= ds.EIN(i + 1)) {
            ds.EIN(i + 1) = std::max(0.0f, ds.EIN(i + 1));
            ds.nslab = i;
            break;
        }
    }
}

// The outgoing path factor times the thickness of every grid entry.
void exit_losses(const SpectrumEvaluation& ev) {
    const int g = ev.g;
    const DepthSlab& ds = ev.work.depth_slab;
    std::vector<float>& loss = ev.work.simulation.slab_stopping.exit_loss;
    if (loss.size() < static_cast<std::size_t>(ds.nslab) + 1) loss.resize(static_cast<std::size_t>(ds.nslab) + 1);
    const float f2 = ev.derived.factg2(g);
    for (int j = 2; j <= ds.nslab; ++j) loss[static_cast<std::size_t>(j)] = f2 * ds.slab_thick(j);
}

// Reflection scattering with the angular spread of the outside programs: every point's
// outgoing path carries its own path factor and its kinematic factor its own correction,
// so the paths are stepped one by one.
void reflection_scattering_spread(const SpectrumEvaluation& ev, const DetectedRange& r) {
    const int g = ev.g;
    DepthSlab& ds = ev.work.depth_slab;
    const int top = ds.nslab + 1;
    const SlabStopping& st = ev.work.simulation.slab_stopping;
    const std::vector<float>& loss = st.exit_loss;
    const bool path = ev.setup.spread_setup.as_on(g);
    const bool kinematic = ev.setup.spread_setup.as_stop_on(g);
    SimulationNotes& notes = ev.work.simulation.notes;
    for (int el = r.first; el <= r.last; ++el) {
        if (!ev.derived.flag_calc_el(el, g)) continue;
        const float k = ev.derived.recoi(el, g);
        int pos = 2;
        int pk = 1;
        const float k2 = exit_factors(ev.renewed.depth_tables, notes, g, el, ds.EIN(2), false, kinematic, pk).kinematic;
        ds.eout_el(2, el) = k2 * k * ds.EIN(2);
        resonance_point(ev, 2, el, pos);
        for (int i = 3; i <= top; ++i) {
            const ExitFactors f = exit_factors(ev.renewed.depth_tables, notes, g, el, ds.EIN(i), path, kinematic, pk);
            ds.eout_el(i, el) = f.kinematic * k * ds.EIN(i);
            resonance_point(ev, i, el, pos);
            float e = ds.eout_el(i, el);
            for (int j = i - 1; j >= 2; --j)
                e -= f.path * loss[static_cast<std::size_t>(j)] * slab_se(st, e, j, 2);
            ds.eout_el(i, el) = e;
            if (e <= r.e_low) {
                ev.work.depth_slab.last_point(g, el) = i - 1;
                break;
            }
        }
    }
}

// Detected energies at the points of up to two elements els[0 .. m) whose paths are
// stepped together in blocks of `block` points, each element's until its energy falls to
// r.e_low.
void exit_energies(const SpectrumEvaluation& ev, const DetectedRange& r, const int* els, int m, int block) {
    const int g = ev.g;
    DepthSlab& ds = ev.work.depth_slab;
    const int top = ds.nslab + 1;
    const SlabStopping& st = ev.work.simulation.slab_stopping;
    float e[2][kExitBlock];
    float k[2];
    int pos[2];
    bool stopped[2] = {false, false};
    for (int w = 0; w < m; ++w) {
        const int el = els[w];
        k[w] = ev.derived.recoi(el, g);
        pos[w] = 2;
        ds.eout_el(2, el) = k[w] * ds.EIN(2);
        resonance_point(ev, 2, el, pos[w]);
    }
    for (int p0 = 3; p0 <= top; p0 += block) {
        const int n = std::min(block, top - p0 + 1);
        float* rows[2];
        int row_el[2];
        int nrows = 0;
        for (int w = 0; w < m; ++w) {
            if (stopped[w]) continue;
            const int el = els[w];
            // Each path starts from the energy after the event (averaged over the
            // resonance when one is set up).
            for (int l = 0; l < n; ++l) {
                ds.eout_el(p0 + l, el) = k[w] * ds.EIN(p0 + l);
                resonance_point(ev, p0 + l, el, pos[w]);
                e[w][l] = ds.eout_el(p0 + l, el);
            }
            rows[nrows] = e[w];
            row_el[nrows++] = w;
        }
        if (nrows == 0) break;
        exit_paths(st, p0, n, rows, nrows);
        for (int q = 0; q < nrows; ++q) {
            const int w = row_el[q];
            const int el = els[w];
            for (int l = 0; l < n; ++l) {
                ds.eout_el(p0 + l, el) = e[w][l];
                if (e[w][l] <= r.e_low) {
                    ev.work.depth_slab.last_point(g, el) = p0 + l - 1;
                    stopped[w] = true;
                    break;
                }
            }
        }
    }
}

void reflection_scattering(const SpectrumEvaluation& ev, const DetectedRange& r) {
    const int g = ev.g;
    if (ev.setup.spread_setup.as_on(g) || ev.setup.spread_setup.as_stop_on(g)) {
        reflection_scattering_spread(ev, r);
        return;
    }
    // Resonance averaging is done point by point, so that no point past the stop is
    // averaged (or dumped); plain paths are stepped in blocks, two elements side by side.
    int pair[2];
    int m = 0;
    for (int el = r.first; el <= r.last; ++el) {
        if (!ev.derived.flag_calc_el(el, g)) continue;
        if (ev.setup.xsec_table.res_active(el, g)) {
            exit_energies(ev, r, &el, 1, 1);
            continue;
        }
        pair[m++] = el;
        if (m == 2) {
            exit_energies(ev, r, pair, 2, kExitBlock);
            m = 0;
        }
    }
    if (m == 1) exit_energies(ev, r, pair, 1, kExitBlock);
}

void reflection_reaction(const SpectrumEvaluation& ev, const DetectedRange& r) {
    const int g = ev.g;
    DepthSlab& ds = ev.work.depth_slab;
    const int el = r.first;
    const float f2 = ev.derived.factg2(g);
    const float onnstop = ev.setup.geometry_setup.onnstop(g);
    const bool path = ev.setup.spread_setup.as_on(g);
    int pos = 2;
    ds.eout_el(2, el) = reaction_energy(ev.setup, ev.derived, g, ds.EIN(2));
    resonance_point(ev, 2, el, pos);
    for (int i = 3; i <= ds.nslab; ++i) {
        float f = 1.0f;
        int ps = 1;
        if (path) angular_path_factor(ev.renewed.depth_tables, ev.work.simulation.notes, g, el, ds.EIN(i), 2, ps, f);
        ds.eout_el(i, el) = reaction_energy(ev.setup, ev.derived, g, ds.EIN(i));
        resonance_point(ev, i, el, pos);
        float e = ds.eout_el(i, el);
        for (int j = i - 1; j >= 2; --j) {
            if (onnstop >= e) {
                ds.eout_el(i, el) = e;
                ev.work.depth_slab.last_point(g, el) = i - 1;
                return;
            }
            e -= f * (f2 * ds.slab_thick(j)) * slab_se(ev.work.simulation.slab_stopping, e, j, 2);
        }
        ds.eout_el(i, el) = e;
        if (grid_floor(ev.work, ev.setup, g) >= e) {
            ev.work.depth_slab.last_point(g, el) = i - 1;
            return;
        }
    }
}

void transmission(const SpectrumEvaluation& ev, const DetectedRange& r, bool reaction) {
    const int g = ev.g;
    DepthSlab& ds = ev.work.depth_slab;
    const float f2 = ev.derived.factg2(g);
    const float onnstop = ev.setup.geometry_setup.onnstop(g);
    const int last = reaction ? r.first : r.last;
    for (int el = r.first; el <= last; ++el) {
        if (!reaction && !ev.derived.flag_calc_el(el, g)) continue;
        int pos = 2;
        for (int i = 2; i <= ds.nslab; ++i) {
            ds.eout_el(i, el) = reaction ? reaction_energy(ev.setup, ev.derived, g, ds.EIN(i))
                                         : ev.derived.recoi(el, g) * ds.EIN(i);
            resonance_point(ev, i, el, pos);
            float e = ds.eout_el(i, el);
            for (int j = i; j <= ds.nslab; ++j) {
                if (reaction ? onnstop >= e : e <= 0.0f) {
                    ds.eout_el(i, el) = e;
                    if (reaction) return;
                    break;
                }
                e -= f2 * ds.slab_thick(j) * slab_se(ev.work.simulation.slab_stopping, e, j, 2);
            }
            ds.eout_el(i, el) = e;
        }
    }
}

// The foil's loss at position x of its energy grid, 1 <= x < top: linear between points
// floor(x) and floor(x) + 1.
float foil_loss_between_points(const DetectorSetup& d, int g, float x) {
    const int n = static_cast<int>(x);
    const float f = x - static_cast<float>(n);
    return (1.0f - f) * d.deltfoil(n, g) + f * d.deltfoil(n + 1, g);
}

// Energy (keV) that a reaction product leaving the sample with e keV keeps behind the
// absorber foil and dead layer: the loss interpolated linearly between the grid points, which
// for a reaction span every energy from 0 to the fastest product's. A thick absorber slows the
// slower products more, so the loss changes from one grid point to the next by a good part of
// the spacing; the nearest point alone would put a staircase into the energy scale of depth.
float reaction_energy_behind_foil(const DetectorSetup& d, int g, int top, float e) {
    const float x = (e - d.bfoil(g)) / d.afoil(g);
    if (!(x >= 1.0f)) return 0.0f;
    if (!(x < static_cast<float>(top))) return e - d.deltfoil(top, g);
    const float behind = e - foil_loss_between_points(d, g, x);
    // What the rounding of losses that add up to the whole energy leaves of a stopped
    // product is no energy: the set-up's check of the foil takes the same rule.
    return behind > kFoilStopped * e ? behind : 0.0f;
}

// True when a slab next to point i of the grid holds element el: a product made there leaves
// with the energy of point i at one end of its slab.
bool point_holds(const DepthSlab& ds, int i, int el) {
    return (i >= 3 && ds.slab_conc(i - 1, el) > 0.0f) || (i <= ds.nslab && ds.slab_conc(i, el) > 0.0f);
}

// Reaction products carried through the absorber foil and dead layer. Every point of the grid
// is carried (the energy need not fall with depth: products that leave through the back reach
// the foil fastest from the deepest points), a product that the foil stops keeps 0, and the
// grid ends one point below the deepest point whose product comes through: the slab that
// reaches from there into the stopped ones keeps the part of its products that pass. When the
// foil stops the product of every point, all of them hold 0 and the spectrum is empty. The
// final synthesis, and the evaluation of a fit's start, note in their memory the most energy
// a product of the element has in front of the foil and whether any of them comes through,
// for the run's check of a foil that stops them all.
void reaction_foil_losses(const SpectrumEvaluation& ev, int el) {
    const int g = ev.g;
    DepthSlab& ds = ev.work.depth_slab;
    const DetectorSetup& d = ev.setup.detector_setup;
    const int top = ev.run.run_constants.nfoil_energies;
    const float floor = grid_floor(ev.work, ev.setup, g);
    const int computed = ds.last_point(g, el);
    SynthesisMemory& memory = ev.work.synthesis_memory(g);
    const bool note = ev.work.simulation.flag_final || ev.work.simulation.note_products;
    int deepest = 0;
    for (int i = 2; i <= computed; ++i) {
        const float front = ds.eout_el(i, el);
        const float behind = reaction_energy_behind_foil(d, g, top, front);
        ds.eout_el(i, el) = behind;
        const bool passes = behind > 0.0f && !(floor > behind);
        if (passes) deepest = i;
        if (!note || !point_holds(ds, i, el)) continue;
        memory.products_front = std::max(memory.products_front, front);
        memory.products_pass = memory.products_pass || passes;
    }
    ds.last_point(g, el) = deepest >= 2 ? std::min(computed, deepest + 1) : 2;
}

// The relative rounding of a depth summed over the grid's slabs.
constexpr float kGridEndRounding = 1e-5f;

// Energy (keV) that a backscattered particle or recoil leaving the sample with e keV loses in
// the absorber foil and dead layer: linear between the foil grid's points, the nearest point
// at the grid's two ends; -1 for an energy off the grid (the particle is not followed). A
// foil that stops part of the particles changes its loss from one grid point to the next
// by a good part of the spacing near the energy it stops: the nearest point alone puts a
// staircase into the detected energy of depth, whose steps fall on other slabs when the
// grid's slabs move (as they do with the thickness of any layer).
float scattered_foil_loss(const DetectorSetup& d, int g, int top, float e) {
    const float x = (e - d.bfoil(g)) / d.afoil(g);
    if (!(x + 0.5f >= 1.0f && x + 0.5f < static_cast<float>(top + 1))) return -1.0f;
    if (!(x > 1.0f)) return d.deltfoil(1, g);
    if (!(x < static_cast<float>(top))) return d.deltfoil(top, g);
    return foil_loss_between_points(d, g, x);
}

// Energy lost in the absorber foil or dead layer. A backscattered particle or recoil off the
// foil grid becomes 0; the element's grid ends before the first point whose particle the foil
// stops or takes below the grid's floor (reflected particles leave the deeper points slower).
void foil_losses(const SpectrumEvaluation& ev, const DetectedRange& r) {
    const int g = ev.g;
    DepthSlab& ds = ev.work.depth_slab;
    const DetectorSetup& d = ev.setup.detector_setup;
    if (ev.setup.geometry_setup.is_nra(g)) {
        for (int el = r.first; el <= r.last; ++el) reaction_foil_losses(ev, el);
        return;
    }
    const int top = ev.run.run_constants.nfoil_energies;
    for (int el = r.first; el <= r.last; ++el) {
        for (int i = 2; i <= ev.work.depth_slab.last_point(g, el); ++i) {
            const float front = ds.eout_el(i, el);
            const float loss = scattered_foil_loss(d, g, top, front);
            ds.eout_el(i, el) = loss >= 0.0f ? front - loss : 0.0f;
            // Between two grid points that the foil stops the loss is the energy itself, but
            // for the rounding: such a particle stays in the foil.
            const bool stopped = loss >= 0.0f && !(ds.eout_el(i, el) > kFoilStopped * front);
            if (stopped) ds.eout_el(i, el) = 0.0f;
            if (stopped || grid_floor(ev.work, ev.setup, g) > ds.eout_el(i, el)) {
                ev.work.depth_slab.last_point(g, el) = i - 1;
                break;
            }
        }
    }
}

// The lowest channel the fit of spectrum ev.g compares: the first of window 1 moved up by
// the low-energy shift of its last synthesis (the channels below it are simulated without
// the tails of what lies below the windows, and the fit leaves them out), no higher than the
// windows' last channel.
int lowest_fitted_channel(const SpectrumEvaluation& ev) {
    return std::min(first_fitted_channel(ev), synthesis_windows(ev).hi);
}

// The lowest mean detected energy (keV) from which a particle of spectrum ev.g may still
// land in a fitted channel: the lower edge of the lowest fitted channel (a particle of
// energy E lands in the channel c with E(c - 1) < E <= E(c); on a summed spectrum's file
// channels, that channel's lowest file channel under the file channels' calibration) less
// kWindowReachWidths standard deviations of the energy spread there (detector resolution and
// straggling, and the sample's roughness once the roughness pass has made its rows; the
// widest of the spectrum's elements, taken as deep as that reach goes). -infinity for a
// calibration that does not rise with the channel.
float window_reach_energy(const SpectrumEvaluation& ev, int el) {
    const int g = ev.g;
    const FittedModel& m = ev.model;
    const int lo = lowest_fitted_channel(ev);
    const float edge = CHANNEL2E(m, g, lo - 1);
    if (!(CHANNEL2E(m, g, lo) > edge) || !std::isfinite(edge)) return -std::numeric_limits<float>::infinity();
    if (ev.setup.spread_setup.stragg_state(g) == StragglingState::kNone) return edge;
    const float first_reach = kWindowReachWidths * spread_fwhm_at(ev, edge, true, el) / kFwhmPerSigma;
    return edge - kWindowReachWidths * spread_fwhm_at(ev, edge - first_reach, true, el) / kFwhmPerSigma;
}

// The highest mean detected energy (keV) from which a particle of spectrum ev.g may still
// land in a fitting window: the upper edge of the highest window channel (on a summed
// spectrum's file channels, as window_reach_energy) plus kWindowReachWidths standard
// deviations of the energy spread there (with the sample's roughness, as above). +infinity
// for a calibration that does not rise with the channel.
float window_top_energy(const SpectrumEvaluation& ev, int el) {
    const int g = ev.g;
    const FittedModel& m = ev.model;
    const int hi = synthesis_windows(ev).hi;
    const float edge = CHANNEL2E(m, g, hi);
    if (!(edge > CHANNEL2E(m, g, hi - 1)) || !std::isfinite(edge)) return std::numeric_limits<float>::infinity();
    if (ev.setup.spread_setup.stragg_state(g) == StragglingState::kNone) return edge;
    return edge + kWindowReachWidths * spread_fwhm_at(ev, edge, true, el) / kFwhmPerSigma;
}

// The depth (1e15 at/cm2) below which no particle of the grid just built lands in a fitting
// window: the deepest depth, in a slab holding the detected element, from which the mean
// detected energy of its particles (of its isotope of highest kinematic factor, for
// scattering) still lies between e_low and e_high, found within the slab on the straight
// line between its top and bottom. A particle above every window lands in none, as one
// below them: a slab whose particles all come above e_high probes nothing. Infinity when an
// element's particles from the top of the last slab it holds in the grid still land in
// the windows: below the grid they were not followed.
float window_reach_depth(const SpectrumEvaluation& ev, const DetectedRange& r) {
    const int g = ev.g;
    const DepthSlab& ds = ev.work.depth_slab;
    const GeometrySetup& gs = ev.setup.geometry_setup;
    const bool scattering = gs.is_rbs(g) || gs.is_erda(g);
    float deepest = 0.0f;
    for (int el = r.first; el <= r.last; ++el) {
        if (scattering && !ev.derived.flag_calc_el(el, g)) continue;
        const float dk = scattering ? std::max(ev.derived.maxdk(el, g), 0.0f) : 0.0f;
        const int last = std::min(ds.last_point(g, el), ds.nslab);
        // The element's own spread: another element's, followed as deep as its particles
        // would come from were it there, may be far wider than that of any particle there is.
        const float e_low = window_reach_energy(ev, el);
        const float e_high = window_top_energy(ev, el);
        float top = 0.0f;
        for (int j = 2; j <= last; ++j) {
            const float thick = ds.slab_thick(j);
            const float e_top = ds.eout_el(j, el) + dk * ds.EIN(j);
            if (!(ds.slab_conc(j, el) > 0.0f)) {
                top += thick;
                continue;
            }
            if (j == last) {
                if (e_top >= e_low && e_top <= e_high) return std::numeric_limits<float>::infinity();
                break;
            }
            const float e_bottom = ds.eout_el(j + 1, el) + dk * ds.EIN(j + 1);
            // The part of the slab, from its top, down to the deepest point whose energy
            // lies in [e_low, e_high] on the straight line between top and bottom.
            float part = -1.0f;
            if (e_bottom >= e_low && e_bottom <= e_high) {
                part = 1.0f;
            } else if (e_bottom < e_low && e_top >= e_low) {
                part = (e_top - e_low) / (e_top - e_bottom);
            } else if (e_bottom > e_high && e_top <= e_high) {
                part = (e_high - e_top) / (e_bottom - e_top);
            }
            if (part >= 0.0f) deepest = std::max(deepest, top + part * thick);
            top += thick;
        }
    }
    return deepest;
}

// The probed depth of spectrum ev.g from that of its once-scattered particles, `single`:
// with the double-scattering background's taken in.
void note_probed_depth(const SpectrumEvaluation& ev, float single) {
    SynthesisMemory& m = ev.work.synthesis_memory(ev.g);
    m.single_probed_depth = single;
    m.probed_depth = probed_with_background(ev, single);
}

// The depth the windows of the grid just built reach, no deeper than `bound`. A reach down
// to the grid's end (`total`, its slabs summed) is the bound itself: the slabs summed one by
// one round below the layers' thicknesses summed, and a depth a rounding above a layer's
// top would mark the layer as reaching below it.
float reach_below(const SpectrumEvaluation& ev, const DetectedRange& r, float bound, float total) {
    const float reach = window_reach_depth(ev, r);
    if (!(reach < total * (1.0f - kGridEndRounding))) return bound;
    return std::min(bound, reach);
}

// The warning of the final synthesis of spectrum ev.g whose grid, `total` deep, its limit on
// slabs cut above the depth the windows need: the particles from its last slab still come
// out above the grid's lowest energy. The straggling tables' grid (built before the spread is
// ready) goes deeper than the synthesis needs and says nothing.
void warn_grid_short(const SpectrumEvaluation& ev, float total) {
    const SimulationState& sim = ev.work.simulation;
    if (!sim.flag_final || !sim.spread_ready) return;
    const DepthSlab& ds = ev.work.depth_slab;
    auto depth = [](float x) { return fmt::adjustl_trim(fmt::E(x, 11, 4)); };
    const std::string need = ds.needed_depth > total ? "the " + depth(ds.needed_depth) + " it needs"
                                                     : "the depth whose particles still reach the windows";
    ev.work.simulation.notes.message(" Warning: spectrum " + std::to_string(ev.g) + ": the depth grid ends at " +
                                     depth(total) + " 1e15 at/cm2 after its " + std::to_string(ev.run.sizing.inlays) +
                                     " slabs (vlk.tcn line 23) with the thickness step of line 15 (" +
                                     fmt::shortest(ev.run.run_options.xdminx) + "), above " + need +
                                     "; the sample below is not simulated: raise line 23 or line 15");
}

// Total areal density of the grid, the depth the spectrum probes and the number of sample
// layers the grid reaches. `capped`: the grid was built to its limit on slabs.
void grid_totals(const SpectrumEvaluation& ev, const DetectedRange& r, bool capped) {
    const int g = ev.g;
    const DepthSlab& ds = ev.work.depth_slab;
    const GeometrySetup& gs = ev.setup.geometry_setup;
    float total = 0;
    for (int k = 2; k <= ds.nslab; ++k) total += ds.slab_thick(k);
    ev.work.depth_slab.grid_total_depth(g) = total;
    // Below a grid that the energies ended nothing reaches the windows: the beam there, and
    // every particle from there, lie below the lowest energy whatever the layers below hold.
    // Below a recoil or reaction grid that ends with the deepest layer holding its element
    // there is none of the element to detect: the spectrum sees down to that layer's bottom.
    // Particles that leave through the back cross every layer: such a spectrum sees the
    // whole sample. Doubly scattered particles take other paths: the depth their background
    // brings into the windows is taken in after.
    float probed = std::numeric_limits<float>::infinity();
    ev.work.depth_slab.reach_open = false;
    if (!ev.derived.trans_geo(g)) {
        if (ds.ended_by_energy) probed = total;
        else if (ds.ended_with_element) probed = layer_bottom(ev, ds.nlay_grid);
        // The grid goes deeper than the windows see: down to where the kernels of the
        // synthesis no longer reach its lowest channel, and for every element as far as its
        // particles would reach were it there. The windows see down to where the particles
        // of the elements that are there still land in them (not below the lowest window
        // channel, nor above the highest). A grid cut by its limit on
        // slabs did not follow them to their end.
        const bool followed = !capped || ds.ended_by_energy;
        if (!followed) warn_grid_short(ev, total);
        if (followed && !gs.is_nrp(g) && (gs.is_rbs(g) || gs.is_erda(g) || gs.is_nra(g))) {
            ev.work.depth_slab.reach_bound = probed;
            ev.work.depth_slab.reach_open = true;
            probed = reach_below(ev, r, probed, total);
        }
    }
    note_probed_depth(ev, probed);
    const int nlay = ev.model.sample.nlay;
    int reached = nlay;
    float c = layer_thickness(ev, 1);
    for (int l = 2; l <= nlay; ++l) {
        if (c > total) {
            reached = l - 1;
            break;
        }
        c += layer_thickness(ev, l);
    }
    ev.work.synthesis_memory(g).nlay_reached = ev.run.run_options.fit_nlayers == 0 ? nlay : reached;
}

// The low-energy correction of the grid's energies: asked for the spectrum, with detected
// elements, and not a neutron depth profile.
bool low_energy_on(const SpectrumEvaluation& ev, const DetectedRange& r) {
    return ev.setup.spread_setup.flag_lowe(ev.g) && r.first >= 1 && !ev.setup.geometry_setup.is_ndp(ev.g);
}

}  // namespace

namespace {

// The share of the fitted channels' counts below which what the double-scattering background
// brings from below a depth leaves them as they are: cut there, the sample moves them by
// less than this (the once-scattered particles' reach is taken at a thousandth of theirs).
constexpr double kBackgroundShare = 1e-5;

// The fitted channels of spectrum ev.g in its own channels (window k, from its first
// channel, window 1 moved up by the low-energy shift, and no other before that, to its
// last), each as the first and last channel; none where the shift leaves a window out.
struct FittedRange {
    int lo, hi;
};
int fitted_ranges(const SpectrumEvaluation& ev, FittedRange* out, int most) {
    const GeometrySetup& gs = ev.setup.geometry_setup;
    const int g = ev.g;
    const int f = channel_factor(ev);
    // The shift counts the channels the evaluation works on: a summed spectrum's file
    // channels while its synthesis runs.
    const int shift = (ev.work.synthesis_memory(g).low_shift + f - 1) / f;
    const int nroi = gs.nroi(g);
    if (nroi < 1) {
        out[0] = {1 + shift, gs.nch(g)};
        return out[0].hi >= out[0].lo ? 1 : 0;
    }
    const int first = gs.roi_lo(g, 1) + shift;
    int n = 0;
    for (int k = 1; k <= nroi && n < most; ++k) {
        const FittedRange r{k == 1 ? first : std::max(first, gs.roi_lo(g, k)), std::min(gs.roi_hi(g, k), gs.nch(g))};
        if (r.hi >= r.lo) out[n++] = r;
    }
    return n;
}

}  // namespace

// The deepest depth (1e15 at/cm2) from which the double-scattering background of spectrum
// ev.g puts more than kBackgroundShare of the fitted channels' counts into them, from what
// its last calculation noted (DsReach): 0 when none does or the spectrum has no such
// background, infinity when what it comes from is not known or the calibration does not
// rise. The fitted channels' counts are those of the spectrum's last synthesis; before
// there is one, any count decides.
float background_window_depth(const SpectrumEvaluation& ev) {
    const int g = ev.g;
    constexpr float kWhole = std::numeric_limits<float>::infinity();
    if (!ev.setup.ds_setup.ds_on(g)) return 0.0f;
    const std::vector<DsReach>& all = ev.renewed.ds_tables.reach;
    if (all.size() <= static_cast<std::size_t>(g)) return kWhole;
    const DsReach& r = all[static_cast<std::size_t>(g)];
    if (!r.known || r.isample != ev.isample) return kWhole;
    const std::size_t n = r.bottom.size();
    const auto nb = static_cast<std::size_t>(r.nbands);
    if (n == 0 || r.below.size() != n * nb || r.sigma.size() != nb) return 0.0f;
    constexpr int kMostWindows = 16;
    FittedRange ranges[kMostWindows];
    const int nr = fitted_ranges(ev, ranges, kMostWindows);
    // The energies of the fitted channels: a channel c of the spectrum holds the file
    // channels f (c - 1) + 1 .. f c, the energies between the edges of f (c - 1) and f c.
    const int f = channel_factor(ev);
    std::vector<double> share(nb, 0.0);
    double counts = 0.0;
    for (int k = 0; k < nr; ++k) {
        const double lo = CHANNEL2E(ev.model, g, f * (ranges[k].lo - 1));
        const double hi = CHANNEL2E(ev.model, g, f * ranges[k].hi);
        if (!(hi > lo) || !std::isfinite(lo) || !std::isfinite(hi)) return kWhole;
        for (int c = ranges[k].lo; c <= ranges[k].hi; ++c) counts += ev.spectra.totspc(c, g);
        // The share of each band's counts that its Gaussian carries into the channels.
        for (std::size_t b = 0; b < nb; ++b) {
            const double e = (static_cast<double>(b) + 0.5) * r.band_width;
            const double scale = std::sqrt(2.0) * r.sigma[b];
            share[b] += 0.5 * (std::erfc((lo - e) / scale) - std::erfc((hi - e) / scale));
        }
    }
    if (nr == 0) return 0.0f;
    const double least = std::isfinite(counts) && counts > 0.0 ? kBackgroundShare * counts : 0.0;
    // The counts of slab i and every deeper one that land in the fitted channels: they
    // fall with i. The deepest slab where they exceed `least`.
    auto below = [&](std::size_t i) {
        double sum = 0.0;
        for (std::size_t b = 0; b < nb; ++b) sum += static_cast<double>(r.below[i * nb + b]) * share[b];
        return sum;
    };
    if (!(below(0) > least)) return 0.0f;
    std::size_t lo = 0, hi = n - 1;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo + 1) / 2;
        if (below(mid) > least) lo = mid;
        else hi = mid - 1;
    }
    return r.bottom[lo];
}

float probed_with_background(const SpectrumEvaluation& ev, float single) {
    return ev.setup.ds_setup.ds_on(ev.g) ? std::max(single, background_window_depth(ev)) : single;
}

DetectedRange detected_range(const EvaluationReads& r, int g) {
    const GeometrySetup& gs = r.setup.geometry_setup;
    const float emin = grid_floor(r.work, r.setup, g);
    if (gs.is_rbs(g))
        return {1, r.run.sizing.nels, std::max(emin, -r.derived.mindk(g) * beam_energy(r, g))};
    if (gs.is_erda(g)) return {gs.recoil_el(g), gs.recoil_el(g), emin};
    if (gs.is_nra(g) || gs.is_nrp(g)) return {gs.nr_el(g), gs.nr_el(g), emin};
    return {1, 0, emin};
}

float layer_bottom(const SpectrumEvaluation& ev, int last) {
    float bottom = 0.0f;
    for (int l = 1; l <= last; ++l) bottom += layer_thickness(ev, l);
    return bottom;
}

void EDOUT(const SpectrumEvaluation& ev) {
    const int g = ev.g;
    DepthSlab& ds = ev.work.depth_slab;
    const int built = ds.nslab;
    const GeometrySetup& gs = ev.setup.geometry_setup;
    const DetectedRange r = detected_range(ev, g);
    const bool low_e = low_energy_on(ev, r);
    build_slab_stopping(ev);
    exit_losses(ev);
    if (low_e) {
        low_energy_beam(ev, r);
    } else {
        beam_energies(ev, r.first);
    }
    if (gs.is_nrp(g)) resonance_profiling_terms(ev);
    for (int el = r.first; el <= r.last; ++el) ev.work.depth_slab.last_point(g, el) = ds.nslab;
    if (low_e) low_energy_after_beam(ev, r);
    if (!gs.is_nrp(g)) {
        const bool scattering = gs.is_rbs(g) || gs.is_erda(g);
        if (!ev.derived.trans_geo(g)) {
            if (scattering && low_e) low_energy_reflection(ev, r);
            else if (scattering) reflection_scattering(ev, r);
            else if (r.first >= 1) reflection_reaction(ev, r);
        } else if (r.first >= 1) {
            transmission(ev, r, !scattering);
        }
        if (ev.setup.detector_setup.foil_on(g) || ev.setup.detector_setup.dead_on(g)) foil_losses(ev, r);
        int deepest = std::min(ds.nslab, 3);
        // An element that sends no particle to the detector (lighter than the beam, behind
        // the largest angle it can scatter it into) holds no point of the grid.
        for (int el = r.first; el <= r.last; ++el) {
            if (scattering && !ev.derived.flag_calc_el(el, g)) continue;
            deepest = std::max(deepest, ev.work.depth_slab.last_point(g, el));
        }
        ds.nslab = deepest;
        if (ev.setup.xsec_fit.xnr_fitted && ev.setup.xsec_fit.xnr_fit_el >= 1)
            ev.work.synthesis_memory(g).e0min = ds.EIN(ev.work.depth_slab.last_point(g, ev.setup.xsec_fit.xnr_fit_el));
    }
    if (ds.nslab < built) ds.ended_by_energy = true;
    grid_totals(ev, r, built >= ev.run.sizing.inlays);
}

void EDOUT(Vlkcom& v, int g) { EDOUT(spectrum_evaluation(v, g)); }

void reach_through_roughness(const SpectrumEvaluation& ev) {
    const DepthSlab& ds = ev.work.depth_slab;
    if (!ds.reach_open) return;
    const DetectedRange r = detected_range(ev, ev.g);
    note_probed_depth(ev, reach_below(ev, r, ds.reach_bound, ds.grid_total_depth(ev.g)));
}

void probed_depth_of_synthesis(const SpectrumEvaluation& ev) {
    const DepthSlab& ds = ev.work.depth_slab;
    const SynthesisMemory& m = ev.work.synthesis_memory(ev.g);
    const DetectedRange r = detected_range(ev, ev.g);
    const float single =
        ds.reach_open ? reach_below(ev, r, ds.reach_bound, ds.grid_total_depth(ev.g)) : m.single_probed_depth;
    note_probed_depth(ev, single);
}

}  // namespace vlk
