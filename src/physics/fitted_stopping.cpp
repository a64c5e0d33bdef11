/*
 * Turns the model's eight fitted stopping coefficients into stopping tables for each spectrum, and
 * rebuilds them only when a coefficient changes. derive_fitted_stopping compares the keys left by
 * the last build with the model and, on a difference, runs build_fitted_stopping, which renews the
 * leg flags, the table, the keys and the built mark together. stopping_power looks at the leg flag
 * before it reads the table, so an unflagged leg falls back to the set-up. Set-up and model are
 * only read here.
 */
#include "physics/fitted_stopping.h"


#include "physics/model_keys.h"
#include "physics/stopping_grid.h"
#include "physics/zbl_stopping.h"

namespace vlk {

namespace {

Zbl90Coefficients model_coefficients(const FittedModel& model) {
    Zbl90Coefficients a{};
    // The model counts coefficients from 1 and the array from 0: coefficient 8 lands in a[7].
    for (int k = 1; k <= 8; ++k) a[static_cast<std::size_t>(k - 1)] = model.fitted_tables.mcoeff_fit(k);
    return a;
}

// The grid of leg `leg` of spectrum g (the set-up's, as the objective reads it).
StoppingGrid fitted_grid(const SampleSetup& setup, int g, int leg) {
    const GeometrySetup& geo = setup.geometry_setup;
    // Only the second leg of an NRA spectrum has a first grid value of its own; the others take 0
    // there.
    if (leg == 2 && geo.is_nra(g)) return {geo.onnstop(g), geo.cnnstop(g)};
    return {0.0f, geo.xnnstop(g)};
}

// The table of the fitted entry on leg `leg` of spectrum g from the coefficients a.
void build_fitted_leg(const RunSettings& run, const SampleSetup& setup, int g, int leg, const Zbl90Coefficients& a,
                      DerivedTables& derived) {
    const StoppingSet& st = setup.stopping_set;
    const int el = setup.stopping_fit.stop_fit_index;
    const StoppingGrid grid = fitted_grid(setup, g, leg);
    const float scale = st.scalese(g, el, leg);
    const int last = run.sizing.innstop;
    for (int j = 0; j <= last; ++j) {
        const float s = fitted_electronic_stopping(setup, g, leg, el, grid.energy(j), a);
        // The scale acts on the electronic part alone; the nuclear part does not depend on the
        // coefficients and is added as the set-up holds it.
        derived.fitted_stopping(j, g, leg) = s * scale + st.nuclearstopping(g, j, leg);
    }
    // Has to follow the loop, which fills index 1. With innstop 0 there is no such entry and the
    // computed one stays.
    if (last >= 1) derived.fitted_stopping(0, g, leg) = derived.fitted_stopping(1, g, leg);
}

}  // namespace

bool fits_stopping(const SampleSetup& setup) {
    const StoppingFit& f = setup.stopping_fit;
    // The indices are tested too because the callers use them as array subscripts once this
    // returns true.
    return f.stop_fitted && f.stop_fit_index >= 1 && f.stop_fit_geo >= 1 && f.stop_fit_leg >= 1;
}

bool carries_fitted_stopping(const SampleSetup& setup, int g, int leg) {
    if (!fits_stopping(setup)) return false;
    const StoppingFit& f = setup.stopping_fit;
    const GeometrySetup& gs = setup.geometry_setup;
    const int fit_leg = f.stop_fit_leg, fit_geo = f.stop_fit_geo;
    // The particle is compared on the fitted leg even when the question is about the other leg, so
    // both answers rest on the same match.
    if (gs.z1(g, fit_leg) != gs.z1(fit_geo, fit_leg) || gs.m1(g, fit_leg) != gs.m1(fit_geo, fit_leg)) return false;
    return leg == fit_leg || gs.is_rbs(g);
}

float fitted_electronic_stopping(const SampleSetup& setup, int g, int leg, int iel, float e, const Zbl90Coefficients& a) {
    const GeometrySetup& gs = setup.geometry_setup;
    const SampleElement& el = setup.sample_element;
    const int z = gs.z1(g, leg);
    // Tested first, since charge 0 would otherwise fall through to the heavy-ion formula at the
    // end.
    if (z == 0) return 0.0f;
    // The proton formula takes energy per unit of mass: 2000 keV at mass 2 is evaluated at 1000.
    // The other two get the full energy and the mass.
    if (z == 1) return zbl90_proton(e / gs.m1(g, leg), a, el.z2(iel));
    if (z == 2) return zbl90_helium(e, gs.m1(g, leg), a, el.z2(iel));
    return zbl90_heavy(e, z, gs.m1(g, leg), a, el.z2(iel), el.vfermi(iel), gs.ambda(g, leg));
}

void build_fitted_stopping(const RunSettings& run, const SampleSetup& setup, const FittedModel& model, int g,
                           DerivedTables& derived) {
    const bool fitted = fits_stopping(setup);
    // Set for both legs even without a fit, so that flags left by an earlier build are cleared.
    for (int leg = 1; leg <= 2; ++leg) derived.fitted_stopping_on(g, leg) = carries_fitted_stopping(setup, g, leg);
    if (fitted) {
        const int leg = setup.stopping_fit.stop_fit_leg;
        if (derived.fitted_stopping_on(g, leg)) {
            build_fitted_leg(run, setup, g, leg, model_coefficients(model), derived);
            // In backscattering the other leg carries the same particle: the same table.
            const int other = 3 - leg;
            if (derived.fitted_stopping_on(g, other)) {
                // The copy brings the fitted leg's scale and nuclear part along; those of the
                // other leg are not read.
                for (int j = 0; j <= run.sizing.innstop; ++j)
                    derived.fitted_stopping(j, g, other) = derived.fitted_stopping(j, g, leg);
            }
        }
    }
    // Stored even when no leg of g carries the coefficients; otherwise the next check would find a
    // difference and build again.
    for (int k = 1; k <= 8; ++k) derived.stopping_key(k, g) = fitted ? key_bits(model.fitted_tables.mcoeff_fit(k)) : 0u;
    derived.stopping_built(g) = true;
}

bool fitted_stopping_current(const SampleSetup& setup, const FittedModel& model, int g,
                             const DerivedTables& derived) {
    if (!fits_stopping(setup)) return true;
    // Comes before the key comparison, because keys mean nothing until a build has stored them.
    if (!derived.stopping_built(g)) return false;
    for (int k = 1; k <= 8; ++k)
        if (derived.stopping_key(k, g) != key_bits(model.fitted_tables.mcoeff_fit(k))) return false;
    return true;
}

bool derive_fitted_stopping(const RunSettings& run, const SampleSetup& setup, const FittedModel& model, int g,
                            DerivedTables& derived) {
    if (fitted_stopping_current(setup, model, g, derived)) return false;
    build_fitted_stopping(run, setup, model, g, derived);
    return true;
}

void derive_fitsc_stopping(const SampleSetup& setup, const FittedModel& model, DerivedTables& derived) {
    const StoppingFit& f = setup.stopping_fit;
    if (!fits_stopping(setup)) return;
    // Holds the bare electronic stopping, without the scale and nuclear part of the tables. No
    // keys are kept, so each call computes all points again.
    const Zbl90Coefficients a = model_coefficients(model);
    // The measured curve belongs to the beam of spectrum 1.
    for (int i = 1; i <= f.fitsc_npts; ++i) {
        const float e = f.e_fitsc(i);
        derived.fitsc_stopping(i) = e == 0 ? 0.0f : fitted_electronic_stopping(setup, 1, 1, f.stop_fit_index, e, a);
    }
}

float stopping_coefficient(const Vlkcom& v, int g, int leg, int el, int k) {
    // Asks the set-up rather than the derived flags, so the answer does not depend on a build
    // having run.
    if (el == v.stopping_fit.stop_fit_index && carries_fitted_stopping(v, g, leg)) return v.fitted_tables.mcoeff_fit(k);
    return v.stopping_set.mcoeff(g, leg, el, k);
}

}  // namespace vlk
