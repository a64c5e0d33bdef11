#include "fit/fit_target.h"

#include <algorithm>
#include <cmath>

#include "simulation/figure_sums.h"
#include "simulation/spectrum_workers.h"

namespace vlk {
namespace {

constexpr float kLeastVariance = 4.0f;  // a channel with fewer counts weighs as one with 4

// Target counts of spectrum i: the data, or the simulation plus one Poisson fluctuation of
// the data about its own value.
void target_counts(Vlkcom& v, int i) {
    const FArray<float, 2>& data = v.spectrum_set.data;
    const FArray<float, 2>& sim = v.spectrum_set.totspc;
    FArray<float, 2>& target = v.fit_target.mcmcdata;
    const int n = v.geometry_setup.nch(i);
    if (v.mcmc_settings.mcmc_fake_data == 0) {
        for (int j = 1; j <= n; ++j) target(j, i) = data(j, i);
        return;
    }
    // A point that is the mean of f counts fluctuates as their sum over f.
    const int f = averaged_points(v, i);
    if (f > 1) {
        const auto a = static_cast<float>(f);
        for (int j = 1; j <= n; ++j) target(j, i) = RPOISSON(v, a * data(j, i)) / a + sim(j, i) - data(j, i);
        return;
    }
    for (int j = 1; j <= n; ++j) target(j, i) = RPOISSON(v, data(j, i)) + sim(j, i) - data(j, i);
}

// Variance of each channel of spectrum i from the data d alone or also from the misfit
// d - s of the simulation s. A point of an averaged scan or profile is the mean of f counts:
// its variance is that of their sum over f^2. Depth profiles compared on a logarithmic scale
// have their own rule.
void channel_variances(Vlkcom& v, int i) {
    const FArray<float, 2>& data = v.spectrum_set.data;
    const FArray<float, 2>& sim = v.spectrum_set.totspc;
    FArray<float, 2>& var = v.fit_target.mcmcvar;
    const GeometrySetup& gs = v.geometry_setup;
    const bool misfit = v.mcmc_settings.mcmc_error_from_data == 0;
    const bool log_scale = gs.is_sims(i) && gs.sims_log(i);
    const int n = gs.nch(i);
    const int f = averaged_points(v, i);
    for (int j = 1; j <= n; ++j) {
        const float d = data(j, i);
        const float r = d - sim(j, i);
        if (log_scale && misfit) {
            var(j, i) = d <= 0.0f ? r * r : std::max(0.25f * d, r * r);
        } else if (log_scale) {
            const float l = std::log(std::sqrt(std::max(d, kLeastVariance)));
            var(j, i) = l * l;
        } else if (misfit) {
            var(j, i) = std::max(mean_count_variance(d, f), r * r);
        } else {
            var(j, i) = mean_count_variance(d, f);
        }
    }
}

// Uncertainties of the measured K-alpha and L-alpha yields of PIXE spectrum i raised to a
// fraction of the yield that grows towards low beam energies and, with the misfit, to
// the misfit of the simulated yield. Only raised: repeated calls keep the largest.
void raise_pixe_uncertainties(Vlkcom& v, int i) {
    const float e = v.geo_params.exp_par(exp_slot::kBeamEnergy, i);
    const float f = e >= 500.0f ? 0.1f : 0.9f - 0.0016f * e;
    const bool misfit = v.mcmc_settings.mcmc_error_from_data == 0;
    PixeRecords& p = v.pixe_records;
    for (int k = 1; k <= v.sizing.nels; ++k) {
        PixeDataRecord& m = p.PIXEDATA(i, k);
        for (int line : {kKa12, kLa12}) {
            const double y = m.pixe_area[line];
            if (!(y >= 1.0)) continue;
            double& sigma = m.pixe_sigma[line];
            sigma = std::max(sigma, static_cast<double>(f) * y);
            if (misfit) {
                const double fit = static_cast<float>(v.spectrum_set.PIXEFIT(i, k)[line]);
                sigma = std::max(sigma, std::fabs(y - fit));
            }
        }
    }
}

}  // namespace

bool figure_compares_a_point(const Vlkcom& v, int g) {
    const GeometrySetup& gs = v.geometry_setup;
    const auto plain = [](float x) { return x; };
    float n = 0;
    if (gs.is_pixe(g)) {
        line_sum(v, v, v.spectrum_set, g, plain, n);
    } else if (gs.is_rbs(g) || gs.is_erda(g) || gs.is_nra(g) || gs.is_nrp(g) || gs.is_sims(g)) {
        const FArray<float, 2>& var = v.fit_target.mcmcvar;
        const auto window = [&](int k) {
            return ChannelRange{std::max(gs.roi_lo(g, k), 1), std::min(gs.roi_hi(g, k), gs.nch(g))};
        };
        window_sum(v, v.spectrum_set, g, v.fit_target.mcmcdata, window, [&](int c) { return var(c, g); }, plain, n);
    }
    return n > 0.0f;
}

void INIT_NXRIDODA(Vlkcom& v) {
    v.simulation.layer_penalty_ref =
        100.0f - static_cast<float>(v.sample.nlay) * v.run_options.schedule.layer_penalty;
    const int ngeom = v.sizing.ngeom(v.isample);
    for (int i = 1; i <= ngeom; ++i) target_counts(v, i);
    for (int i = 1; i <= ngeom; ++i) {
        if (v.geometry_setup.is_pixe(i)) raise_pixe_uncertainties(v, i);
        else channel_variances(v, i);
    }
    const FArray<int, 2>& link = v.batch_entry.link1;
    bool compared = v.stopping_fit.fitsc_mode;
    for (int i = 1; i <= ngeom && !compared; ++i) {
        const bool added_into_another = link.allocated() && link(v.isample, i) != 0;
        compared = !added_into_another && figure_compares_a_point(v, i);
    }
    v.fit_run.nothing_compared = !compared;
    // The targets and uncertainties are the set-up's: the spectrum threads take them afresh.
    setup_done(v);
}

}  // namespace vlk
