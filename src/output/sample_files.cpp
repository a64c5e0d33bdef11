/*
 * Turns the state held in Vlkcom into the text of the per-sample files: depth tables, the profile,
 * the fit of a spectrum and its partial spectra. Each file is built as ResultLines; the depth
 * tables are also written to disk here, while the other builders hand their lines back to the
 * caller. The nm thicknesses come from layer_thickness_nm and must reach write_depth_profiles
 * before any depth table is built. Layers, elements, molecules and channels count from 1, but the
 * local composition vectors start at 0, hence the k - 1 in their indexing.
 */
#include "output/sample_files.h"

#include "elements/molecule_density.h"
#include "toolbox/format.h"

namespace vlk {

namespace {

constexpr int kValuesPerLine = 92;

std::string e12_6(float x) { return fmt::E(x, 12, 6); }
std::string e10_4(float x) { return fmt::E(x, 10, 4); }
std::string e11_5(float x) { return fmt::E(x, 11, 5); }

// Looking at the first submolecule alone is enough: the second test is reached only when the
// molecule has no more than one.
bool has_compound(const Vlkcom& v) {
    for (int i = 1; i <= v.sizing.nmols; ++i) {
        if (v.sample_molecule.nsubmol(i) > 1 || v.sample_submolecule.nelsubmol(i, 1) > 1) return true;
    }
    return false;
}

// Mass of the layer's mean composition per 1e15 at/cm2, in ug/cm2.
float ug_per_unit(const Vlkcom& v, int l) {
    // The factor 1e21 is 1e15 atoms times 1e6 ug per g. For a pure element of mass 28 the result
    // is 28e21 / 6.022e23, about 0.0465 ug/cm2 for each 1e15 at/cm2.
    const float avogadro = 6.0221417e23f;
    float s = 0;
    const std::vector<float> amnt = layer_element_fractions(v, l);
    for (int k = 1; k <= v.sizing.nels; ++k) {
        s += 1e21f * amnt[static_cast<std::size_t>(k - 1)] * v.sample_element.m(k) / avogadro;
    }
    return s;
}

// Running totals from the surface down: t in 1e15 at/cm2, n in nm, u in ug/cm2. They start at zero
// and grow only in band, so bands must be added from the top layer downwards.
struct DepthTable {
    const Vlkcom& v;
    bool by_element;
    ResultLines out;
    float t = 0, n = 0, u = 0;

    // The depth is a parameter because a top row prints it slightly shifted, while n and u are
    // printed as they stand.
    void row(float depth, const std::vector<float>& comp, float dens) {
        std::vector<float> rest = comp;
        rest.push_back(n);
        rest.push_back(dens);
        rest.push_back(u);
        append_wrapped(out, fmt::E(depth, 12, 6), rest, kValuesPerLine, e10_4);
    }
    // A top row at the depth reached, then a bottom row dt further down.
    void band(const std::vector<float>& comp, float dens, float dt, float dn, float du) {
        // The small shift keeps a top row deeper than the bottom row before it, so a change of
        // composition shows as a step. Layers of 500 and 200 give rows at 1e-6, 500, 500.005 and
        // 700. Zero cannot be shifted by a factor, hence the fixed 1e-6. The shift never enters
        // the totals.
        row(t == 0 ? 1e-6f : t * 1.00001f, comp, dens);
        t += dt;
        n += dn;
        u += du;
        row(t, comp, dens);
    }
};

// Gives percentages in the column order of the table: one value per element or one per molecule,
// so a fraction of 0.25 becomes 25.
std::vector<float> layer_composition(const Vlkcom& v, bool by_element, int l) {
    std::vector<float> c;
    if (by_element) {
        const std::vector<float> amnt = layer_element_fractions(v, l);
        for (int k = 1; k <= v.sizing.nels; ++k) c.push_back(100 * amnt[static_cast<std::size_t>(k - 1)]);
    } else {
        for (int i = 1; i <= v.sizing.nmols; ++i) c.push_back(100 * v.sample_layer.atconc(i, l));
    }
    return c;
}

// Composition in percent of one slab of a layer that holds the formula molecule. By molecule, f
// gathers the slab concentrations of the formula's elements and becomes its share; the others keep
// their layer concentrations scaled by 1 - f. With f = 0.4, a molecule at 0.5 in the layer shows
// 30. That branch needs formula_mol above zero, which depth_table checks first.
std::vector<float> slab_composition(const Vlkcom& v, bool by_element, int l, int s) {
    std::vector<float> c;
    if (by_element) {
        for (int k = 1; k <= v.sizing.nels; ++k) c.push_back(100 * v.depth_slab.slab_conc(s, k));
        return c;
    }
    const int fm = v.sample.formula_mol;
    float f = 0;
    for (int j = 1; j <= v.sample_molecule.nsubmol(fm); ++j) {
        for (int k = 1; k <= v.sample_submolecule.nelsubmol(fm, j); ++k) {
            f += v.depth_slab.slab_conc(s, v.sample_submolecule.molcomp_el(fm, j, k));
        }
    }
    for (int i = 1; i <= v.sizing.nmols; ++i) {
        c.push_back(i == fm ? 100 * f : 100 * v.sample_layer.atconc(i, l) * (1 - f));
    }
    return c;
}

ResultLines depth_table(const Vlkcom& v, bool by_element, const std::string& name,
                        const std::vector<float>& thick_nm) {
    const fmt::FiniteOnly finite(name + (by_element ? " (depth, element" : " (depth, molecule") +
                                 " concentrations, depth in nm, density, depth in ug/cm2)");
    DepthTable d{v, by_element, {}};
    WRITE_TIME_NOW(v, d.out, name);
    WRITE_BATCH(v, d.out);
    WRITE_STR(v, d.out);
    if (by_element) {
        WRITE_ELS_ALL(v, d.out);
    } else {
        WRITE_MOLS(v, d.out);
    }
    d.out.push_back(std::string("total_thick(1e15at/cm2) ") +
                    (by_element ? "...elements..." : "...molecules...") +
                    " total_thick(nm) r(1e22at/cm3) total_thick(ug/cm2)");
    const int ncomp = by_element ? v.sizing.nels : v.sizing.nmols;
    // The table opens at depth 0 with every concentration zero, so the profile rises from nothing
    // at the surface; the first band follows at 1e-6. The density is already that of layer 1.
    d.row(0, std::vector<float>(static_cast<std::size_t>(ncomp), 0.0f), DENS(v, 1));
    const bool formula = v.sample.formula_mol > 0;
    for (int l = 1; l <= v.sample.nlay; ++l) {
        const float thick = v.sample_layer.thick(l);
        const float dens = DENS(v, l);
        // Indexed by layer number, so thick_nm needs nlay + 1 entries with entry 0 unused.
        const float nm = thick_nm[static_cast<std::size_t>(l)];
        // Taken from the layer's mean composition and applied to all its slabs, even where their
        // own compositions differ.
        const float ug = ug_per_unit(v, l);
        // Such a layer is printed slab by slab, from the first to the last slab number stored for
        // it; other layers make a single band.
        if (formula && v.depth_slab.formula_layer(l)) {
            for (int s = v.depth_slab.roi_reallayer_formula(l, 1);
                 s <= v.depth_slab.roi_reallayer_formula(l, 2); ++s) {
                const float st = v.depth_slab.slab_thick(s);
                // A slab takes its share of the layer's nm by thickness: 250 out of 1000 in a
                // layer of 200 nm adds 50 nm. The test avoids dividing by a zero layer thickness.
                d.band(slab_composition(v, by_element, l, s), dens, st,
                       thick > 0 ? st * nm / thick : 0.0f, st * ug);
            }
        } else {
            d.band(layer_composition(v, by_element, l), dens, thick, nm, thick * ug);
        }
    }
    // A member of a local object is not moved implicitly on return; without std::move the whole
    // table would be copied.
    return std::move(d.out);
}

}  // namespace

// The units cancel to nm: 500 (1e15 at/cm2) over a density of 5 (1e22 at/cm3) is 1e-5 cm, or 100
// nm. Entry 0 stays zero so that a layer number can be used directly as index.
std::vector<float> layer_thickness_nm(const Vlkcom& v) {
    std::vector<float> nm(static_cast<std::size_t>(v.sample.nlay) + 1, 0.0f);
    for (int l = 1; l <= v.sample.nlay; ++l) {
        const float d = DENS(v, l);
        nm[static_cast<std::size_t>(l)] = d > 0 ? v.sample_layer.thick(l) / d : 0.0f;
    }
    return nm;
}

void write_depth_profiles(const Vlkcom& v, const std::string& depth_name,
                          const std::vector<float>& thick_nm) {
    write_result_file(v, depth_name, depth_table(v, false, depth_name, thick_nm));
    if (!has_compound(v)) return;
    // prefix "p" ss ".dat" becomes prefix "pe" ss ".dat"; the prefix (the batch name's first
    // letters) may hold a "p" of its own.
    std::string element_name = depth_name;
    // Counts from the end, over the two characters of ss and the four of ".dat": "xp01.dat"
    // becomes "xpe01.dat". The name must have at least six characters, or the unsigned subtraction
    // wraps and insert throws.
    element_name.insert(element_name.size() - 6, "e");
    write_result_file(v, element_name, depth_table(v, true, element_name, thick_nm));
}

ResultLines profile_file_lines(const Vlkcom& v, const std::string& prf_name) {
    const fmt::FiniteOnly finite(prf_name + " (layer thickness, molecule concentrations)");
    ResultLines out;
    const int nlay = v.sample.nlay;
    // Two digits as the reader has always seen them; a 100-layer profile gets the third.
    out.push_back(fmt::I(nlay, nlay > 99 ? 3 : 2));
    // Either kind of inclusion adds the same single column, filled from fvol_sphere, after the
    // molecules and before any roughness.
    const bool inclusions = v.sample.flag_sphere || v.sample.flag_cylinder;
    const bool rough = v.sample.rough_code(1) == 1;
    for (int l = 1; l <= nlay; ++l) {
        std::vector<float> values;
        for (int i = 1; i <= v.sizing.nmols; ++i) values.push_back(100 * v.sample_layer.atconc(i, l));
        if (inclusions) values.push_back(v.sample_layer.fvol_sphere(l));
        const std::string thick = e12_6(v.sample_layer.thick(l));
        // With roughness the layer stays on one unwrapped line, ending in the roughness value and
        // its integer fit flag, and concentrations use the exponent format. Without it they are
        // fixed-point and may wrap.
        if (rough) {
            values.push_back(v.sample_layer.roughpar(1, l));
            std::string line = thick;
            for (float x : values) line += " " + e12_6(x);
            line += " " + fmt::I(v.sample_layer.roughpar_fit(1, l), 1);
            out.push_back(std::move(line));
        } else {
            append_wrapped(out, thick, values, kValuesPerLine,
                           [](float x) { return fmt::F(x, 9, 4); });
        }
    }
    out.push_back(fmt::list("thickness(1e15at/cm2), comp_molecules..."));
    // The reader stops after the layer lines: the layers that reach below the depth the
    // spectra probe, and those no spectrum probes, are named here.
    const ProbedTotals seen(v);
    if (seen.first_cut > 0)
        out.push_back(" Probed only down to the deepest probed depth " + fmt::E(seen.depth, 10, 4) +
                      " (1e15at/cm2): " + layers_text(seen.first_cut, seen.last_cut));
    if (seen.probed < nlay) out.push_back(" Not probed: " + not_probed_layers_text(seen.probed, nlay, seen.depth));
    WRITE_MOLS(v, out);
    WRITE_TIME_NOW(v, out, fmt::pad(prf_name, 12));
    WRITE_BATCH(v, out);
    WRITE_STR(v, out);
    return out;
}

// The label given to finite and the branches below test the technique in the same order, PIXE,
// NRP, SIMS, then channels; a new technique needs both.
ResultLines fit_file_lines(const Vlkcom& v, const std::string& name, int g) {
    const GeometrySetup& gs = v.geometry_setup;
    const fmt::FiniteOnly finite(
        name + (gs.is_pixe(g)   ? " (element line, measured area, its error, simulated area)"
                : gs.is_nrp(g)  ? " (beam energy, measured yield, simulated yield)"
                : gs.is_sims(g) ? " (depth, measured value, simulated value)"
                                : " (channel, measured counts, simulated counts)"));
    ResultLines out;
    write_spectrum_headers(v, out, fmt::pad(name, 12), g);
    const SpectrumSet& ss = v.spectrum_set;
    const int nch = gs.nch(g);
    // Returns the line so that calls nest. The innermost call runs first, so columns appear from
    // the inside out: abscissa, data, fit.
    auto e14_8 = [](fmt::Line& l, float x) -> fmt::Line& { return l.x(1).e(x, 14, 8); };
    if (gs.is_pixe(g)) {
        out.push_back("element  data        error          fit");
        auto line = [&](int k, const char* label, int slot) {
            const auto at = static_cast<std::size_t>(slot);
            const double data = v.pixe_records.PIXEDATA(g, k).pixe_area[at];
            const double err = v.pixe_records.PIXEDATA(g, k).pixe_sigma[at];
            const float fit = static_cast<float>(v.spectrum_set.PIXEFIT(g, k)[at]);
            // A line is left out only when both areas are below 1; data of 0.4 with a fit of 3 is
            // still printed.
            if (data < 1.0 && fit < 1.0f) return;
            out.push_back(fmt::Line().pad(v.sample_element.el_symbol(k), 2).text(label).x(1)
                              .e(data, 12, 6).x(1).e(err, 12, 6).x(1).e(fit, 12, 6).str());
        };
        for (int k = 1; k <= v.sizing.nels; ++k) {
            line(k, " K:", 1);
            line(k, " L:", 9);
        }
    } else if (gs.is_nrp(g)) {
        out.push_back(fmt::list("energy data fit"));
        for (int i = 1; i <= nch; ++i) {
            fmt::Line l;
            e14_8(e14_8(e14_8(l, v.nrp_xsec.e0_nrp(g, i)), ss.data(i, g)), ss.totspc(i, g));
            out.push_back(std::move(l).str());
        }
    } else if (gs.is_sims(g)) {
        out.push_back(fmt::list("depth data fit"));
        const GeoParams& gp = v.geo_params;
        for (int i = 1; i <= nch; ++i) {
            // Depth is a linear calibration of the stored abscissa: 50 with gain 2 and offset 10
            // gives 110.
            const float x = v.nrp_xsec.e0_nrp(g, i) * gp.exp_par(exp_slot::kGain, g) + gp.exp_par(exp_slot::kOffset, g);
            fmt::Line l;
            e14_8(e14_8(l, x), ss.data(i, g));
            // A flagged point has no fit value, so its record ends after two columns instead of
            // three.
            if (!ss.sims_log_underflow_flag(i, g)) e14_8(l, ss.totspc(i, g));
            out.push_back(std::move(l).str());
        }
    } else {
        out.push_back(fmt::list("channel data fit"));
        for (int c = 1; c <= nch; ++c) {
            out.push_back(fmt::Line().i(c, 5).x(1).e(ss.data(c, g), 11, 5).x(1)
                              .e(ss.totspc(c, g), 11, 5).str());
        }
    }
    return out;
}

ResultLines partial_file_lines(const Vlkcom& v, const std::string& name, int g) {
    const fmt::FiniteOnly finite(name + " (channel, partial spectrum of each element, background)");
    ResultLines out;
    write_spectrum_headers(v, out, fmt::pad(name, 12), g);
    WRITE_ELS_ALL(v, out);
    out.push_back(fmt::list("channel elements... background"));
    const int nels = v.sizing.nels;
    std::vector<float> sums(static_cast<std::size_t>(nels), 0.0f);
    // Reused for all channels; every slot is overwritten each time, the last one with the
    // background.
    std::vector<float> row(static_cast<std::size_t>(nels) + 1);
    for (int c = 1; c <= v.geometry_setup.nch(g); ++c) {
        for (int k = 1; k <= nels; ++k) {
            const float p = v.partial_spectra.partial(k, c, g);
            row[static_cast<std::size_t>(k - 1)] = p;
            sums[static_cast<std::size_t>(k - 1)] += p;
        }
        row[static_cast<std::size_t>(nels)] = v.spectrum_set.back(c, g);
        append_wrapped(out, fmt::I(c, 6), row, kValuesPerLine + 1, e11_5);
    }
    float back_sum = 0;
    for (int c = 1; c <= v.sizing.nchcompr_max; ++c) back_sum += v.spectrum_set.back(c, g);
    // Added last so that the sum line has the same column order as the channel rows, and with the
    // same limit wraps at the same values.
    sums.push_back(back_sum);
    append_wrapped(out, "sum", sums, kValuesPerLine + 1, e11_5);
    return out;
}

}  // namespace vlk
