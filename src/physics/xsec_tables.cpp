#include "physics/xsec_tables.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "physics/fitted_xsec.h"

namespace vlk {

namespace {

// Grid cell of an energy: e/step truncated toward zero, in single precision as the grid is.
// A quotient that is not finite or too large for the grid counts as far beyond it.
std::int64_t cell(float e, float step) {
    const float q = e / step;
    if (!(q < 2.0e9f)) return std::int64_t{1} << 40;
    if (!(q > -2.0e9f)) return -(std::int64_t{1} << 40);
    return static_cast<std::int64_t>(q);
}

// Value of a table below its first point (x1, y1): a ratio to Rutherford rises linearly
// from 1 at 0 keV, anything else keeps y1.
float below_first(bool ratio, float x1, float y1, float e) {
    if (!ratio || !(x1 > 0)) return y1;
    return 1 + e * (y1 - 1) / x1;
}

// The running integral yint(1..) and the start intervals index(0..top) of a table: the
// points (x, y) of the source table, n points integrated. The integral stops at the second
// point beyond the grid top: the lookups never need more.
template <class Yint, class Index>
void build_integral_and_index(const XsecSource& src, Yint&& yint, Index&& index) {
    const int top = src.top;
    const float s = src.step;
    const int n = src.n;
    auto x = [&](int i) { return src.x[static_cast<std::size_t>(i)]; };
    auto y = [&](int i) { return src.y[static_cast<std::size_t>(i)]; };
    auto set_index = [&](std::int64_t from, std::int64_t to, int value) {
        for (std::int64_t j = std::max<std::int64_t>(from, 0); j <= std::min<std::int64_t>(to, top); ++j)
            index(static_cast<int>(j)) = value;
    };

    yint(1) = src.ratio ? x(1) * (1 + y(1)) / 2 : x(1) * y(1);
    if (cell(x(1), s) > top) {
        set_index(0, top, 0);
        return;
    }
    set_index(0, cell(x(1), s), 0);
    int beyond = 0;
    for (int i = 2; i <= n; ++i) {
        yint(i) = yint(i - 1) + (x(i) - x(i - 1)) * (y(i) + y(i - 1)) / 2;
        const std::int64_t a = cell(x(i - 1), s);
        const std::int64_t b = cell(x(i), s);
        set_index(a + 1, b, i - 1);
        if (b > top && ++beyond == 2) return;
    }
    const std::int64_t first_after = cell(x(std::max(n, 1)), s) + 1;
    set_index(first_after, top, std::max(n, 0));
}

// The source table resampled on the grid 0..top: value(j) for every grid point.
template <class Value>
void resample_on_grid(const XsecSource& src, Value&& value_at) {
    const int top = src.top;
    const float s = src.step;
    const int m = src.m;
    auto x = [&](int i) { return src.x[static_cast<std::size_t>(i)]; };
    auto y = [&](int i) { return src.y[static_cast<std::size_t>(i)]; };
    int pos = 1;
    for (int j = 0; j <= top; ++j) {
        const float e = static_cast<float>(j) * s;
        float value;
        if (m < 1) {
            value = src.ratio ? 1.0f : 0.0f;
        } else if (e < x(1)) {
            value = below_first(src.ratio, x(1), y(1), e);
        } else if (e >= x(m)) {
            value = y(m);
        } else {
            while (e > x(pos + 1)) ++pos;
            value = y(pos) + (e - x(pos)) * (y(pos + 1) - y(pos)) / (x(pos + 1) - x(pos));
        }
        value_at(j) = value;
    }
}

}  // namespace

XsecSource xsec_source(const RunSettings& run, const SampleSetup& setup, int iel, int ig, int g,
                       std::span<const float> y) {
    const XsecTable& t = setup.xsec_table;
    XsecSource src;
    src.x = t.xnr.column(iel, ig);
    src.y = y;
    src.n = t.nxnr(iel, g);
    src.m = t.nxnr(iel, ig);
    src.step = setup.geometry_setup.scross(g);
    src.top = run.sizing.icross;
    src.ratio = setup.geometry_setup.is_rbs(ig) || setup.geometry_setup.is_erda(ig);
    return src;
}

void build_xsec_tables(const XsecSource& src, std::span<float> yint, std::span<int> index,
                       std::span<float> grid_value) {
    build_integral_and_index(src, [&](int i) -> float& { return yint[static_cast<std::size_t>(i)]; },
                             [&](int j) -> int& { return index[static_cast<std::size_t>(j)]; });
    resample_on_grid(src, [&](int j) -> float& { return grid_value[static_cast<std::size_t>(j)]; });
}

void build_xsec_tables_over_setup(const XsecSource& src, const XsecTable& setup_table, int iel, int g,
                                  std::span<float> yint, std::span<int> index, std::span<float> grid_value) {
    const std::span<const float> own_yint = setup_table.yintnr.column(iel, g);
    std::copy(own_yint.begin(), own_yint.end(), yint.begin());
    const std::span<const int> own_index = setup_table.indexnr.column(iel, g);
    std::copy(own_index.begin(), own_index.end(), index.begin());
    build_xsec_tables(src, yint, index, grid_value);
}

void MAKE_NONRUTCS(Vlkcom& v, int iel, int ig, int g) {
    XsecTable& t = v.xsec_table;
    const XsecSource src = xsec_source(v, v, iel, ig, g, t.ynr.column(iel, ig));
    build_integral_and_index(src, [&](int i) -> float& { return t.yintnr(i, iel, g); },
                             [&](int j) -> int& { return t.indexnr(j, iel, g); });
    resample_on_grid(src, [&](int j) -> float& { return t.nonrutcs(iel, j, g); });
    if (!v.ds_setup.ds_on(g)) return;
    for (int j = 0; j <= v.sizing.icross; ++j) t.nonrutcs_ds(iel, j, g) = t.nonrutcs(iel, j, g);
}

void MAKE_NONRUTCS(Vlkcom& v, int iel, int ig) { MAKE_NONRUTCS(v, iel, ig, ig); }

XsecTableView xsec_table_view(const RunSettings& run, const SampleSetup& setup, const DerivedTables& derived, int g,
                              int iel) {
    const XsecTable& t = setup.xsec_table;
    XsecTableView view;
    view.x = t.xnr.column(iel, g);
    if (reads_fitted_xsec(setup, derived, iel, g)) {
        // The fitted points' tables (physics/fitted_xsec.h).
        const DerivedTables& d = derived;
        view.y = d.fitted_ynr.column(g);
        view.yint = d.fitted_yintnr.column(g);
        view.index = d.fitted_indexnr.column(g);
    } else if (reads_recoil_xsec(setup, derived, iel, g)) {
        // The built-in recoil table at the model's angle (physics/builtin_xsec.h).
        view.y = derived.recoil_ynr.column(g);
        view.yint = derived.recoil_yintnr.column(g);
        view.index = derived.recoil_indexnr.column(g);
    } else if (reads_state_xsec(derived, iel, g)) {
        // The table made at the model's angle (physics/angle_xsec.h).
        view.y = derived.state_ynr.column(iel, g);
        view.yint = derived.state_yintnr.column(iel, g);
        view.index = derived.state_indexnr.column(iel, g);
    } else {
        view.y = t.ynr.column(iel, g);
        view.yint = t.yintnr.column(iel, g);
        view.index = t.indexnr.column(iel, g);
    }
    view.n = t.nxnr(iel, g);
    view.step = setup.geometry_setup.scross(g);
    view.top = run.sizing.icross;
    view.ratio = setup.geometry_setup.is_rbs(g) || setup.geometry_setup.is_erda(g);
    return view;
}

namespace {

// The interval of the table that holds energy e, searched upward from the one stored for
// the grid point at or below e (the nearest grid point may lie above e, and its interval
// with it, when table points are closer than half a grid step: the value would then be
// extrapolated from the wrong interval, even to negative cross sections); false when that
// grid point lies beyond the grid.
bool find_interval(const XsecTableView& t, float e, int& i) {
    const float q = e / t.step;
    if (!(q < static_cast<float>(t.top) + 1.0f)) return false;
    i = t.index[static_cast<std::size_t>(q)];
    while (i < t.n && e > t.x[static_cast<std::size_t>(i) + 1]) ++i;
    return true;
}

float at(std::span<const float> a, int i) { return a[static_cast<std::size_t>(i)]; }

// Slope of interval i (between points i and i+1, 1 <= i < n).
float slope(const XsecTableView& t, int i) {
    return (at(t.y, i + 1) - at(t.y, i)) / (at(t.x, i + 1) - at(t.x, i));
}

// Value of the table at e within interval i (0: below the first point).
float value_in(const XsecTableView& t, int i, float e) {
    if (i == 0) return below_first(t.ratio, at(t.x, 1), at(t.y, 1), e);
    return at(t.y, i) + (e - at(t.x, i)) * slope(t, i);
}

// Running integral of the table up to e within interval i (0: below the first point,
// n: above the last).
float integral_to(const XsecTableView& t, int i, float e) {
    if (i == 0) {
        if (t.ratio) return e * (1 + value_in(t, 0, e)) / 2;
        return e * at(t.y, 1);
    }
    const float d = e - at(t.x, i);
    if (i == t.n) return at(t.yint, i) + d * at(t.y, i);
    return at(t.yint, i) + d * (at(t.y, i) + d * slope(t, i) / 2);
}

}  // namespace

float interval_mean(const XsecTableView& t, float e1, float e2) {
    if (t.n < 1 || e1 < 0 || e2 < 0) return 0;
    if (e2 < e1) std::swap(e1, e2);
    int i1 = 0;
    if (!find_interval(t, e1, i1)) return 0;
    if (i1 == t.n) return at(t.y, t.n);
    int i2 = 0;
    if (!find_interval(t, e2, i2)) return 0;
    if (i1 == i2) return value_in(t, i1, (e1 + e2) / 2);
    return (integral_to(t, i2, e2) - integral_to(t, i1, e1)) / (e2 - e1);
}

float INTERPOLATE_CROSSSECTION(const RunSettings& run, const SampleSetup& setup, const DerivedTables& derived, int g,
                               int iel, float e1, float e2) {
    return interval_mean(xsec_table_view(run, setup, derived, g, iel), e1, e2);
}

void CALC_SCREENING(Vlkcom& v, int iel) { CALC_SCREENING(v, iel, v.iong); }

namespace {

// The screening factors of element iel of spectrum g on the grid points 1..icross into
// at(j), by the spectrum's screening code; x0 is the element's half-angle sine term
// (sith2_cm). An entry that no rule gives keeps its value.
template <class At>
void screening_factors(const RunSettings& run, const SampleSetup& setup, int iel, int g, float x0, At&& at) {
    const GeometrySetup& gs = setup.geometry_setup;
    const float z1 = static_cast<float>(gs.z1(g, 1));
    const float z2 = static_cast<float>(setup.sample_element.z2(iel));
    const float mass_ratio = gs.m1(g, 1) / setup.sample_element.m(iel);
    const float s = gs.scross(g);
    const Screening code = setup.ds_setup.screen_code(g);
    // Andersen: V1 in eV; L'Ecuyer: the coefficient of 1/Ec (keV).
    const float v1 = 48.73f * z1 * z2 * std::sqrt(std::cbrt(z1 * z1) + std::cbrt(z2 * z2));
    const float lecuyer = 0.049f * z1 * std::pow(z2, 4.0f / 3.0f);
    for (int j = 1; j <= run.sizing.icross; ++j) {
        const float ec = static_cast<float>(j) * s / (1 + mass_ratio);
        float& entry = at(j);
        float f;
        if (code == Screening::kAndersen && x0 != 0) {
            const float r = v1 / (1000 * ec);
            const float w = r / (2 * x0);
            const float num = 1 + r / 2;
            const float den = 1 + r + w * w;
            f = num * num / (den * den);
        } else if (code == Screening::kLEcuyer) {
            f = 1 - lecuyer / ec;
        } else {
            f = entry;
        }
        entry = std::max(0.0f, f);
    }
}

}  // namespace

void CALC_SCREENING(Vlkcom& v, int iel, int g) {
    FArray<float, 3>& screenin = v.xsec_table.screenin;
    screenin(iel, 0, g) = 1;
    screening_factors(v, v, iel, g, v.derived_tables.sith2_cm(g, iel),
                      [&](int j) -> float& { return screenin(iel, j, g); });
}

bool angle_dependent_screening(const SampleSetup& setup, int g) {
    const GeometrySetup& gs = setup.geometry_setup;
    return (gs.is_rbs(g) || gs.is_erda(g)) && setup.ds_setup.screen_code(g) == Screening::kAndersen;
}

void build_screening_tables(const RunSettings& run, const SampleSetup& setup, int g, DerivedTables& derived) {
    const bool on = angle_dependent_screening(setup, g);
    derived.screen_on(g) = on;
    if (!on) return;
    const FArray<float, 3>& screenin = setup.xsec_table.screenin;
    FArray<float, 3>& screen = derived.screen;
    for (int iel = 1; iel <= run.sizing.nels; ++iel) {
        // An element with a table reads no screening factor.
        if (setup.xsec_table.nonrut_on(iel, g)) continue;
        // The set-up's factors stand where the rule gives none (no centre-of-mass angle).
        screen(iel, 0, g) = 1;
        for (int j = 1; j <= run.sizing.icross; ++j) screen(iel, j, g) = screenin(iel, j, g);
        screening_factors(run, setup, iel, g, derived.sith2_cm(g, iel),
                          [&](int j) -> float& { return screen(iel, j, g); });
    }
}

}  // namespace vlk
