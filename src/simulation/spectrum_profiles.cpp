#include "simulation/spectrum_profiles.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "datamodel/file_names.h"
#include "elements/molecule_density.h"
#include "physics/channels.h"
#include "physics/fitted_xsec.h"
#include "physics/xsec_tables.h"
#include "toolbox/format.h"
#include "toolbox/numerics.h"

namespace vlk {
namespace {

struct Elements {
    int first;
    int last;
};

Elements profile_elements(const SpectrumEvaluation& ev, int g) {
    const GeometrySetup& gs = ev.setup.geometry_setup;
    if (gs.is_nra(g)) return {gs.nr_el(g), gs.nr_el(g)};
    if (gs.is_erda(g)) return {gs.recoil_el(g), gs.recoil_el(g)};
    return {1, ev.run.sizing.nels};
}

bool contributes(const SpectrumEvaluation& ev, int e, int g) {
    for (int i = 1; i <= ev.setup.sample_element.nisot(e); ++i)
        if (ev.derived.fsigfact(e, i, g)) return true;
    return false;
}

// Counts per (cross section x 1e15 at/cm2) of element e: mb/sr for a reaction; for
// scattering the Rutherford factors of the isotopes without their 1/E^2.
float yield_factor(const SpectrumEvaluation& ev, int e, int g) {
    const float cinc = ev.derived.cinc(g);
    const float q = ev.model.geo_params.exp_par(exp_slot::kCharge, g);
    if (ev.setup.geometry_setup.is_nra(g)) return 1e-21f / ev.run.run_constants.e_charge * cinc * q;
    float f = 0;
    const SampleElement& se = ev.setup.sample_element;
    for (int i = 1; i <= se.nisot(e); ++i) f += ev.derived.sigfact(e, i, g) * cinc * se.ABUN(e, i);
    return q * f;
}

// Measured counts that the simulation gives to element e alone, in element_counts, with the
// multiple-scattering correction taken out.
void residue(const SpectrumEvaluation& ev, int e, int g, Elements els) {
    const GeometrySetup& gs = ev.setup.geometry_setup;
    const int n = gs.nch(g);
    const SpectrumSet& ss = ev.spectra;
    FArray<float, 1>& r = ev.work.scratch_buffers.element_counts;
    const bool rbs = !gs.is_nra(g) && !gs.is_erda(g);
    for (int c = 1; c <= n; ++c) {
        r(c) = ss.data(c, g);
        if (!rbs) continue;
        r(c) -= ss.back(c, g);
        for (int o = els.first; o <= els.last; ++o)
            if (o != e) r(c) -= ev.partials.partial(o, c, g);
    }
    const int ngeom = ev.run.sizing.ngeom(ev.isample);
    for (int j = g + 1; j <= ngeom; ++j)
        if (ev.run.batch_entry.link1(ev.isample, j) == g)
            for (int c = 1; c <= n; ++c) r(c) -= ss.totspc(c, j);
    for (int c = 1; c <= n; ++c) r(c) = std::max(r(c), 0.0f);
    const int top = std::min(std::max(ev.model.ms_poly.ms_limit(e, g) - 1, 1), n) - 1;
    const FArray<float, 3>& m = ev.model.ms_poly.mspoly;
    for (int c = 1; c <= top; ++c) {
        const float x = static_cast<float>(c);
        const float poly = m(e, 1, g) + x * (m(e, 2, g) + x * (m(e, 3, g) + x * m(e, 4, g)));
        if (poly != 0.0f) r(c) /= poly;
    }
}

int grid_index(const SpectrumEvaluation& ev, float ein, int g) {
    const float x = ein / ev.setup.geometry_setup.scross(g) + 0.5f;
    const int top = ev.run.sizing.icross;
    if (!(x < static_cast<float>(top))) return top;
    return x > 0.0f ? static_cast<int>(x) : 0;
}

// The point-by-point file: the records in the order written, less the first a and the
// last b, turned round when their beam energies fall.
void note_point_by_point(const SpectrumEvaluation& ev, int g, std::vector<std::pair<float, float>> rows) {
    const RunOptions& opt = ev.run.run_options;
    const auto skip_first = static_cast<std::size_t>(std::max(opt.pbp_window(1), 0));
    const auto skip_last = static_cast<std::size_t>(std::max(opt.pbp_window(2), 0));
    const bool falling = rows.size() >= 2 && rows[0].first > rows[1].first;
    if (skip_first + skip_last >= rows.size()) {
        rows.clear();
    } else {
        rows.erase(rows.end() - static_cast<std::ptrdiff_t>(skip_last), rows.end());
        rows.erase(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(skip_first));
    }
    if (falling) std::reverse(rows.begin(), rows.end());
    ProfileTable t;
    t.layout = ProfileTable::Layout::point_by_point;
    t.name = fmt::trim(opt.pbp_file) + I3_2_A2(ev.isample) + I3_2_A2(g) + ".dat";
    t.spectrum = g;
    t.columns = 2;
    t.values.reserve(2 * rows.size());
    for (const auto& [ein, ratio] : rows) {
        t.values.push_back(ein);
        t.values.push_back(ratio);
    }
    ev.work.simulation.notes.tables.profile(std::move(t));
}

struct Surface {
    int c0;       // surface channel
    int s;        // +1 when the detected energy rises with depth
    float e;      // detected energy from the surface grid point, keV
    float esurf;  // energy of the surface channel
    float ein;    // beam energy and depth of the surface channel
    float depth;
};

// The profile of element e, channel by channel from w channels outside the surface.
void element_profile(const SpectrumEvaluation& ev, int e, int g, float F, std::vector<std::pair<float, float>>* pbp) {
    const DepthSlab& ds = ev.work.depth_slab;
    const GeometrySetup& gs = ev.setup.geometry_setup;
    const FArray<float, 2>& p = ev.model.geo_params.exp_par;
    const FArray<float, 1>& r = ev.work.scratch_buffers.element_counts;
    auto sigma = [&ev](int el, int j, int s) { return xsec_on_grid(ev.setup, ev.derived, el, j, s); };
    const int n = gs.nch(g);
    const bool reaction = gs.is_nra(g);
    Surface S{};
    S.e = ds.eout_el(2, e);
    S.s = ds.eout_el(std::min(ds.last_point(g, e), 5), e) > S.e ? 1 : -1;
    S.c0 = channel_int(E2CHANNEL(ev.model, g, S.e)) + (S.s == 1 ? 1 : 0);
    S.esurf = CHANNEL2E(ev.model, g, S.c0);
    int flag = 0;
    CHINTERP(ev, g, e, S.esurf, S.ein, S.depth, flag);
    ProfileTable out;
    out.layout = ProfileTable::Layout::element;
    out.name = fmt::trim(gs.profile_file(g, e));
    out.spectrum = g;
    out.element = e;
    out.columns = 3;
    if (flag == -1) {
        // No channel boundary lies within the element's detected energies (a film thinner than
        // a channel, say): no depth can be read off the spectrum. The file keeps its headers
        // alone, so that none of an earlier simulation (another beam energy in a REPEAT
        // session) is left as if it were this one's.
        const int deepest = std::max(ds.last_point(g, e) - 1, 2);
        auto kev = [](float x) { return fmt::adjustl_trim(fmt::F(x, 14, 1)); };
        ev.work.simulation.notes.message(
            " " + out.name + ": no depth profile of " + fmt::trim(ev.setup.sample_element.el_name(e)) +
            " is read off spectrum " + std::to_string(g) + ": its detected energies, " +
            kev(std::min(S.e, ds.eout_el(deepest, e))) + " to " + kev(std::max(S.e, ds.eout_el(deepest, e))) +
            " keV, hold no channel boundary (the nearest is " + kev(S.esurf) +
            " keV); the file holds its headers only");
        ev.work.simulation.notes.tables.profile(std::move(out));
        return;
    }

    const int w = channel_int(3.0f * p(exp_slot::kFwhm, g) / p(exp_slot::kGain, g));
    const int first = std::clamp(S.c0 - w * S.s, 1, n);
    const int last = S.s == -1 ? 3 : n - 2;

    const float e0 = p(exp_slot::kBeamEnergy, g);
    const float span = S.esurf - S.e;
    const bool screened = ev.setup.ds_setup.screen_code(g) != Screening::kNone;
    // Beam energy of a channel outside the sample, on the straight line from the surface.
    auto outside_ein = [&](int c) { return e0 + (S.ein - e0) * (CHANNEL2E(ev.model, g, c) - S.e) / span; };
    float d_prev = 0;
    float z = 0;
    float ein_prev = e0;
    int layer = 1;
    float bottom = layer_thickness(ev, 1);
    for (int c = first; S.s == -1 ? c >= last : c <= last; c += S.s) {
        float E = CHANNEL2E(ev.model, g, c);
        float d = 0;
        float ein = 0;
        float cross = 0;  // yield per atom at the channel, without the factor F
        bool usable = true;
        int k = 0;
        if (S.s == -1 ? c > S.c0 : c < S.c0) {
            if (span == 0.0f) continue;
            const float t = (E - S.e) / span;
            d = S.depth * t;
            ein = e0 + (S.ein - e0) * t;
            const float rho = DENS(ev, 1);
            usable = rho > 0.0f;
            if (usable) z = d / rho;
            k = grid_index(ev, ein, g);
            if (reaction) {
                cross = sigma(e, k, g);
            } else {
                const float em = 0.5f * (ein + outside_ein(c + S.s));
                float ratio = 1;
                float screen = 1;
                if (ev.setup.xsec_table.nonrut_on(e, g)) {
                    ratio = sigma(e, k, g);
                } else if (screened) {
                    screen = screening_on_grid(ev.setup, ev.derived, e, grid_index(ev, em, g), g);
                }
                cross = ratio * screen / (em * em);
            }
        } else {
            CHINTERP(ev, g, e, E, ein, d, flag);
            if (flag == -1) break;
            if (d > bottom && layer < ev.model.sample.nlay) bottom += layer_thickness(ev, ++layer);
            const float rho = DENS(ev, layer);
            usable = rho > 0.0f;
            if (usable) z += (d - d_prev) / rho;
            k = grid_index(ev, ein, g);
            if (reaction) {
                cross = sigma(e, k, g);
            } else {
                // The cross section averaged over the beam energies of the channel's slice.
                float ratio = 1;
                float screen = 1;
                CROSSSECTION_SCREENING(ev.run, ev.setup, ev.derived, g, e, ein, ein_prev, ratio, screen);
                cross = ratio * screen / (ein * ein);
            }
        }
        // A channel of no thickness or no yield has no concentration: its line is left out.
        const float slice = d - d_prev;
        if (usable && slice != 0.0f && cross * F != 0.0f) {
            const float q = r(c) / (cross * F) / slice;
            out.values.insert(out.values.end(), {d, 100.0f * q, z});
        }
        const float sim = ev.partials.partial(e, c, g);
        if (pbp != nullptr && r(c) > 0.0f && sim > 0.0f) {
            // The cross-section ratio in use: 1 for an element scattering by Rutherford.
            const bool table = reaction || ev.setup.xsec_table.nonrut_on(e, g);
            pbp->emplace_back(ein, r(c) / sim * (table ? sigma(e, k, g) : 1.0f));
        }
        d_prev = d;
        ein_prev = ein;
    }
    ev.work.simulation.notes.tables.profile(std::move(out));
}

}  // namespace

bool depth_profiles_asked(const EvaluationReads& r, int g) {
    return (r.run.run_options.point_by_point == 1 || r.run.batch_entry.sample_option(r.isample) > 0) &&
           r.work.simulation.flag_final && !r.derived.trans_geo(g);
}

void CHINTERP(const EvaluationReads& r, int g, int e, float& E, float& ein, float& depth, int& flag) {
    const DepthSlab& ds = r.work.depth_slab;
    const int last = ds.last_point(g, e) - 2;
    for (int i = 2; i <= last; ++i) {
        const float ei = ds.eout_el(i, e);
        const float ej = ds.eout_el(i + 1, e);
        if (!((ei > E && E >= ej) || (ei <= E && E <= ej))) continue;
        if (E == ei) {
            E = ei + 0.01f;
        } else if (E == ej) {
            E = ej - 0.01f;
        }
        const float u = ej != ei ? (E - ei) / (ej - ei) : 0.0f;
        depth = ds.cum_atoms(i) + u * (ds.cum_atoms(i + 1) - ds.cum_atoms(i));
        ein = ds.EIN(i) + u * (ds.EIN(i + 1) - ds.EIN(i));
        return;
    }
    flag = -1;
}

void POSTPRO(const SpectrumEvaluation& ev) {
    const int g = ev.g;
    DepthSlab& ds = ev.work.depth_slab;
    ds.cum_atoms(1) = 0;
    for (int k = 1; k <= ds.nslab && k + 1 <= static_cast<int>(ds.cum_atoms.ubound(1)); ++k)
        ds.cum_atoms(k + 1) = ds.cum_atoms(k) + ds.slab_thick(k);
    const Elements els = profile_elements(ev, g);
    const int pbp_par = ev.run.run_options.pbp_par;
    for (int e = std::max(els.first, 1); e <= std::min(els.last, ev.run.sizing.nels); ++e) {
        if (!contributes(ev, e, g)) continue;
        residue(ev, e, g, els);
        const bool pbp = e == pbp_par && pbp_par != 0;
        std::vector<std::pair<float, float>> rows;
        element_profile(ev, e, g, yield_factor(ev, e, g), pbp ? &rows : nullptr);
        if (pbp) note_point_by_point(ev, g, std::move(rows));
    }
}

void POSTPRO(Vlkcom& v, int g) { POSTPRO(spectrum_evaluation(v, g)); }

}  // namespace vlk
