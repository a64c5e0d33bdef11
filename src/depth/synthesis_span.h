// The channels a synthesis computes. A fitting window's first and last channels receive
// counts from deposits below and above the window, carried there by the depth convolution
// and the detector resolution: the synthesis covers the windows widened by the reach of
// those kernels at their ends, and its depth grid goes down far enough to make the deposits
// below the first window, so that every fitted channel holds what a simulation of the whole
// spectrum puts there.
#pragma once

#include "datamodel/spectrum_evaluation.h"

namespace vlk {

// Sets the span, the grid floor and the lowest channel's edge of spectrum ev.g into the
// work's depth grid (depth_slab.span_lo, span_hi, grid_floor, span_emin), from the fitting
// windows, the model's calibration and detector resolution and the spread tables the spectrum
// has (their width at the energies of the windows' ends). `table_reach` widens the reach
// below the windows: the straggling tables are built on a grid deeper than the synthesis
// needs, so that the widths of its deepest deposits are tabulated rather than extrapolated.
// A spectrum without windows, or whose windows hold every channel, keeps its set-up limits.
// With the work's span_roughness set, the widths are those of the roughness rows it holds.
void set_synthesis_span(const SpectrumEvaluation& ev, float table_reach = 1.0f);

// The widest energy spread (FWHM, keV, with the detector resolution) of spectrum ev.g's
// particles detected at energy e: per element the width of the first row of its spread
// table detected at or below e (deeper rows spread more), or of its deepest row when every
// row lies above e. A table without detected energies gives its widest row; a spectrum
// without straggling tables, the detector resolution at e. `with_roughness`: where the
// roughness pass holds the element's rows for the spectrum, their widths (with the
// roughness) are taken (the synthesis span keeps to the tables: the rows of an earlier pass
// may still be held when it is set, unless the roughness driver sets it anew). `only_el`:
// that element's width alone (with the detector resolution), not the widest.
float spread_fwhm_at(const SpectrumEvaluation& ev, float e, bool with_roughness = false, int only_el = 0);

// The span of spectrum ev.g's synthesis; its window span when no grid of it was built.
inline ChannelSpan synthesis_span(const SpectrumEvaluation& ev) {
    const DepthSlab& ds = ev.work.depth_slab;
    if (ds.span_spectrum != ev.g) return synthesis_windows(ev);
    return {ds.span_lo, ds.span_hi};
}

// The lower edge of the lowest channel of spectrum ev.g's synthesis (emin_fix lowered with
// the span).
inline float synthesis_emin(const SpectrumEvaluation& ev) {
    const DepthSlab& ds = ev.work.depth_slab;
    return ds.span_spectrum == ev.g ? ds.span_emin : ev.setup.geometry_setup.emin_fix(ev.g);
}

// The lowest detected energy of spectrum g's depth grid (emin_geo lowered with the span).
inline float grid_floor(const SpectrumWork& work, const SampleSetup& setup, int g) {
    const DepthSlab& ds = work.depth_slab;
    return ds.span_spectrum == g ? ds.grid_floor : setup.geometry_setup.emin_geo(g);
}

}  // namespace vlk
