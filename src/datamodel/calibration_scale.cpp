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
    // E(b + x/a) expanded in powers of x.
    float b = (a - 1.0f) / (2.0f * a);
    if (scale_to_compressed) {
        b = -a * b;
        a = 1.0f / a;
    }
    d0 = ((c3 * b + c2) * b + c1) * b + c0;
    d1 = c1 / a + 2.0f * b * c2 / a + 3.0f * b * b * c3 / a;
    d2 = c2 / (a * a) + 3.0f * b * c3 / (a * a);
    d3 = c3 / (a * a * a);
}

double smallest_channel_step(double gain, double quad, int n) {
    if (n < 2) return gain;
    return quad < 0.0 ? gain + (2.0 * n - 1.0) * quad : gain + 3.0 * quad;
}

}  // namespace vlk
