// The energy grid of a spectrum's stopping tables and the look-up into them.
// Energy index k = 0..innstop stands for k * xnnstop(g) keV, except on the way out (leg 2)
// of a reaction spectrum, where it stands for onnstop(g) + k * cnnstop(g) keV.
#pragma once

#include <algorithm>

#include "datamodel/vlkcom.h"
#include "physics/fitted_stopping.h"

namespace vlk {

// Origin and step of the grid of spectrum g and leg.
struct StoppingGrid {
    float origin = 0;
    float step = 1;

    float energy(int k) const { return origin + static_cast<float>(k) * step; }
    // The nearest grid index of energy e, kept within 0..last; a zero step or a
    // non-finite energy never reaches the integer conversion.
    int index(float e, int last) const {
        const float x = (e - origin) / step;
        if (!(x > 0.0f)) return 0;
        if (x >= static_cast<float>(last)) return last;
        return std::min(static_cast<int>(x + 0.5f), last);
    }
};

inline StoppingGrid stopping_grid(const GeometrySetup& geo, int g, int leg) {
    if (leg == 2 && geo.is_nra(g)) return {geo.onnstop(g), geo.cnnstop(g)};
    return {0.0f, geo.xnnstop(g)};
}
inline StoppingGrid stopping_grid(const Vlkcom& v, int g, int leg) { return stopping_grid(v.geometry_setup, g, leg); }

// The stopping power (eV/(1e15 at/cm2)) of element or molecule el at energy e on leg `leg`
// of spectrum g: the table value at the nearest grid point.
inline float stopping_at(const Vlkcom& v, int el, float e, int g, int leg) {
    const StoppingGrid grid = stopping_grid(v, g, leg);
    return stopping_power(v, el, grid.index(e, v.sizing.innstop), g, leg);
}

}  // namespace vlk
