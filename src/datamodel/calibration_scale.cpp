#include "datamodel/calibration_scale.h"

namespace vlk {

void CHANGE_X_SCALE(const Vlkcom& v, int g, bool scale_to_compressed, float c0, float c1, float c2,
                    float c3, float& d0, float& d1, float& d2, float& d3) {
    float a = v.geometry_setup.xcmprfct(g);
    if (a == 1.0f) {
        d0 = c0;
        d1 = c1;
        d2 = c2;
        d3 = c3;
        return;
    }
    // Compressed channel x spans full-scale positions a (x - 1) .. a x, and the energy that
    // a calibration gives a channel is that of its upper end: E(x) on the compressed scale
    // is E(a x) on the full scale, so each power of x takes a power of a.
    if (scale_to_compressed) {
        d0 = c0;
        d1 = c1 * a;
        d2 = c2 * a * a;
        d3 = c3 * a * a * a;
    } else {
        d0 = c0;
        d1 = c1 / a;
        d2 = c2 / (a * a);
        d3 = c3 / (a * a * a);
    }
}

float file_gain(const Vlkcom& v, int g) {
    const float a = v.geometry_setup.xcmprfct(g);
    const float gain = v.geo_params.exp_par(exp_slot::kGain, g);
    return a > 1.0f ? gain / a : gain;
}

float summing_ratio(const GeometrySetup& gs, int k, int n) {
    const auto factor = [&](int g) { return gs.xcmprfct(g) >= 1.0f ? gs.xcmprfct(g) : 1.0f; };
    return factor(k) / factor(n);
}

void take_calibration(const GeometrySetup& gs, FArray<float, 2>& exp_par, int k, int n) {
    const float r = summing_ratio(gs, k, n);
    exp_par(exp_slot::kOffset, k) = exp_par(exp_slot::kOffset, n);
    if (r == 1.0f) {
        exp_par(exp_slot::kGain, k) = exp_par(exp_slot::kGain, n);
        exp_par(exp_slot::kQuadratic, k) = exp_par(exp_slot::kQuadratic, n);
        return;
    }
    exp_par(exp_slot::kGain, k) = exp_par(exp_slot::kGain, n) * r;
    exp_par(exp_slot::kQuadratic, k) = exp_par(exp_slot::kQuadratic, n) * r * r;
}

double smallest_channel_step(double gain, double quad, int n) {
    if (n < 2) return gain;
    return quad < 0.0 ? gain + (2.0 * n - 1.0) * quad : gain + 3.0 * quad;
}

}  // namespace vlk
