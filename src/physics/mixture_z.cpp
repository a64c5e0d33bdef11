/*
 * With a single element of fraction 1 the two powers cancel and its own z2 comes back; a sum not
 * above zero gives 0.
 */
#include "physics/mixture_z.h"

#include <cmath>

namespace vlk {

float ZEQ(const RunSettings& run, const SampleSetup& setup, std::span<const float> c) {
    constexpr float kPower = 23.0f / 15.0f;
    constexpr float kRoot = 15.0f / 23.0f;
    float s = 0.0f;
    for (int i = 1; i <= run.sizing.nels; ++i)
        s += c[static_cast<std::size_t>(i - 1)] * std::pow(static_cast<float>(setup.sample_element.z2(i)), kPower);
    return s > 0.0f ? std::pow(s, kRoot) : 0.0f;
}

}  // namespace vlk
