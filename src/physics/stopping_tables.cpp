#include "physics/stopping_tables.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "toolbox/format.h"
#include "toolbox/numerics.h"
#include "input/stopping_options.h"
#include "elements/element_names.h"
#include "elements/installation.h"
#include "physics/foils.h"
#include "physics/mstar.h"
#include "physics/nuclear_stopping.h"
#include "physics/stopping_generator.h"
#include "physics/stopping_grid.h"
#include "physics/stopping_pairs.h"
#include "physics/zbl_stopping.h"
#include "platform/run_stop.h"

namespace vlk {

namespace {

constexpr int kMstarOpenError = 11;

struct Ion {
    int z1;
    float m1;
};

Ion leg_ion(const Vlkcom& v, int leg) { return {v.geometry_setup.z1(v.iong, leg), v.geometry_setup.m1(v.iong, leg)}; }

// The 1990 electronic stopping of the ion in the entry `el` (element or molecule) by its Z1.
float zbl90_electronic(const Vlkcom& v, Ion ion, const Zbl90Coefficients& a, int el, int leg, float e) {
    const int z2 = v.sample_element.z2(el);
    if (ion.z1 <= 0) return 0.0f;
    if (ion.z1 == 1) return zbl90_proton(e / ion.m1, a, z2);
    if (ion.z1 == 2) return zbl90_helium(e, ion.m1, a, z2);
    return zbl90_heavy(e, ion.z1, ion.m1, a, z2, v.sample_element.vfermi(el), v.geometry_setup.ambda(v.iong, leg));
}

void zbl1990_table(Vlkcom& v, int i, int leg, const StoppingGrid& grid, float scale) {
    const Ion ion = leg_ion(v, leg);
    const Zbl90Coefficients a = zbl90_coefficients(v, i, leg);
    for (int k = 0; k <= v.sizing.innstop; ++k)
        v.stopping_set.nnstop(i, k, v.iong, leg) = scale * zbl90_electronic(v, ion, a, i, leg, grid.energy(k));
}

void zbl2000_table(Vlkcom& v, int i, int leg, const StoppingGrid& grid, float scale) {
    const Ion ion = leg_ion(v, leg);
    const int z2 = v.sample_element.z2(i);
    require_zbl2000_table(v);
    const FArray<float, 2>& stopc = v.installation.stopc;
    for (int k = 0; k <= v.sizing.innstop; ++k)
        v.stopping_set.nnstop(i, k, v.iong, leg) = scale * zbl00_electronic(grid.energy(k), ion.z1, ion.m1, z2, stopc);
}

// The grid energies of one element and leg at which MSTAR had no stopping and ZBL 2000 stood
// in, as runs of consecutive grid points (keV). Kept while the tables are built and said
// once per element after both legs, never point by point.
struct MstarFallback {
    int element = 0;
    std::string ion;
    std::vector<std::pair<float, float>> runs;
};
using MstarFallbacks = std::vector<MstarFallback>;

void mstar_table(Vlkcom& v, int i, int leg, const StoppingGrid& grid, float scale, MstarFallbacks& fallbacks) {
    const Ion ion = leg_ion(v, leg);
    const SampleElement& el = v.sample_element;
    const int z2 = el.z2(i);
    const double nucleons = static_cast<double>(static_cast<int>(ion.m1 + 0.5f));
    FArray<float, 4>& nnstop = v.stopping_set.nnstop;
    nnstop(i, 0, v.iong, leg) = 0.0f;
    std::string name;
    MstarFallback failed{i, v.geometry_setup.ion_name(v.iong, leg), {}};
    bool previous_failed = false;
    for (int k = 1; k <= v.sizing.innstop; ++k) {
        const float e = grid.energy(k);
        char mode = 'b';
        double s = 0.0;
        int ierr = 0;
        MSTAR1(v, z2, mode, ion.z1, (static_cast<double>(e) / 1000.0) / nucleons, name, s, ierr);
        if (ierr == kMstarOpenError) {
            fatal_missing_install_file(v, " Can't open the MSTAR database " + install_file(v, "msdbs1.d").string() +
                                              ". Is it in the right directory? Is the path OK?");
        }
        if (ierr == 0) {
            nnstop(i, k, v.iong, leg) = scale * static_cast<float>(s) * el.rho(i) / el.atrho(i) * 100.0f;
        } else {
            if (previous_failed) {
                failed.runs.back().second = e;
            } else {
                failed.runs.emplace_back(e, e);
            }
            v.stopping_set.stop_model(v.iong, leg, i) = StoppingModel::kZbl2000;
            require_zbl2000_table(v);
            nnstop(i, k, v.iong, leg) = scale * zbl00_electronic(e, ion.z1, ion.m1, z2, v.installation.stopc);
        }
        previous_failed = ierr != 0;
    }
    if (!failed.runs.empty()) fallbacks.push_back(std::move(failed));
}

std::string element_label(const Vlkcom& v, int i) {
    const std::string name = fmt::trim(v.sample_element.el_name(i));
    if (!name.empty()) return name;
    const int z = v.sample_element.z2(i);
    return z >= 1 && z <= kElementCount ? element_entry(z).symbol : "Z=" + std::to_string(z);
}

std::string keV(float e) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(e));
    return text;
}

// One message per ion and element of the spectrum: the two legs of a backscattering spectrum
// carry the same ion, and their energy runs are joined.
void report_mstar_fallbacks(Vlkcom& v, MstarFallbacks& fallbacks) {
    for (std::size_t a = 0; a < fallbacks.size(); ++a) {
        MstarFallback& f = fallbacks[a];
        if (f.runs.empty()) continue;
        for (std::size_t b = a + 1; b < fallbacks.size(); ++b) {
            MstarFallback& other = fallbacks[b];
            if (other.element != f.element || other.ion != f.ion) continue;
            f.runs.insert(f.runs.end(), other.runs.begin(), other.runs.end());
            other.runs.clear();
        }
        std::sort(f.runs.begin(), f.runs.end());
        std::vector<std::pair<float, float>> joined;
        for (const auto& run : f.runs) {
            if (!joined.empty() && run.first <= joined.back().second) {
                joined.back().second = std::max(joined.back().second, run.second);
            } else {
                joined.push_back(run);
            }
        }
        std::string ranges;
        for (std::size_t r = 0; r < joined.size(); ++r) {
            if (r > 0) ranges += " and";
            ranges += " from " + keV(joined[r].first) + " to " + keV(joined[r].second) + " keV";
        }
        std::string spectrum = " in spectrum " + std::to_string(v.iong);
        const FArray<std::string, 2>& geo = v.batch_entry.geo_file;
        if (geo.allocated() && v.isample >= 1 && v.isample <= geo.ubound(1) && v.iong <= geo.ubound(2))
            spectrum += " (" + fmt::trim(geo(v.isample, v.iong)) + ")";
        v.platform->message("MSTAR stopping failed for " + fmt::trim(f.ion) + " in " + element_label(v, f.element) +
                            ranges + spectrum + ". Used ZBL00.");
    }
    fallbacks.clear();
}

// A user's (E,[S]) table interpolated onto the grid (first and last values beyond its ends).
void user_table(Vlkcom& v, int entry, const std::string& file, int leg, const StoppingGrid& grid, float scale) {
    StoppingSet& st = v.stopping_set;
    const int n = read_number_pairs(file, st.aux1_nnstop, st.aux2_nnstop);
    if (n == 0) fatal(" The stopping file " + fmt::trim(file) + " holds no pair of numbers. Please correct this");
    const std::span<const float> x(st.aux1_nnstop.data(), static_cast<std::size_t>(n));
    const std::span<const float> y(st.aux2_nnstop.data(), static_cast<std::size_t>(n));
    int pos = 1, flag = 0;
    for (int k = 0; k <= v.sizing.innstop; ++k)
        st.nnstop(entry, k, v.iong, leg) = scale * INTERP_XINCREASE_BOTTOMUP(x, y, grid.energy(k), pos, n, flag);
}

void electronic_table(Vlkcom& v, int i, int leg, const StoppingGrid& grid, MstarFallbacks& fallbacks) {
    const float scale = v.stopping_set.scalese(v.iong, i, leg);
    using enum StoppingModel;
    switch (v.stopping_set.stop_model(v.iong, leg, i)) {
        case kZbl1990: zbl1990_table(v, i, leg, grid, scale); break;
        case kZbl2000: zbl2000_table(v, i, leg, grid, scale); break;
        case kMstar: mstar_table(v, i, leg, grid, scale, fallbacks); break;
        case kGenerator: srim_stopping_table(v, i, leg); break;
        case kUserTable: user_table(v, i, v.stopping_set.stop_file(v.iong, leg, i), leg, grid, scale); break;
        default: break;
    }
}

void add_nuclear_stopping(Vlkcom& v, int i, int leg, const StoppingGrid& grid) {
    const Ion ion = leg_ion(v, leg);
    const int z2 = v.sample_element.z2(i);
    const float m2 = v.sample_element.m(i);
    const float scale = v.stopping_set.scalese(v.iong, i, leg);
    const bool fitted = v.stopping_fit.stop_fitted && v.stopping_fit.stop_fit_index == i;
    StoppingSet& st = v.stopping_set;
    for (int k = 0; k <= v.sizing.innstop; ++k) {
        const float sn = scale * zbl_nuclear(grid.energy(k), ion.z1, ion.m1, z2, m2);
        st.nnstop(i, k, v.iong, leg) += sn;
        if (fitted) st.nuclearstopping(v.iong, k, leg) = sn;
    }
}

// Nuclear stopping of the ion in molecule j by Bragg's rule over its elements.
float molecule_nuclear(const Vlkcom& v, Ion ion, int j, float e) {
    const SampleSubmolecule& sub = v.sample_submolecule;
    const SampleElement& el = v.sample_element;
    float sn = 0.0f;
    for (int m = 1; m <= v.sample_molecule.nsubmol(j); ++m) {
        for (int k = 1; k <= sub.nelsubmol(j, m); ++k) {
            const int e_index = sub.molcomp_el(j, m, k);
            sn += sub.molcomp(j, m, k) * sub.molsubcomp(j, m) * zbl_nuclear(e, ion.z1, ion.m1, el.z2(e_index), el.m(e_index));
        }
    }
    return sn;
}

void molecule_table(Vlkcom& v, int j, int leg, const StoppingGrid& grid) {
    const int entry = v.sizing.nelstot_final + j;
    StoppingSet& st = v.stopping_set;
    const std::string& file = st.stop_file(v.iong, leg, entry);
    if (!CHECK_A1A8_SE(v, file)) {
        user_table(v, entry, file, leg, grid, 1.0f);
        return;
    }
    const Ion ion = leg_ion(v, leg);
    const Zbl90Coefficients a = zbl90_coefficients(v, entry, leg);
    const float scale = st.scalese(v.iong, entry, leg);
    const bool fitted = v.stopping_fit.stop_fitted && v.stopping_fit.stop_fit_index == entry;
    for (int k = 0; k <= v.sizing.innstop; ++k) {
        const float e = grid.energy(k);
        const float se = zbl90_electronic(v, ion, a, entry, leg, e);
        const float sn = molecule_nuclear(v, ion, j, e);
        st.nnstop(entry, k, v.iong, leg) = scale * (se + sn);
        if (fitted) st.nuclearstopping(v.iong, k, leg) = scale * sn;
    }
}

// The sub-folder "se" of the installation folder, for the cached tables of the stopping module.
void make_cache_folder(const Vlkcom& v) {
    const std::string install = fmt::trim(fmt::adjustl_trim(v.installation.install_path));
    std::error_code ec;
    std::filesystem::create_directory(install.empty() ? std::filesystem::path("se") : std::filesystem::path(install) / "se", ec);
}

// The tables of one leg; the points where MSTAR had no value go to `fallbacks`.
void leg_stoppings(Vlkcom& v, int leg, MstarFallbacks& fallbacks) {
    const int g = v.iong;
    const int nelstot = v.sizing.nelstot;
    const int last = v.sizing.innstop;
    StoppingSet& st = v.stopping_set;
    const StoppingGrid grid = stopping_grid(v, g, leg);
    using enum StoppingModel;

    bool generator = false;
    for (int i = 1; i <= nelstot; ++i) generator = generator || st.stop_model(g, leg, i) == kGenerator;
    if (generator) make_cache_folder(v);

    for (int i = 1; i <= nelstot; ++i) electronic_table(v, i, leg, grid, fallbacks);

    if (v.geometry_setup.charge_state_from_file(g, leg)) {
        for (int i = 1; i <= nelstot; ++i) {
            const StoppingModel model = st.stop_model(g, leg, i);
            if (model == kZbl1990 || model == kZbl2000 || model == kGenerator) EFFECTIVE_CHARGE_CORR(v, i, leg);
        }
    }

    for (int i = 1; i <= nelstot; ++i) {
        if (st.stop_model(g, leg, i) != kUserTable) add_nuclear_stopping(v, i, leg, grid);
    }

    if (v.geometry_setup.stop_fit_on(g) && v.sizing.nmols > 0) {
        for (int j = 1; j <= v.sizing.nmols; ++j) {
            if (st.mol_own_stop(g, leg, j)) molecule_table(v, j, leg, grid);
        }
    }

    const int entries = static_cast<int>(st.nnstop.ubound(1));
    for (int e = 1; e <= entries; ++e) st.nnstop(e, 0, g, leg) = st.nnstop(e, 1, g, leg);

    // In backscattering the detected particle is the beam ion: both legs share the nuclear
    // part. Otherwise each leg keeps its own particle's, for the rebuild of a fitted leg.
    if (v.stopping_fit.stop_fitted && v.geometry_setup.is_rbs(g)) {
        for (int k = 0; k <= last; ++k) st.nuclearstopping(g, k, 2) = st.nuclearstopping(g, k, 1);
    }
}

}  // namespace

void ALLSTOPPINGS(Vlkcom& v, int leg) {
    MstarFallbacks fallbacks;
    leg_stoppings(v, leg, fallbacks);
    report_mstar_fallbacks(v, fallbacks);
}

namespace {

// Helium reference stopping of the structure elements at `energy` on `leg`, and the sum of the
// spectrum's own table values picked by `index_of(i)`; the leg's ion is helium-4 meanwhile.
struct ReferenceSums {
    float helium = 0;
    float table = 0;
};

// The nearest table point to position x, kept within 0..last before the conversion (a
// fitted beam energy far beyond the tables gives the last point).
int nearest_point(float x, int last) { return int_part_within(x + 0.5f, 0, last); }

// The exit energy of the detected particle of a reaction spectrum of coefficients a (anra),
// b and c at beam energy e0.
float reaction_exit_energy(float a, float b, float c, float e0) {
    const float root = a * std::sqrt(e0 / 1000.0f) + std::sqrt(a * a * e0 / 1000.0f + b + c * e0 / 1000.0f);
    return 1000.0f * root * root;
}

// The leg-2 table value of element i that the reference of the way out takes, with the
// kinematic factors of `derived`.
float way_out_value(const RunSettings& run, const SampleSetup& setup, const DerivedTables& derived, int g, int i,
                    float e0, float e_out) {
    const GeometrySetup& geo = setup.geometry_setup;
    const int last = run.sizing.innstop;
    const FArray<float, 4>& nnstop = setup.stopping_set.nnstop;
    const float step = geo.xnnstop(g);
    if (geo.is_rbs(g)) {
        return nnstop(i, nearest_point(e0 * derived.recoi(i, g) / step, last), g, 2);
    }
    if (geo.is_erda(g)) {
        const float k = derived.recoi(geo.recoil_el(g), g);
        return nnstop(i, nearest_point(k * e0 / step, last), g, 2);
    }
    if (geo.is_nra(g)) return nnstop(i, stopping_grid(geo, g, 2).index(e_out, last), g, 2);
    if (geo.is_pixe(g) || geo.is_nrp(g)) return 0.0f;
    fatal("istop error");
}

// The beam's table value of element i that the reference of the way in takes.
float way_in_value(const RunSettings& run, const SampleSetup& setup, int g, int i, float e0) {
    const int last = run.sizing.innstop;
    return setup.stopping_set.nnstop(i, nearest_point(e0 / setup.geometry_setup.xnnstop(g), last), g, 1);
}

// The depth step of the slabs and the energy steps of the double-scattering paths of
// spectrum g from the references: the helium stopping sums (helium_in, helium_out) and the
// table sums of the beam at e0 (table_in) and of the detected particle leaving the surface
// (table_out, e_out for a reaction spectrum), f the cosine of two thirds of the incidence
// angle. stepped is false for a PIXE spectrum, whose steps stand as they are.
struct StepReferences {
    float helium_in = 0, helium_out = 0, table_in = 0, table_out = 0;
    float e0 = 0, e_out = 0, f = 0;
};

SlabSteps slab_steps(const RunSettings& run, const SampleSetup& setup, int g, const StepReferences& r,
                     SlabSteps steps, float& stop_factor) {
    const GeometrySetup& geo = setup.geometry_setup;
    const float xdminx = run.run_options.xdminx;
    const bool ds = setup.ds_setup.ds_on(g);
    const bool nra = geo.is_nra(g) && !geo.is_rbs(g) && !geo.is_erda(g);
    bool stepped = true;
    if (geo.is_rbs(g) || geo.is_erda(g)) {
        stop_factor = r.f * ((r.helium_in + r.helium_out) / 1500.0f) / ((r.table_in + r.table_out) / r.e0);
    } else if (geo.is_nra(g)) {
        stop_factor = r.f * ((r.helium_in + r.helium_out) / 1500.0f) / (r.table_in / r.e0 + r.table_out / r.e_out);
    } else if (geo.is_nrp(g)) {
        stop_factor = r.f * (r.helium_in / 1500.0f) / (r.table_in / geo.emaxnrp(g));
    } else {
        stepped = false;  // PIXE: the previous factor and step stand
    }
    if (stepped) {
        steps.sublayer = stop_factor * xdminx;
        if (ds) {
            steps.energy[0] = r.f * xdminx * (r.helium_in / 1500.0f) / (r.table_in / r.e0);
            const float out_loss = nra ? r.table_out / r.e_out : r.table_out / r.e0;
            steps.energy[1] = r.f * xdminx * (r.helium_out / 1500.0f) / out_loss;
        }
    }
    float t = steps.sublayer;
    if (geo.is_rbs(g) && geo.z1(g, 1) == 1) t *= 0.5f;
    if (geo.auto_sublayers(g)) t *= 0.5f;
    steps.sublayer = std::clamp(t, xdminx / 20.0f, 20.0f * xdminx);
    if (ds) {
        for (float& e : steps.energy) e = std::clamp(e, xdminx / 10.0f, 10.0f * xdminx);
    }
    return steps;
}

ReferenceSums reference_sums(Vlkcom& v, int leg, float e0, float e_out) {
    GeometrySetup& geo = v.geometry_setup;
    const int g = v.iong;
    const Ion saved = leg_ion(v, leg);
    geo.z1(g, leg) = 2;
    geo.m1(g, leg) = 4.0f;
    ReferenceSums sums;
    const float reference_energy = leg == 1 ? 1500.0f : 750.0f;
    try {
        for (int i = 1; i <= v.sizing.nels; ++i) {
            if (v.sample_element.z2(i) != 0) {
                float h = 0;
                NHESTOP(v, h, i, reference_energy, leg);
                sums.helium += h;
            }
            if (leg == 1) {
                sums.table += way_in_value(v, v, g, i, e0);
            } else {
                sums.table += way_out_value(v, v, v.derived_tables, g, i, e0, e_out);
            }
        }
    } catch (...) {
        geo.z1(g, leg) = saved.z1;
        geo.m1(g, leg) = saved.m1;
        throw;
    }
    geo.z1(g, leg) = saved.z1;
    geo.m1(g, leg) = saved.m1;
    return sums;
}

}  // namespace

void ISTOP(Vlkcom& v) {
    MstarFallbacks fallbacks;
    leg_stoppings(v, 1, fallbacks);
    leg_stoppings(v, 2, fallbacks);
    report_mstar_fallbacks(v, fallbacks);

    const int g = v.iong;
    GeometrySetup& geo = v.geometry_setup;
    RunOptions& ro = v.run_options;
    const float e0 = v.geo_params.exp_par(exp_slot::kBeamEnergy, g);
    const bool nra = geo.is_nra(g) && !geo.is_rbs(g) && !geo.is_erda(g);
    const float e_out = nra ? reaction_exit_energy(geo.anra(g), geo.bnra(g), geo.cnra(g), e0) : 0.0f;
    const ReferenceSums in = reference_sums(v, 1, e0, e_out);
    const ReferenceSums out = reference_sums(v, 2, e0, e_out);

    StepReferences r;
    r.helium_in = in.helium;
    r.helium_out = out.helium;
    r.table_in = in.table;
    r.table_out = out.table;
    r.e0 = e0;
    r.e_out = e_out;
    r.f = std::cos(2.0f / 3.0f * v.geo_params.exp_par(exp_slot::kIncidenceAngle, g));
    SlabSteps steps;
    steps.sublayer = geo.sublayer_step(g);
    steps.energy[0] = geo.beam_energy_range(g, 1);
    steps.energy[1] = geo.beam_energy_range(g, 2);
    steps = slab_steps(v, v, g, r, steps, geo.stop_factor(g));
    geo.sublayer_step(g) = steps.sublayer;
    geo.beam_energy_range(g, 1) = steps.energy[0];
    geo.beam_energy_range(g, 2) = steps.energy[1];
    geo.stop_helium(g, 1) = in.helium;
    geo.stop_helium(g, 2) = out.helium;

    v.sample.min_layer_thick = std::max(v.sample.min_layer_thick, 3.01f * geo.sublayer_step(g));
    ro.maxthick = std::max(ro.maxthick, ro.maxthick_copy * ((in.helium + out.helium) / 1500.0f) / ((in.table + out.table) / e0) * r.f);
}

SlabSteps state_slab_steps(const RunSettings& run, const SampleSetup& setup, const DerivedTables& derived,
                           const FittedModel& model, int g) {
    const GeometrySetup& geo = setup.geometry_setup;
    SlabSteps steps;
    steps.sublayer = geo.sublayer_step(g);
    steps.energy[0] = geo.beam_energy_range(g, 1);
    steps.energy[1] = geo.beam_energy_range(g, 2);
    // The set-up's steps where it kept no references, and for what follows neither the angles
    // nor the beam energy alone: resonance scans, PIXE.
    const bool follows = geo.is_rbs(g) || geo.is_erda(g) || (geo.is_nra(g) && !geo.is_nrp(g));
    if (!follows || !(geo.stop_helium(g, 1) > 0.0f)) return steps;
    const FArray<float, 2>& p = model.geo_params.exp_par;
    // Behind a beam foil ISTOP's references took the energy in front of it.
    const float e0 = beam_energy_in_front_of_foil(setup, model, g);
    const bool nra = geo.is_nra(g) && !geo.is_rbs(g) && !geo.is_erda(g);
    StepReferences r;
    r.helium_in = geo.stop_helium(g, 1);
    r.helium_out = geo.stop_helium(g, 2);
    r.e0 = e0;
    r.e_out = nra ? reaction_exit_energy(derived.anra_model(g), geo.bnra(g), geo.cnra(g), e0) : 0.0f;
    for (int i = 1; i <= run.sizing.nels; ++i) {
        r.table_in += way_in_value(run, setup, g, i, e0);
        r.table_out += way_out_value(run, setup, derived, g, i, e0, r.e_out);
    }
    r.f = std::cos(2.0f / 3.0f * p(exp_slot::kIncidenceAngle, g));
    float stop_factor = 0.0f;
    return slab_steps(run, setup, g, r, steps, stop_factor);
}

}  // namespace vlk
