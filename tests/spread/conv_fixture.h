// A state of one spectrum for the convolution tests, and the moments of a spectrum.
#pragma once

#include <cmath>
#include <memory>

#include "datamodel/alloc_blocks.h"
#include "support/sample_setup.h"
#include "control/spectrum_selection.h"

namespace vlk::testing {

constexpr int kCh = 200;

// One spectrum of kCh channels, gain 1 keV/channel, windows over all of it.
inline std::unique_ptr<Vlkcom> conv_state(float fwhm, bool partials = false) {
    auto v = std::make_unique<Vlkcom>(std::make_unique<FakePlatform>());
    set_test_maxima(v->run_constants, false);
    Sizing& s = v->sizing;
    s.nspec = 1;
    s.ngeom.allocate("ngeom", 1);
    s.ngeom(1) = 1;
    s.nels = s.nelstot_final = s.nmols = 1;
    s.nchcompr_max = s.nch_original = kCh;
    s.inlays = 10;
    s.icross = s.innstop = s.nzeta = 4;
    s.flag_newbag = partials;
    v->isample = 1;
    select_spectrum(*v, 1);
    v->geometry_setup.nmols_stop.allocate("nmols_stop", 1);
    v->batch_entry.sample_option.allocate("sample_option", 1);
    ALLOC_VARS_1(*v);
    ALLOC_VARS_2(*v);
    GeometrySetup& gs = v->geometry_setup;
    gs.nch(1) = kCh;
    gs.nroi(1) = 1;
    gs.roi_lo(1, 1) = 1;
    gs.roi_hi(1, 1) = kCh;
    v->geo_params.exp_par(exp_slot::kGain, 1) = 1.0f;
    v->geo_params.exp_par(exp_slot::kFwhm, 1) = fwhm;
    return v;
}

inline float* counts(Vlkcom& v) { return v.channel_work.counts.data() - 1; }

// Sum, mean channel, variance and third central moment.
struct Moments {
    float sum = 0, mean = 0, var = 0, m3 = 0;
};
inline Moments moments(const float* c, int lo, int hi) {
    Moments m;
    double s = 0, s1 = 0, s2 = 0;
    for (int i = lo; i <= hi; ++i) s += c[i], s1 += c[i] * i, s2 += c[i] * double(i) * i;
    m.sum = float(s);
    m.mean = float(s1 / s);
    m.var = float(s2 / s - (s1 / s) * (s1 / s));
    double s3 = 0;
    for (int i = lo; i <= hi; ++i) s3 += c[i] * std::pow(i - s1 / s, 3);
    m.m3 = float(s3 / s);
    return m;
}

}  // namespace vlk::testing
