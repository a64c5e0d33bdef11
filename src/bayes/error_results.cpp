#include "bayes/error_results.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "bayes/chain_start.h"
#include "bayes/chain_statistics.h"
#include "datamodel/file_names.h"
#include "fit/recalc.h"
#include "output/result_lines.h"
#include "physics/fitted_stopping.h"
#include "platform/replace_file.h"
#include "simulation/simulation_driver.h"
#include "toolbox/format.h"

namespace vlk {

namespace {

constexpr const char* kWriteFailure = "Error writing the Markov-chain result file ";

void write_lines(const Vlkcom& v, const std::string& name, const std::vector<std::string>& lines) {
    replace_file(sample_file_path(v, name), kWriteFailure, lines);
}

void composition_results(Vlkcom& v, double n) {
    const MoleculeFitList& fl = v.molecule_fit_list;
    const SampleMolecule& sm = v.sample_molecule;
    SampleSubmolecule& ss = v.sample_submolecule;
    const McmcStats& st = v.mcmc_stats;
    for (int k = 1; k <= fl.nfitcomp; ++k) {
        const int i = fl.fitcomp_mol(k);
        for (int j = 1; j <= sm.nsubmol(i); ++j) {
            for (int p = 1; p <= ss.nelsubmol(i, j); ++p) {
                const MeanSd r = mean_and_sd(st.erc_comp(i, j, p), st.erc2_comp(i, j, p), n);
                ss.mcm_comp(i, j, p) = static_cast<float>(r.mean);
                ss.mcs_comp(i, j, p) = static_cast<float>(r.sd);
            }
        }
    }
    for (int k = 1; k <= fl.nfitsub; ++k) {
        const int i = fl.fitsub_mol(k);
        for (int j = 1; j <= sm.nsubmol(i); ++j) {
            const MeanSd r = mean_and_sd(st.erc_subcomp(i, j), st.erc2_subcomp(i, j), n);
            ss.mcm_subcomp(i, j) = static_cast<float>(r.mean);
            ss.mcs_subcomp(i, j) = static_cast<float>(r.sd);
        }
    }
}

void density_results(Vlkcom& v, double n) {
    const MoleculeFitList& fl = v.molecule_fit_list;
    SampleSubmolecule& ss = v.sample_submolecule;
    for (int k = 1; k <= fl.nfitdens; ++k) {
        const int i = fl.fitdens_mol(k);
        for (int q = 1; q <= fl.fitdens_n(k); ++q) {
            const int j = fl.fitdens_sub(k, q);
            const MeanSd r = mean_and_sd(v.mcmc_stats.erc_moldens(i, j), v.mcmc_stats.erc2_moldens(i, j), n);
            ss.mcm_moldens(i, j) = static_cast<float>(r.mean);
            ss.mcs_moldens(i, j) = static_cast<float>(r.sd);
        }
    }
}

// One file per molecule: per bin reached by some sample, its depth and the mean
// concentration (at.%) with its band of one standard deviation.
void depth_profile_files(Vlkcom& v, FArray<std::string, 1>& names) {
    const McmcStats& st = v.mcmc_stats;
    ERNOME(v, names, 1);
    for (int m = 1; m <= v.sizing.nmols; ++m) {
        std::vector<std::string> lines;
        for (int b = 1; b <= kDepthBins; ++b) {
            if (st.ercount(b) == 0.0) continue;
            const MeanSd r = mean_and_sd(st.erc(b, m), st.erc2(b, m), st.ercount(b));
            const double c = 100.0 * r.mean, d = 100.0 * r.sd;
            lines.push_back(fmt::Line().e(st.xerc(b), 12, 6).x(1).e(c, 12, 6).x(1).e(c - d, 12, 6).x(1)
                                .e(c + d, 12, 6).x(1).str());
        }
        write_lines(v, names(m), lines);
    }
}

// Per layer its thickness and the concentration of every molecule (at.%), each with its
// deviation, then the amount of every molecule down to the depth the spectra probe. A layer
// that lay below that depth in every recorded state was never seen by the chain: it stands
// as the chain started with it, without deviations, marked, and the totals leave it out (a
// line before them says which layers). A layer that reached below the depth in some state
// ends with the mean depth of the states; the totals count it only down to each state's
// depth, and a line under them gives the mean and deviation of that depth.
void layer_file(Vlkcom& v, FArray<std::string, 1>& names, double n) {
    McmcStats& st = v.mcmc_stats;
    const int nmols = v.sizing.nmols;
    const int nlay = v.sample.nlay;
    const int probed = st.probed_layers >= 1 && st.probed_layers < nlay ? st.probed_layers : nlay;
    const MeanSd reach = mean_and_sd(st.reach_sum, st.reach_sum2, n);
    bool cut = probed < nlay;
    ERNOME(v, names, 1);
    const Sample& sa = v.sample;
    // The layer roughness (parameter 1 of every layer) is sampled with the layers; the other
    // roughness parameters belong to the sample and are in the results report.
    const bool rough = sa.roughness_on && sa.rough_code(1) == 1;
    std::string heading = "t (1e15 /cm2), erro ;  elmto(at%), erro  ; etc";
    if (rough) {
        heading += sa.rough_model(6) == 1 && !sa.flag_sphere && !sa.flag_cylinder
                       ? " ;  sigmad/d, erro"
                       : " ;  roughness (1e15 /cm2), erro";
    }
    std::vector<std::string> lines{heading};
    for (int l = 1; l <= nlay; ++l) {
        st.ercount(l) = n;
        const bool seen = l <= probed;
        // Unseen, the values of the chain's start where it had the layer.
        const bool at_start = !seen && l <= st.start_nlay;
        auto mean = [&](int column) {
            if (at_start) return MeanSd{static_cast<double>(st.start_layer(l, column)), 0.0};
            return mean_and_sd(st.erc(l, column), st.erc2(l, column), n);
        };
        // A value and its deviation in brackets; unseen, the value and blanks as wide.
        auto value = [&](fmt::Line& line, const MeanSd& x, double scale, int w, int d, bool exponent) {
            if (exponent) line.e(scale * x.mean, w, d); else line.f(scale * x.mean, w, d);
            if (!seen) {
                line.x(w + 2);
            } else {
                line.text("(");
                if (exponent) line.e(scale * x.sd, w, d); else line.f(scale * x.sd, w, d);
                line.text(")");
            }
        };
        fmt::Line line;
        value(line, mean(nmols + 1), 1.0, 10, 4, true);
        for (int m = 1; m <= nmols; ++m) {
            line.x(1);
            value(line, mean(m), 100.0, 8, 4, false);
        }
        if (rough) {
            line.x(1);
            value(line, mean_and_sd(st.erc_rough(1, l), st.erc2_rough(1, l), n), 1.0, 10, 4, true);
        }
        if (!seen) {
            line.text(kNotProbedMark);
        } else if (st.cut_states(l) > 0.0) {
            line.text(probed_to_mark(static_cast<float>(reach.mean)));
            cut = true;
        } else {
            line.x(1);
        }
        lines.push_back(std::move(line).str());
    }
    st.ercount(kSampleTotalsRow) = n;
    if (probed < nlay) lines.push_back("not probed, left out of the total: " + not_probed_layers_text(probed, nlay));
    fmt::Line total;
    total.text("total (1e15 /cm2)    :");
    for (int m = 1; m <= nmols; ++m) {
        const MeanSd a = mean_and_sd(st.erc(kSampleTotalsRow, m), st.erc2(kSampleTotalsRow, m), n);
        total.e(a.mean, 10, 4).text("(").e(a.sd, 7, 2).text(")");
    }
    lines.push_back(std::move(total).str());
    if (st.whole_layers) lines.emplace_back(kGammaTotalsNote);
    if (cut) {
        lines.push_back(fmt::Line().text("total down to the probed depth (1e15 /cm2):").e(reach.mean, 10, 4)
                            .text("(").e(reach.sd, 7, 2).text(")").str());
    }
    write_lines(v, names(1), lines);
}

// The stopping of the beam ion in the fitted element from the best-fit coefficients, next to
// the chain's mean and band, at every energy of the table.
void stopping_file(Vlkcom& v, FArray<std::string, 1>& names, double n) {
    const StoppingFit& sf = v.stopping_fit;
    const int geo = sf.stop_fit_geo, el = sf.stop_fit_index;
    for (int k = 1; k <= 8; ++k) v.fitted_tables.mcoeff_fit(k) = v.best_state.model.fitted_tables.mcoeff_fit(k);
    RECALC_STOP(v, el);
    ERNOME(v, names, 2);
    std::vector<std::string> lines;
    std::array<float, 8> a{};
    for (int k = 1; k <= 8; ++k) a[static_cast<std::size_t>(k - 1)] = stopping_coefficient(v, geo, 1, el, k);
    for (int i = 1; i <= v.sizing.innstop; ++i) {
        const float e = static_cast<float>(i) * v.geometry_setup.xnnstop(geo);
        const float s = fitted_electronic_stopping(v, geo, 1, el, e, a);
        const MeanSd r = mean_and_sd(v.mcmc_stats.erc_stop(i), v.mcmc_stats.erc2_stop(i), n);
        lines.push_back(fmt::Line().e(e, 14, 8).x(1).e(s, 14, 8).x(1).e(r.mean, 14, 8).x(1)
                            .e(r.mean - r.sd, 14, 8).x(1).e(r.mean + r.sd, 14, 8).x(1).str());
    }
    write_lines(v, names(el), lines);
}

void cross_section_file(Vlkcom& v, FArray<std::string, 1>& names, double n) {
    const XsecFit& xf = v.xsec_fit;
    const int np = v.xsec_table.nxnr(xf.xnr_fit_el, xf.xnr_fit_geo);
    auto& ynr = v.fitted_tables.ynr_fit;
    for (int i = 1; i <= np; ++i) ynr(i) = v.best_state.model.fitted_tables.ynr_fit(i);
    ERNOME(v, names, 3);
    std::vector<std::string> lines;
    for (int i = 1; i <= np; ++i) {
        const MeanSd r = mean_and_sd(v.mcmc_stats.erc_xnr(i), v.mcmc_stats.erc2_xnr(i), n);
        lines.push_back(fmt::Line().e(v.xsec_table.xnr(i, xf.xnr_fit_el, xf.xnr_fit_geo), 12, 6).x(1)
                            .e(ynr(i), 12, 6).x(1).e(r.mean, 12, 6).x(1).e(r.mean - r.sd, 12, 6).x(1)
                            .e(r.mean + r.sd, 12, 6).x(1).str());
    }
    write_lines(v, names(xf.xnr_fit_el), lines);
}

void roughness_results(Vlkcom& v, double n) {
    Sample& s = v.sample;
    SampleLayer& sl = v.sample_layer;
    if (s.rough_code(1) == 1) s.rough_slots(1) = s.nlay;
    for (int p = 1; p <= 3; ++p) {
        if (s.rough_code(p) != 1) continue;
        for (int l = 1; l <= s.rough_slots(p); ++l) {
            const MeanSd r = mean_and_sd(v.mcmc_stats.erc_rough(p, l), v.mcmc_stats.erc2_rough(p, l), n);
            sl.mcmrough(p, l) = static_cast<float>(r.mean);
            sl.mcsrough(p, l) = static_cast<float>(r.sd);
        }
    }
}

}  // namespace

MeanSd mean_and_sd(double s, double q, double n) {
    MeanSd r;
    r.mean = s / n;
    const double var = q - n * r.mean * r.mean;
    r.sd = var > 0.0 ? std::sqrt(var / n) : 0.0;
    return r;
}

void ERNOME(const Vlkcom& v, FArray<std::string, 1>& names, int kind) {
    const std::string prefix = batch_prefix(v);
    const std::string ss = I3_2_A2(v.isample);
    switch (kind) {
        case 1:
            if (depth_profile_search(v)) {
                for (int m = 1; m <= v.sizing.nmols; ++m) names(m) = prefix + "mcmc" + ss + I3_2_A2(m) + ".dat";
            } else {
                names(1) = prefix + "mcmc" + ss + ".dat";
            }
            break;
        case 2:
            names(v.stopping_fit.stop_fit_index) = prefix + "stop" + ss + ".dat";
            break;
        case 3:
            names(v.xsec_fit.xnr_fit_el) = prefix + "cros" + ss + I3_2_A2(v.xsec_fit.xnr_fit_el) + ".dat";
            break;
        case 5:
            for (int e = 1; e <= v.sizing.nels; ++e) names(e) = "se" + ss + I3_2_A2(e) + ".dat";
            break;
        case 6:
            for (int m = 1; m <= v.sizing.nmols; ++m) names(m) = "sm" + ss + I3_2_A2(m) + ".dat";
            break;
        default:
            break;
    }
}

void ERFINAL(Vlkcom& v, int nrecorded) {
    if (nrecorded <= 0) return;
    const double n = static_cast<double>(nrecorded);
    v.mcmc_stats.ercount(1) = n;
    if (v.run_options.fit_composition == 1) composition_results(v, n);
    if (v.fit_flags.moldens_fit_on) density_results(v, n);
    const int room = std::max({v.sizing.nels, v.sizing.nmols, v.sizing.nelstot_final + v.sizing.nmols, 1});
    FArray<std::string, 1> names;
    names.allocate("names", room);
    if (depth_profile_search(v)) {
        depth_profile_files(v, names);
    } else if (layer_search(v)) {
        layer_file(v, names, n);
    }
    if (v.stopping_fit.stop_fitted) stopping_file(v, names, n);
    if (v.xsec_fit.xnr_fitted) cross_section_file(v, names, n);
    if (v.sample.roughness_on) roughness_results(v, n);
}

}  // namespace vlk
