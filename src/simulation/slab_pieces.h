// Cutting each depth slab of the grid into its pieces on the channels of spectrum g,
// shared by the slab-driven mappings of backscattering and nuclear reactions. The slab's
// detected energies at its two ends give two channel positions, put in increasing order;
// the part of that span inside 0 .. nch is cut at whole channels, and every piece gets its
// share of the slab's atoms and the beam energies at its ends by linear interpolation. A
// slab whose two positions coincide goes whole to its channel.
#pragma once

#include <algorithm>
#include <cmath>
#include <utility>

#include "datamodel/spectrum_evaluation.h"
#include "physics/channels.h"

namespace vlk {

// Calls piece(j, lam, c, e_beam0, e_beam1, amount) for every piece of slabs 2 .. jmax
// holding atoms, c the channel it goes to.
template <class Piece>
void for_each_slab_piece(const SpectrumEvaluation& ev, int jmax, Piece&& piece) {
    const int g = ev.g;
    const DepthSlab& ds = ev.work.depth_slab;
    const int n = synthesis_channels(ev);
    const float lo = 0.0f;
    const float hi = static_cast<float>(n);
    for (int j = 2; j <= jmax; ++j) {
        const float atoms = ds.slab_atoms(j);
        if (!(atoms > 0.0f)) continue;
        // No detected particle (e.g. a reaction below its threshold): nothing to map.
        if (!(ds.eout_iso(j) > 0.0f) && !(ds.eout_iso(j + 1) > 0.0f)) continue;
        const int lam = ds.slab_layer(j);
        float c1 = E2CHANNEL(ev.model, g, ds.eout_iso(j));
        float c2 = E2CHANNEL(ev.model, g, ds.eout_iso(j + 1));
        float ea = ds.EIN(j);
        float eb = ds.EIN(j + 1);
        if (!std::isfinite(c1) || !std::isfinite(c2)) continue;
        if (c1 == c2) {
            // Both ends at one position (a thin slab whose detected energy changes by less
            // than single precision resolves): the whole slab goes to that channel.
            if (c1 >= lo && c1 < hi) piece(j, lam, static_cast<int>(c1) + 1, ea, eb, atoms);
            continue;
        }
        if (c1 > c2) {
            std::swap(c1, c2);
            std::swap(ea, eb);
        }
        const float x_lo = std::max(c1, lo);
        const float x_hi = std::min(c2, hi);
        if (!(x_hi > x_lo)) continue;
        const float width = c2 - c1;
        auto beam = [&](float x) { return ea + (x - c1) * (eb - ea) / width; };
        auto cut = [&](float x0, float x1) {
            const int c = std::clamp(static_cast<int>(x0) + 1, 1, n);
            piece(j, lam, c, beam(x0), beam(x1), atoms * (x1 - x0) / width);
        };
        const int t1 = static_cast<int>(x_lo) + 1;
        const int t2 = static_cast<int>(x_hi);
        if (static_cast<int>(x_lo) == static_cast<int>(x_hi) || t1 > t2) {
            cut(x_lo, x_hi);
            continue;
        }
        cut(x_lo, static_cast<float>(t1));
        if (x_hi > static_cast<float>(t2)) cut(static_cast<float>(t2), x_hi);
        for (int x = t1; x < t2; ++x) cut(static_cast<float>(x), static_cast<float>(x + 1));
    }
}

}  // namespace vlk
