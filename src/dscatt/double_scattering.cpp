#include "dscatt/double_scattering.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <sstream>
#include <vector>

#include "datamodel/file_names.h"
#include "dscatt/ds_bins.h"
#include "dscatt/ds_events.h"
#include "dscatt/ds_foil.h"
#include "dscatt/ds_paths.h"
#include "dscatt/ds_sum.h"
#include "dscatt/ds_threads.h"
#include "dscatt/ds_work.h"
#include "physics/energy_limits.h"
#include "platform/replace_file.h"
#include "toolbox/format.h"
#include "physics/stopping_tables.h"

namespace vlk {

namespace {

// FNV-1a over the bit patterns of the values given.
class KeyHash {
public:
    void add_bytes(const void* p, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i) {
            h_ ^= b[i];
            h_ *= 1099511628211ull;
        }
    }
    template <class T>
    void add(const T& x) {
        add_bytes(&x, sizeof(T));
    }
    template <class T, int R>
    void add(const FArray<T, R>& a) {
        if (a.allocated()) add_bytes(a.flat().data(), a.flat().size() * sizeof(T));
    }
    std::string hex() const {
        static constexpr char kHex[] = "0123456789abcdef";
        std::string t(16, '0');
        std::uint64_t h = h_;
        for (int d = 15; d >= 0; --d) {
            t[static_cast<std::size_t>(d)] = kHex[h & 0xfu];
            h >>= 4;
        }
        return t;
    }

private:
    std::uint64_t h_ = 14695981039346656037ull;
};

constexpr const char* kKeyWords = "double scattering key ";
// The coarse presets' way onto the energy bins (-2): a path's pieces between its points spread
// over the energies they cover (a file made by the earlier walk in steps of several bins
// held the step's width here, 1 to 8; such a file is computed again).
constexpr int kDsCoarseWalk = -2;
// The mark of a spectrum left unfolded by the detector resolution.
constexpr int kDsUnfolded = -3;

// The spectrum is folded with the detector resolution unless the run's convolution is off
// (command-line argument 4), which leaves the single scattering unfolded as well.
bool ds_folded(const Vlkcom& v, int g) { return v.spread_setup.stragg_state(g) != StragglingState::kNone; }
constexpr int kDsDirectionCells = 2;
// The calculation's own revision, for the files of every form: 1 where the cells were
// counted whole on their centre's side of the cut-off cones, the directions of the ring
// above the middle one could cross the surface, and the pairs and directions left out took
// the whole share of "normal"; 2 where the pairs' layer weights were counted from the
// surface (such files are computed again); 3 where the exit energies' table rounded the
// energy that stops a particle up to a node at every slab crossed.
constexpr int kDsRevision = 4;

bool extended_wanted(const Vlkcom& v, int g) {
    return v.batch_entry.sample_option(v.isample) >= 2 && v.geometry_setup.is_erda(g);
}

void run_pass(Vlkcom& v, DsWork& w, int ipart, DsProcess p1, DsProcess p2, int lo1, int hi1, int lo2, int hi2) {
    w.ipart = ipart;
    w.process[1] = p1;
    w.process[2] = p2;
    w.el_lo[1] = lo1;
    w.el_hi[1] = hi1;
    w.el_lo[2] = lo2;
    w.el_hi[2] = hi2;
    DOUBLE_SCATT_CALC(v, w);
    // The opening text and the progress figures make one line, written once the pass is
    // done; " ready" follows on a line of its own. A figure every tenth slab: the share of the
    // slabs the sum went through (it can end early in the last layer), so that the figures
    // rise to 100.00 and a line that has them ends with it (a pass of fewer than ten slabs
    // prints none).
    std::string line = " Calculating double scattering. Approximately:";
    for (int i = 1; i <= w.nprogress; ++i) {
        line += " " + fmt::F(ds_progress(w.progress_slab(i), w.last_slab), 6, 2) + "% done... ";
    }
    if (w.nprogress > 0 && w.progress_slab(w.nprogress) < w.last_slab) {
        line += " " + fmt::F(100.0f, 6, 2) + "% done... ";
    }
    v.platform->message(line);
    v.platform->message(" ready");
}

// Entry g of the reach of the background, made anew (not known) for the current sample.
DsReach& fresh_reach(Vlkcom& v, int g) {
    std::vector<DsReach>& all = v.ds_tables.reach;
    if (all.size() <= static_cast<std::size_t>(g)) all.resize(static_cast<std::size_t>(g) + 1);
    DsReach& r = all[static_cast<std::size_t>(g)];
    r = DsReach{};
    r.isample = v.isample;
    return r;
}

// The depths the counts of the calculation in w come from (DsReach), from what the paths of
// every thread noted: per slab of the first-event grid holding the deeper event of some
// counts, its bottom and its counts per band of detected energy, each slab's bands summed
// over the threads once, then added up from the deepest slab.
void note_background_reach(const Vlkcom& v, const DsWork& w, DsReach& r) {
    const int g = w.g;
    constexpr int nb = kDsReachBands;
    // The grid's last slab: the one before its first free index, or the limit itself.
    const int last = std::min(w.grid_end == w.max_slabs ? w.grid_end : w.grid_end - 1,
                              static_cast<int>(w.path.reach_counts.ubound(2)));
    std::vector<double> rows;
    rows.reserve(static_cast<std::size_t>(std::max(last - 1, 0)) * nb);
    r.bottom.reserve(static_cast<std::size_t>(std::max(last - 1, 0)));
    float bottom = 0.0f;
    for (int q = 2; q <= last; ++q) {
        bottom += w.dx(q);
        const std::size_t at = rows.size();
        rows.resize(at + nb, 0.0);
        bool any = false;
        for (int b = 1; b <= nb; ++b) {
            double c = w.path.reach_counts(b, q);
            if (w.threads)
                for (const DsPath& p : w.threads->paths()) c += p.reach_counts(b, q);
            rows[at + static_cast<std::size_t>(b - 1)] = c;
            any = any || c > 0.0;
        }
        if (!any) {
            rows.resize(at);
            continue;
        }
        // The slab at the end of a grid cut short stands for every depth below it.
        const bool beyond = w.grid_cut && q == last;
        r.bottom.push_back(beyond ? std::numeric_limits<float>::infinity() : bottom);
    }
    // Each slab's counts with those of every deeper slab.
    const std::size_t n = r.bottom.size();
    for (std::size_t i = n; i-- > 1;)
        for (std::size_t b = 0; b < static_cast<std::size_t>(nb); ++b) rows[(i - 1) * nb + b] += rows[i * nb + b];
    r.below.assign(rows.begin(), rows.end());
    r.nbands = nb;
    r.band_width = static_cast<float>(kDsReachBandBins) * w.bin_width;
    r.sigma.resize(static_cast<std::size_t>(nb));
    // The band's counts lie evenly across it: its width adds width^2 / 12 to the variance.
    const float spread = r.band_width * r.band_width / 12.0f;
    for (int b = 0; b < nb; ++b) {
        const float e = (static_cast<float>(b) + 0.5f) * r.band_width;
        const float s = ds_folded(v, g) ? ds_fold_sigma(v, g, e) : 0.0f;
        r.sigma[static_cast<std::size_t>(b)] = std::sqrt(s * s + spread);
    }
    r.known = true;
}

}  // namespace

std::string ds_cache_name(const Vlkcom& v, int g) {
    return batch_prefix(v) + "d" + I3_2_A2(v.isample) + I3_2_A2(g) + ".dat";
}

std::string ds_extended_name(const Vlkcom& v, int g) {
    return batch_prefix(v) + "e" + I3_2_A2(v.isample) + I3_2_A2(g) + ".dat";
}

std::string ds_cache_key(const Vlkcom& v, int g) {
    const GeometrySetup& gs = v.geometry_setup;
    const DsSetup& ds = v.ds_setup;
    KeyHash h;
    // The calculation on energy bins; the summing of the file's channels.
    h.add(kDsRevision);
    // The first-event grid's slabs (vlk.tcn line 23), where they are not the default.
    if (v.sizing.inlays_default > 0 && v.sizing.inlays_default != kDsMaxSlabs) h.add(v.sizing.inlays_default);
    h.add(kDsBinsPerBeam);
    h.add(kDsBins);
    h.add(gs.nch(g));
    h.add(gs.summing_factor(g));
    h.add(gs.head_time_channels(g));
    h.add(gs.is_rbs(g));
    h.add(gs.is_erda(g));
    h.add(gs.geometry(g));
    h.add(gs.recoil_el(g));
    // The steps of the state's angles and beam energy.
    const SlabSteps steps = state_slab_steps(v, v, v.derived_tables, v, g);
    for (int k = 1; k <= 2; ++k) {
        h.add(gs.z1(g, k));
        h.add(gs.m1(g, k));
        h.add(steps.energy[k - 1]);
    }
    for (int s = 1; s <= exp_slot::kCount; ++s) h.add(v.geo_params.exp_par(s, g));
    h.add(steps.sublayer);
    h.add(gs.emin_geo(g));
    h.add(gs.scross(g));
    h.add(gs.xnnstop(g));
    h.add(v.detector_setup.omega(g));
    h.add(v.detector_setup.foil_on(g));
    h.add(v.detector_setup.dead_on(g));
    h.add(v.detector_setup.thfoil);
    h.add(v.detector_setup.deltfoil);
    h.add(v.foil_tables.cpfoil);
    h.add(v.sizing.nels);
    h.add(v.sample.nlay);
    for (int L = 1; L <= v.sample.nlay; ++L) {
        h.add(layer_thickness(v, L));
        for (int e = 1; e <= v.sizing.nels; ++e) h.add(v.depth_slab.amnt(e, L));
    }
    for (int e = 1; e <= v.sizing.nels; ++e) {
        h.add(v.sample_element.z2(e));
        h.add(v.sample_element.m(e));
    }
    h.add(v.stopping_set.nnstop);
    if (v.stopping_fit.stop_fitted) h.add(v.derived_tables.fitted_stopping);
    if (v.xsec_fit.xnr_fitted) h.add(v.derived_tables.fitted_nonrutcs);
    h.add(v.xsec_table.nonrutcs_ds);
    h.add(v.sigmacalc_table.sigmacalc);
    h.add(v.sigmacalc_table.y_sc);
    // The directions and the coarseness of the state's angles.
    h.add(ds_directions(v, g));
    h.add(ds.a_cutoff(g));
    h.add(ds.p_cutoff(g));
    h.add(ds_path_coarseness(v, g));
    h.add(ds.ds_reject(g));
    h.add(ds.ds_co(g));
    for (int e = 1; e <= v.sizing.nels; ++e) h.add(v.ds_tables.calc_ds(g, e));
    h.add(ds_settings(v, g).grazing);
    h.add(ds.ds_scaled(g));
    h.add(ds.ds_particle_loss(g));
    h.add(ds.ds_ms_thin(g));
    h.add(ds.ds_screening_off(g));
    h.add(ds.ds_nolow(g));
    h.add(ds.ds_foil(g));
    h.add(ds.screen_code(g));
    // An unfolded spectrum (a file of a folded one is not its).
    if (!ds_folded(v, g)) h.add(kDsUnfolded);
    // The directions and their paths (1: each ring's directions spread over its polar
    // extent, the cells cut at the cut-off cones, a path back to the surface started at its
    // first point whose particle gets out, the general geometry's detector where its angles
    // put it; 2: that detector solved in double precision with the one root of its angles,
    // forward set-ups included, and mirror images taken as one set-up; a file of an earlier
    // calculation held another value here and is computed again).
    h.add(kDsDirectionCells);
    // The coarser grids of "normal" and "fast" (a file of an older calculation is not theirs).
    if (ds_settings(v, g).coarse) {
        h.add(kDsCoarseDepth);
        h.add(kDsCoarseWalk);
        h.add(kDsCoarseKeepSlabs);
    }
    return h.hex();
}

std::string ds_cache_text(const std::string& key, std::span<const float> counts) {
    std::string text = std::string(kKeyWords) + key + "\n";
    for (std::size_t i = 0; i < counts.size(); ++i) {
        // The shortest text that reads back as the same single-precision value.
        text += std::to_string(i + 1) + ' ' + fmt::shortest(counts[i]) + '\n';
    }
    return text;
}

// The largest count of a cached channel: no detector records 1e15 events in one channel.
constexpr float kMaxCachedCount = 1e15f;

bool read_ds_cache(std::istream& in, const std::string& key, std::span<float> counts) {
    std::string line;
    if (!std::getline(in, line)) return false;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line != kKeyWords + key) return false;
    std::vector<float> values(counts.size());
    for (std::size_t i = 0; i < counts.size(); ++i) {
        if (!std::getline(in, line)) return false;
        std::istringstream fields(line);
        long channel = 0;
        float value = 0;
        if (!(fields >> channel >> value)) return false;
        if (channel != static_cast<long>(i + 1)) return false;
        // Counts that no calculation gives (a negative count, one beyond any detector's)
        // mean a changed file: it is computed again.
        if (!(value >= 0.0f && value <= kMaxCachedCount)) return false;
        values[i] = value;
    }
    std::copy(values.begin(), values.end(), counts.begin());
    return true;
}

void DOUBLE_SCATT(Vlkcom& v, int g) {
    const GeometrySetup& gs = v.geometry_setup;
    const int nch = gs.nch(g);
    const float corr = v.ds_setup.ds_corr(g);
    FArray<float, 1>& counts = v.channel_work.counts;
    std::span<float> spectrum = counts.flat().first(static_cast<std::size_t>(nch));
    const std::string name = ds_cache_name(v, g);
    const std::filesystem::path path = sample_file_path(v, name);
    const std::string key = ds_cache_key(v, g);
    auto scale = [&] {
        if (corr != 1.0f)
            for (float& c : spectrum) c *= corr;
    };

    // What a background read from the cache file comes from is not known.
    DsReach& reach = fresh_reach(v, g);
    if (v.ds_setup.ds_from_file(g)) {
        std::ifstream in(path);
        if (in && read_ds_cache(in, key, spectrum)) {
            v.platform->message(" Reading DS for geo " + fmt::pad(v.batch_entry.geo_file(v.isample, g), 20) +
                                " from file " + fmt::pad(name, 12));
            scale();
            return;
        }
    }

    std::fill(spectrum.begin(), spectrum.end(), 0.0f);
    const bool extended = extended_wanted(v, g);
    const int nels = v.sizing.nels;
    DsWork w;
    w.g = g;
    w.geo = ds_geometry(v, g);
    // The first-event grid holds as many slabs as the run's depth grid (vlk.tcn line 23).
    w.allocate(nels, v.sizing.inlays_default > 0 ? v.sizing.inlays_default : kDsMaxSlabs);
    w.bin_width = ds_bin_width(v, g);
    std::span<float> bins = w.bins.flat();
    std::fill(bins.begin(), bins.end(), 0.0f);
    // The passes of a recoil spectrum, each on the bins, for the extended file.
    std::vector<float> first_pass, second_pass, foil_pass;
    auto pass_bins = [&](std::vector<float>& pass, std::initializer_list<const std::vector<float>*> before) {
        pass.assign(bins.begin(), bins.end());
        for (const std::vector<float>* b : before)
            for (std::size_t i = 0; i < pass.size(); ++i) pass[i] -= (*b)[i];
    };
    // A resonance scan's channels are beam energies: its file holds zeros, as a reaction
    // spectrum's does.
    const bool scan = gs.is_nrp(g);
    if (gs.is_rbs(g) && !scan) {
        run_pass(v, w, 1, DsProcess::rbs, DsProcess::rbs, 1, nels, 1, nels);
    } else if (gs.is_erda(g) && !scan) {
        const int r = gs.recoil_el(g);
        run_pass(v, w, 1, DsProcess::rbs, DsProcess::erd, 1, nels, r, r);
        pass_bins(first_pass, {});
        run_pass(v, w, 2, DsProcess::erd, DsProcess::rbs, r, r, 1, nels);
        pass_bins(second_pass, {&first_pass});
        if (v.ds_setup.ds_foil(g)) {
            w.process[1] = DsProcess::rbs;
            w.process[2] = DsProcess::rbs;
            w.el_lo[1] = 1;
            w.el_hi[1] = nels;
            v.platform->message("Calculating production of recoils in stopping foil... ");
            DS_ERDA_FOIL(v, w);
            v.platform->message("ready");
            pass_bins(foil_pass, {&first_pass, &second_pass});
        }
    }
    // The recoils from the stopping foil come from beam particles scattered at every depth.
    if (!(gs.is_erda(g) && v.ds_setup.ds_foil(g))) note_background_reach(v, w, reach);

    // The detector resolution on the bins (not when the run convolves nothing, as the single
    // scattering then is not), then the channels' shares.
    std::vector<float> folded(bins.begin(), bins.end());
    if (ds_folded(v, g)) fold_ds_bins(v, g, w.bin_width, bins, folded);
    ds_bins_to_channels(v, g, w.bin_width, folded, spectrum);

    v.platform->message("writing double scattering file " + fmt::pad(name, 12));
    replace_file(path, "Cannot write the double-scattering file ",
                 [&](std::ostream& out) { out << ds_cache_text(key, spectrum); });
    if (extended && gs.is_erda(g)) {
        const std::string ext = ds_extended_name(v, g);
        v.platform->message("writing extended double scattering file " + ext);
        // The passes unfolded, in the spectrum's channels.
        std::vector<float> first(spectrum.size()), second(spectrum.size()), foil(spectrum.size());
        ds_bins_to_channels(v, g, w.bin_width, first_pass, first);
        ds_bins_to_channels(v, g, w.bin_width, second_pass, second);
        if (!foil_pass.empty()) ds_bins_to_channels(v, g, w.bin_width, foil_pass, foil);
        replace_file(sample_file_path(v, ext), "Cannot write the double-scattering file ", [&](std::ostream& out) {
            for (std::size_t i = 0; i < spectrum.size(); ++i) {
                if (foil_pass.empty()) {
                    out << fmt::list(static_cast<int>(i + 1), first[i], second[i]) << '\n';
                } else {
                    out << fmt::list(static_cast<int>(i + 1), first[i], second[i], foil[i]) << '\n';
                }
            }
        });
    }
    scale();
}

namespace {

// Entry g of the spectra kept, for the current sample (emptied when it was another's).
DsKept& kept_entry(Vlkcom& v, int g) {
    std::vector<DsKept>& all = v.ds_tables.kept;
    if (all.size() <= static_cast<std::size_t>(g)) all.resize(static_cast<std::size_t>(g) + 1);
    DsKept& k = all[static_cast<std::size_t>(g)];
    if (k.isample != v.isample) k = DsKept{};
    return k;
}

}  // namespace

bool double_scattering_kept(const Vlkcom& v, int g) {
    const std::vector<DsKept>& all = v.ds_tables.kept;
    if (all.size() <= static_cast<std::size_t>(g)) return false;
    const DsKept& k = all[static_cast<std::size_t>(g)];
    return k.isample == v.isample && k.corr == v.ds_setup.ds_corr(g) &&
           k.counts.size() == static_cast<std::size_t>(v.geometry_setup.nch(g)) && k.key == ds_cache_key(v, g);
}

void refresh_double_scattering(Vlkcom& v, int g, DsFloor floor) {
    GeometrySetup& gs = v.geometry_setup;
    if (!v.ds_setup.ds_on(g) || gs.is_pixe(g) || gs.is_sims(g)) return;
    // The final synthesis's floor: the calculation then goes down to the energy of the
    // first channel, as that of the final synthesis does, and gives the same spectrum.
    const float emin_geo = gs.emin_geo(g);
    if (floor == DsFloor::kWholeSpectrum) gs.emin_geo(g) = whole_spectrum_floor(v, g).emin_geo;
    const int nch = gs.nch(g);
    DsKept& kept = kept_entry(v, g);
    if (double_scattering_kept(v, g)) {
        // Computed for this state already (the fit's last background, for the final
        // synthesis): the same counts.
        std::copy(kept.counts.begin(), kept.counts.end(), v.channel_work.counts.flat().begin());
    } else {
        DOUBLE_SCATT(v, g);
        kept.isample = v.isample;
        kept.key = ds_cache_key(v, g);
        kept.corr = v.ds_setup.ds_corr(g);
        const std::span<const float> c = v.channel_work.counts.flat().first(static_cast<std::size_t>(nch));
        kept.counts.assign(c.begin(), c.end());
    }
    gs.emin_geo(g) = emin_geo;
    // New double-scattering tables and background.
    v.ds_tables.generation.renew();
    for (int c = 1; c <= nch; ++c)
        v.spectrum_set.back(c, g) = v.spectrum_set.back_ds(c, g) + v.channel_work.counts(c);
}

}  // namespace vlk
