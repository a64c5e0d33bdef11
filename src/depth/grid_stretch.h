// Larger slabs where a depth grid would run out of slabs above the depth it must reach.
//
// A grid cuts each layer into slabs of a step (the smallest thickness step of the run, made
// per layer and spectrum) and holds at most a given number of slabs. When the layers down to
// the depth the grid must reach need more slabs than that at their steps, the thin layers
// (the films near the surface) keep their steps and the thick ones get larger slabs: every
// layer is given at most `c` slabs down to that depth, c the largest count for which the
// counts add up to the slabs at hand, and a layer that needs more at its step gets its step
// multiplied by (its count at the step) / c.
#pragma once

#include <algorithm>
#include <span>

namespace vlk {

// The largest per-layer count c for which the layers' counts `need` (slabs at their steps
// down to the depth, fractional; 0 for a layer below it), each capped at c, add up to at most
// `budget`; `need`'s largest entry (nothing to stretch) when they add up to no more as they
// are. A budget that holds less than a slab per layer gives a c below 1.
inline float stretch_cap(std::span<const float> need, float budget) {
    float sum = 0.0f, top = 0.0f;
    for (const float m : need) {
        sum += m;
        top = std::max(top, m);
    }
    if (sum <= budget) return top;
    float lo = 0.0f, hi = top;
    for (int i = 0; i < 60; ++i) {
        const float c = 0.5f * (lo + hi);
        float s = 0.0f;
        for (const float m : need) s += std::min(m, c);
        if (s <= budget) lo = c;
        else hi = c;
    }
    return lo;
}

// The factor by which the step of a layer needing `need` slabs at it grows under the cap c
// (stretch_cap): 1 for a layer within the cap.
inline float stretch_factor(float need, float cap) {
    if (!(cap > 0.0f)) return need > 0.0f ? need : 1.0f;
    return need > cap ? need / cap : 1.0f;
}

}  // namespace vlk
