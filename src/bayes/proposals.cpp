/*
 * Makes the random proposals of the Markov chain by changing the live model in place. A step is a
 * Gaussian number times the parameter's own length from mcmc_steps, which the latent perturbation
 * moves renew, divided by the chain's step scale. After the steps come the limits or the
 * normalisation, and then, for tables, the rebuild of what is derived from them. Each move sets
 * chain.move_made to tell the caller whether anything was proposed. The old values are not saved
 * here, so a caller that may reject a proposal must take its snapshot first.
 */
#include "bayes/proposals.h"

#include <algorithm>

#include "elements/molecule_density.h"
#include "fit/correction_limits.h"
#include "fit/experiment_limits.h"
#include "fit/recalc.h"
#include "fit/structure_limits.h"
#include "physics/channels.h"

namespace vlk {

namespace {

int spectra(const Vlkcom& v) { return v.sizing.ngeom(v.isample); }

// A fresh Gaussian step of length `step`, scaled down by the number of spectra.
float gauss_step(Vlkcom& v, float step) { return RGAUSS(v) * step / v.chain.mcmc_step_scale; }

// The factor by which a coupled parameter follows a calibration move: 0.8 .. 1.2.
float follow(float x) { return 0.8f + 0.4f * x; }

// b / c, and 0 when c is 0 (a coupled parameter then does not follow).
float share(float b, float c) { return c != 0.0f ? b / c : 0.0f; }

// The relative change b / c - 1, and 0 when c is 0.
float relative_change(float b, float c) { return c != 0.0f ? b / c - 1.0f : 0.0f; }

// Moves one point pair or bump of the fitted cross-section table around point p (point
// number i of lo..last).
void move_xsec_point(Vlkcom& v, int i, int lo, int last, int p) {
    FArray<float, 1>& y = v.fitted_tables.ynr_fit;
    const XsecFit& xf = v.xsec_fit;
    const FArray<float, 3>& sl = v.mcmc_steps.sl_ynr;
    auto t = [&](int q) { return sl(q, xf.xnr_fit_el, xf.xnr_fit_geo); };
    const float s = v.chain.mcmc_step_scale;
    // One draw picks the kind of move. For a position between lo and last, r above 0.9 pairs p
    // with p - 1, 0.8 to 0.9 pairs it with p + 1, 0.75 to 0.8 makes a bump of three points, and
    // the rest moves p alone. Position lo has no lower partner, so there everything above 0.8
    // pairs upwards.
    const float r = R(v);
    if ((i > lo && r > 0.9f) || (i < last && r > 0.8f)) {
        const int q = i > lo && r > 0.9f ? p - 1 : p + 1;
        // The pair moves in opposite directions, each side by d over its own divisor between 1 and
        // 1.5, so the sum is only roughly kept: d = 0.3 with u1 = 0 and u2 = 1 raises p by 0.3 and
        // lowers q by 0.2.
        const float d = RGAUSS(v) * (t(p) + t(q)) / s;
        // Separate statements fix the order in which random numbers are consumed; inside one
        // expression C++ could leave that order open.
        const float u1 = R(v);
        const float u2 = R(v);
        y(p) = std::max(0.0f, y(p) + d / (1.0f + 0.5f * u1));
        y(q) = std::max(0.0f, y(q) - d / (1.0f + 0.5f * u2));
    } else if (i > lo && i < last && r > 0.75f) {
        const float d = RGAUSS(v) * ((t(p - 1) + t(p) + t(p + 1)) / 3.0f) / s;
        const float u1 = R(v);
        const float u2 = R(v);
        // All three points move the same way, the middle one by d / 2 and its neighbours by d / 3
        // to d / 5.
        y(p) = std::max(0.0f, y(p) + 0.5f * d);
        y(p - 1) = std::max(0.0f, y(p - 1) + d / (3.0f + 2.0f * u1));
        y(p + 1) = std::max(0.0f, y(p + 1) + d / (3.0f + 2.0f * u2));
    } else {
        y(p) = std::max(0.0f, y(p) + RGAUSS(v) * t(p) / s);
    }
}

// The fitted slots first..last of spectrum g, each by a Gaussian step through LIMIT3.
void move_slots(Vlkcom& v, int g, int first, int last) {
    GeoParams& gp = v.geo_params;
    for (int k = first; k <= last; ++k) {
        if (!gp.fit_par(k, g)) continue;
        const float before = gp.exp_par(k, g);
        // The index order differs: the step table takes spectrum then slot, the parameter table
        // slot then spectrum.
        gp.exp_par(k, g) += gauss_step(v, v.mcmc_steps.sl_par(g, k));
        LIMIT3(v, before, k, g);
        v.chain.move_made = true;
    }
}

// The calibration slots of spectrum g during a correlated move.
struct Calibration {
    Vlkcom& v;
    int g;
    float& at(int k) { return v.geo_params.exp_par(k, g); }
    // Slot k set to x and clamped; returns what the clamp left.
    float set(int k, float x) {
        at(k) = x;
        LIMIT3(v, 0.0f, k, g);
        // Read back after the clamp, so that coupled parameters follow the change really made and
        // not the one asked for.
        return at(k);
    }
    // The slot's own move: three Gaussian step lengths.
    float move(int k) { return set(k, at(k) + 3.0f * gauss_step(v, v.mcmc_steps.sl_par(g, k))); }
};

}  // namespace

// Visits positions lo..hi of the order innr, with hi cut to the table's length. A point can change
// more than once, on its own turn and as the partner of another.
void SL_SUB_YNR(Vlkcom& v, int lo, int hi) {
    const XsecFit& xf = v.xsec_fit;
    const int n = v.xsec_table.nxnr(xf.xnr_fit_el, xf.xnr_fit_geo);
    const int last = std::min(n, hi);
    v.chain.move_made = false;
    for (int i = lo; i <= last; ++i) {
        const int p = xf.innr(i);
        if (v.xsec_table.xnr(p, xf.xnr_fit_el, xf.xnr_fit_geo) > xf.xnr_fit_emax) continue;
        v.chain.move_made = true;
        move_xsec_point(v, i, lo, last, p);
    }
    // Runs once after all points, and also when every point was skipped.
    RECALC_NONRUTCS(v);
}

void SL_SUB_MCOEFF(Vlkcom& v, int d) {
    const StoppingFit& sf = v.stopping_fit;
    v.chain.move_made = true;
    const float z = RGAUSS(v);
    const float u = R(v);
    const float x = sf.xmcoeffx(d);
    float& c = v.fitted_tables.mcoeff_fit(d);
    // The extra factor runs from 0.1 to 2, mixing short and long steps. An index of a fitted
    // element is required, as the test for it in PERTURBL_STOP is not repeated here.
    c += v.mcmc_steps.sl_mcoeff(sf.stop_fit_index, d) * z * (1.9f * u + 0.1f) / v.chain.mcmc_step_scale;
    // Within a factor 1000 of the reference, whichever its sign.
    const float lo = std::min(x / 1000.0f, 1000.0f * x);
    const float hi = std::max(x / 1000.0f, 1000.0f * x);
    // A reference of 2 allows 0.002 to 2000, one of -2 allows -2000 to -0.002, so the sign cannot
    // flip; a reference of 0 pins the coefficient to 0.
    c = std::min(hi, std::max(lo, c));
    RECALC_STOP(v, sf.stop_fit_index);
}

void SL_SUB_MOLCOMP(Vlkcom& v, int k, int j) {
    const MoleculeFitList& fl = v.molecule_fit_list;
    const int i = fl.fitcomp_mol(k);
    v.chain.move_made = true;
    for (int m = 1; m <= fl.fitcomp_n(k, j); ++m) {
        const int e = fl.fitcomp_el(k, j, m);
        float& c = v.sample_submolecule.molcomp(i, j, e);
        c = std::max(0.0f, c + gauss_step(v, v.mcmc_steps.sl_molcomp(i, j, e)));
    }
    // Called after the loop, so that it works on the complete set of new fractions and not on a
    // half-moved one.
    NORM_MOLCOMP(v, i, j);
}

void SL_SUB_MOLSUBCOMP(Vlkcom& v, int k) {
    const MoleculeFitList& fl = v.molecule_fit_list;
    const int i = fl.fitsub_mol(k);
    v.chain.move_made = true;
    for (int m = 1; m <= fl.fitsub_n(k); ++m) {
        const int j = fl.fitsub_sub(k, m);
        float& f = v.sample_submolecule.molsubcomp(i, j);
        f = std::max(0.0f, f + gauss_step(v, v.mcmc_steps.sl_molsubcomp(i, j)));
    }
    NORM_MOLSUBCOMP(v, i);
}

void SL_SUB_MOLDENS(Vlkcom& v, int k) {
    const MoleculeFitList& fl = v.molecule_fit_list;
    const int i = fl.fitdens_mol(k);
    v.chain.move_made = true;
    for (int m = 1; m <= fl.fitdens_n(k); ++m) {
        const int j = fl.fitdens_sub(k, m);
        float& d = v.sample_submolecule.moldens(i, j);
        d = std::max(0.0f, d + gauss_step(v, v.mcmc_steps.sl_moldens(i, j)));
        // Inside the loop, unlike for the fractions, because the limit belongs to the single
        // density (i, j).
        NORM_MOLDENS(v, i, j);
    }
}

void SL_SUB_LAYER(Vlkcom& v, int l1, int l2) {
    SampleLayer& sl = v.sample_layer;
    const McmcSteps& st = v.mcmc_steps;
    const int nmols = v.sizing.nmols;
    v.chain.move_made = true;
    for (int l = l1; l <= l2; ++l) {
        if (v.run_options.fit_thickness == 1) {
            sl.thick(l) = std::max(v.sample.thick_min, sl.thick(l) + gauss_step(v, st.sl_thick(l)));
        }
        if (v.run_options.fit_composition == 1) {
            float sum = 0;
            for (int m = 1; m <= nmols; ++m) {
                float& c = sl.atconc(m, l);
                c = std::max(0.0f, c + gauss_step(v, st.sl_atconc(m, l)));
                sum += c;
            }
            for (int m = 1; m <= nmols; ++m) {
                // Concentrations of 0.6, 0 and 0.2 become 0.75, 0 and 0.25. If every one was cut
                // to 0, equal shares replace a division by zero.
                sl.atconc(m, l) = sum > 0.0f ? sl.atconc(m, l) / sum : 1.0f / static_cast<float>(nmols);
            }
        }
    }
    LIMIT(v);
}

void SL_SUB_ROUGHPAR(Vlkcom& v) {
    const Sample& sa = v.sample;
    v.chain.move_made = false;
    for (int p = 1; p <= 3; ++p) {
        if (sa.rough_code(p) != 1) continue;
        for (int j = 1; j <= sa.rough_slots(p); ++j) {
            if (v.sample_layer.roughpar_fit(p, j) != 1) continue;
            // The step may take the value below 0; bounding it is left to LIMITROUGH.
            v.sample_layer.roughpar(p, j) += gauss_step(v, v.mcmc_steps.sl_roughpar(p, j));
            LIMITROUGH(v, p, j);
            v.chain.move_made = true;
        }
    }
}

void SL_SUB_PAR_IONG_1(Vlkcom& v, int g) {
    v.chain.move_made = false;
    move_slots(v, g, 1, 5);
}

void SL_SUB_PAR_IONG_2(Vlkcom& v, int g) {
    v.chain.move_made = false;
    move_slots(v, g, 6, v.run_constants.npargeo);
    if (v.chain.move_made) XFINMAX(v, g);
}

// Moves gain, offset and beam energy in turn, each when fitted, and lets the other fitted ones
// compensate. Each block starts from what the previous one left. With two partners, u and 1 - u
// split the compensation between them; with one, u sets how closely it follows.
void SL_SUB_PAR_IONG_CORR(Vlkcom& v, int g) {
    const GeoParams& gp = v.geo_params;
    const bool f1 = gp.fit_par(exp_slot::kGain, g), f2 = gp.fit_par(exp_slot::kOffset, g);
    const bool f6 = gp.fit_par(exp_slot::kBeamEnergy, g);
    Calibration cal{v, g};
    constexpr int kG = exp_slot::kGain, kO = exp_slot::kOffset, kE = exp_slot::kBeamEnergy;
    // A channel drawn at random within the fitting windows; within the whole spectrum when it
    // has none (its figure then takes no channel, and the energy kept is that of a channel of
    // what is simulated).
    const ChannelSpan span = v.geometry_setup.window_span(g);
    const float c_lo = static_cast<float>(span.lo);
    const float c_hi = static_cast<float>(span.hi);
    auto channel = [&](float r) { return c_lo + (c_hi - c_lo) * r; };
    v.chain.move_made = false;
    if (f1) {
        v.chain.move_made = true;
        const float g0 = cal.at(kG);
        const float g1 = cal.move(kG);
        const float u = R(v);
        if (f2 && f6) {
            const float ra = R(v), rb = R(v);
            // Holds the energy of a drawn channel roughly in place: a gain up by 0.01 at channel
            // 200 asks for an offset lower by 2, before the factors.
            cal.set(kO, cal.at(kO) - follow(ra) * u * (g1 - g0) * channel(rb));
            const float w = relative_change(g1, g0);
            const float rc = R(v);
            cal.set(kE, (follow(rc) * w * (1.0f - u) + 1.0f) * cal.at(kE) - cal.at(kO) * w);
        } else if (f2) {
            const float ra = R(v);
            cal.set(kO, cal.at(kO) - follow(u) * (g1 - g0) * channel(ra));
        } else if (f6) {
            const float w = relative_change(g1, g0);
            // Keeps the energy above the offset in proportion to the gain. With u = 0.5, w = 0.01,
            // energy 2000 and offset 100 the result is 2020 - 1 = 2019, and 1900 above the offset
            // has become 1919.
            cal.set(kE, (follow(u) * w + 1.0f) * cal.at(kE) - cal.at(kO) * w);
        }
    }
    if (f2) {
        v.chain.move_made = true;
        const float o0 = cal.at(kO);
        const float o1 = cal.move(kO);
        const float u = R(v);
        if (f1 && f6) {
            const float ra = R(v), rb = R(v);
            // The reverse of the gain's case: an offset up by 2 at channel 200 asks for a gain
            // lower by 0.01. Channel 0 gives no change.
            cal.set(kG, cal.at(kG) - follow(ra) * u * share(o1 - o0, channel(rb)));
            const float rc = R(v);
            cal.set(kE, cal.at(kE) + follow(rc) * (1.0f - u) * (o1 - o0));
        } else if (f1) {
            const float ra = R(v);
            cal.set(kG, cal.at(kG) - follow(u) * share(o1 - o0, channel(ra)));
        } else if (f6) {
            cal.set(kE, cal.at(kE) + follow(u) * (o1 - o0));
        }
    }
    if (f6) {
        v.chain.move_made = true;
        const float e0 = cal.at(kE);
        const float e1 = cal.move(kE);
        const float u = R(v);
        // Relative change of the energy above the offset.
        const float w = relative_change(e1 - cal.at(kO), e0 - cal.at(kO));
        if (f1 && f2) {
            const float ra = R(v);
            // An energy going from 2000 to 2019 over an offset of 100 gives w = 0.01, so full
            // following raises the gain by one per cent.
            cal.set(kG, (follow(ra) * u * w + 1.0f) * cal.at(kG));
            const float rb = R(v);
            cal.set(kO, cal.at(kO) + follow(rb) * (1.0f - u) * (e1 - e0));
        } else if (f1) {
            cal.set(kG, (follow(u) * w + 1.0f) * cal.at(kG));
        } else if (f2) {
            cal.set(kO, cal.at(kO) + follow(u) * (e1 - e0));
        }
    }
    XFINMAX(v, g);
}

void SL_SUB_MSPOLY(Vlkcom& v) {
    MsPoly& ms = v.ms_poly;
    v.chain.move_made = false;
    for (int g = 1; g <= spectra(v); ++g) {
        // PIXE spectra carry no correction polynomial the chain keeps.
        if (v.geometry_setup.is_pixe(g)) continue;
        for (int e = 1; e <= v.sizing.nels; ++e) {
            if (ms.ms_fit(e, g) != 1) continue;
            // Must match the count in PERTURBL_MSPOLY, which renews the fourth step length in mode
            // 2 only.
            const int nc = ms.ms_mode(e, g) == 2 ? 4 : 3;
            for (int c = 1; c <= nc; ++c) ms.mspoly(e, c, g) += gauss_step(v, v.mcmc_steps.sl_mspoly(e, c, g));
            v.chain.move_made = true;
            // Limits the polynomial once all its coefficients have moved.
            LIMITMS(v, e, g);
        }
    }
}

}  // namespace vlk
