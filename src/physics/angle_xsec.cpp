/*
 * Recomputes, for one spectrum, the cross-section tables that depend on the scattering angle,
 * using the model's angle instead of the one the set-up read. For each element concerned, the
 * values are first written into the derived tables, and the working tables are then built over
 * them. The set-up itself is only read, and the kinematic entries in the derived tables must
 * already match the model.
 */
#include "physics/angle_xsec.h"

#include <cmath>
#include <span>

#include "physics/builtin_xsec.h"
#include "physics/sigmacalc.h"
#include "physics/xsec_conversions.h"
#include "physics/xsec_tables.h"

namespace vlk {

namespace {

// Point i of a file's table converted at the angle of `derived` from its value as read:
// the same conversions, in the same order, as READ_SIGMA_DATA makes at the angle read.
float converted_point(const SampleSetup& setup, const DerivedTables& derived, int iel, int g, int i,
                      float divisor) {
    const XsecTable& t = setup.xsec_table;
    const float e = t.xnr(i, iel, g);
    // Starts from the value as read, because ynr already carries the conversion at the set-up's
    // angle and would be converted twice.
    float y = t.ynr_read(i, iel, g);
    if (!t.nonrut_form(iel, g, 2)) y *= cm2lab_factor(setup, derived, iel, g, derived.anra_model(g), e);
    if (converts_mb_to_ratio(setup, iel, g)) y = mb_to_ratio(y, e, divisor);
    return y;
}

// The values of element iel's table of spectrum g at the angle of `derived`, points 1..n,
// into y (the other points as the set-up holds them).
void values_at_angle(const SampleSetup& setup, const FittedModel& model, const DerivedTables& derived, int iel,
                     int g, std::span<float> y) {
    const XsecTable& t = setup.xsec_table;
    const int n = t.nxnr(iel, g);
    const std::span<const float> own = t.ynr.column(iel, g);
    // Copies the full column, since y is indexed by point number and just 1..n are replaced below.
    for (std::size_t p = 0; p < y.size(); ++p) y[p] = own[p];
    const SigmacalcTable& sc = setup.sigmacalc_table;
    // The three sources exclude each other: SigmaCalc comes first, then the built-in reaction,
    // then a file's table.
    if (sc.sigmacalc(iel, g, 1)) {
        const auto na = static_cast<std::size_t>(sc.sigmacalc_nangles(iel, g, 1));
        const std::span<const float> angles = sc.xa_sc.column(iel, g, 1).first(na);
        const float theta = sigmacalc_angle(sc, iel, g, model.geo_params.exp_par(exp_slot::kScatteringAngle, g));
        for (int i = 1; i <= n; ++i)
            y[static_cast<std::size_t>(i)] = sigmacalc_ratio_at_angle(angles, sc.y_sc.column(i, iel, g, 1).first(na), theta);
        return;
    }
    const int kind = t.builtin_reaction_kind(g);
    // The built-in values belong to the spectrum's reaction element; other elements use their
    // file's table.
    if (kind > 0 && iel == setup.geometry_setup.nr_el(g)) {
        const GeometrySetup& gs = setup.geometry_setup;
        const D3HeAngular a = d3he_angular(kind, derived.coth(g));
        for (int i = 1; i <= n; ++i) {
            const float e = t.xnr(i, iel, g);
            y[static_cast<std::size_t>(i)] =
                d3he_cm_value(a, e) * reaction_cm2lab_factor(gs, g, derived.anra_model(g), derived.sithsq(g), e);
        }
        return;
    }
    const float divisor = mb_to_ratio_divisor(derived, iel, g);
    for (int i = 1; i <= n; ++i) y[static_cast<std::size_t>(i)] = converted_point(setup, derived, iel, g, i, divisor);
}

}  // namespace

void build_state_xsec_tables(const RunSettings& run, const SampleSetup& setup, const FittedModel& model, int g,
                             DerivedTables& derived) {
    const XsecTable& t = setup.xsec_table;
    for (int iel = 1; iel <= run.sizing.nels; ++iel) {
        const bool on = t.nonrut_on(iel, g) && t.angle_converted(iel, g);
        // Stored even when false, so that a flag from an earlier state cannot keep an old table in
        // use.
        derived.state_xsec_on(iel, g) = on;
        if (!on) continue;
        const std::span<float> y = derived.state_ynr.column(iel, g);
        // The values must be in place before xsec_source and the builder run, as both work from
        // this column.
        values_at_angle(setup, model, derived, iel, g, y);
        const XsecSource src = xsec_source(run, setup, iel, g, g, y);
        build_xsec_tables_over_setup(src, t, iel, g, derived.state_yintnr.column(iel, g),
                                     derived.state_indexnr.column(iel, g), derived.state_nonrutcs.column(iel, g));
    }
}

}  // namespace vlk
