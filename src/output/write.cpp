/*
 * Turns the current state of one sample into its text files: results, profile, depth profiles,
 * fitted and partial spectra, and fitted stopping or cross-section tables. The WRITE that takes a
 * const state and options drives the work, and the other forms end up in it. The sections of the
 * results file append in a fixed order to one list of lines, which is written in one go once
 * complete. A stopping fit takes a separate, short route and returns early. The forms on a
 * non-const state also run MOLBLANK after the files are out, so they change the state that later
 * calls print.
 */
#include "output/write.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "datamodel/file_names.h"
#include "elements/compound_data.h"
#include "elements/molecule_density.h"
#include "output/sample_files.h"
#include "physics/fitted_stopping.h"
#include "physics/fitted_xsec.h"
#include "toolbox/constants.h"
#include "toolbox/format.h"

namespace vlk {

namespace {

// A record holding one space, distinct from the empty records pushed elsewhere as "". Swapping one
// for the other changes the text of the file.
const std::string kBlankRecord = " ";


// The roughness parameters as the Markov chain left them: mean and spread.
void rough_chain_lines(const Vlkcom& v, ResultLines& out) {
    const Sample& s = v.sample;
    const SampleLayer& sl = v.sample_layer;
    // The first index of rough_code, mcmrough and mcsrough is the kind of roughness. For kinds 2
    // and 3 the second index is a parameter, while for kind 1 it is the layer, so kind 1 gets no
    // numbers here and its values appear in the structure table.
    if (s.rough_code(1) == 1) {
        if (s.rough_model(4) == 1) {
            out.push_back("  Roughness model 4 MCMC.");
        } else if (s.rough_model(6) != 1) {
            // Whatever is neither model 4 nor model 6 is reported as model 1, without testing
            // rough_model(1) as rough_lines does.
            out.push_back("  Roughness model 1 MCMC.");
        } else {
            out.push_back("  Density variation model MCMC.");
        }
    }
    if (s.rough_code(2) == 1) {
        // The angle is held in radians and printed in degrees, the mean first and the spread in
        // parentheses.
        out.push_back(fmt::Line().text("  Roughness model 2 MCMC. dAlpha_inc=")
                          .f_or_e(kRadToDeg * sl.mcmrough(2, 1), 8, 5).text("(")
                          .f_or_e(kRadToDeg * sl.mcsrough(2, 1), 8, 5).text(") degrees.").str());
    }
    if (s.rough_code(3) == 1) {
        out.push_back(fmt::Line().text("  Roughness model 3 MCMC. dX=").f_or_e(sl.mcmrough(3, 1), 8, 3)
                          .text("(").f_or_e(sl.mcsrough(3, 1), 8, 3).text(") nm, L=")
                          .f_or_e(sl.mcmrough(3, 2), 8, 1).text("(").f_or_e(sl.mcsrough(3, 2), 8, 1)
                          .text(") nm.").str());
    }
}

// The three kinds are tested independently, so one sample can report several of them. Within kind
// 1 the models exclude each other and the first match in the order 1, 4, 6 is printed.
void rough_lines(const Vlkcom& v, ResultLines& out) {
    const Sample& s = v.sample;
    const SampleLayer& sl = v.sample_layer;
    if (s.rough_code(1) == 1) {
        if (s.rough_model(1) == 1) {
            std::string line = "  Roughness model 1.";
            // If both force flags are set, the Gaussian one is reported, because it is tested
            // first.
            if (s.force_gauss_roughness) {
                line += "  Forced fast Gaussian model";
            } else if (s.force_gamma_roughness) {
                line += "  Forced slow gamma model";
            } else {
                line += "  VLK decided Gaussian or gamma model";
            }
            out.push_back(line);
        } else if (s.rough_model(4) == 1) {
            out.push_back("  Roughness model 4.");
        } else if (s.rough_model(6) == 1) {
            out.push_back("  Density variation model.");
        }
    }
    if (s.rough_code(2) == 1) {
        out.push_back(fmt::Line().text("  Roughness model 2. dAlpha_inc=")
                          .f_or_e(kRadToDeg * sl.roughpar(2, 1), 8, 5).text(" degrees.").str());
    }
    if (s.rough_code(3) == 1) {
        // Models 3 and 5 share the same two parameters, dX in (3, 1) and L in (3, 2), so just the
        // label depends on the model.
        out.push_back(fmt::Line()
                          .text(s.rough_model(5) == 1 ? "  Intermixing model 5. dX="
                                                      : "  Roughness model 3. dX=")
                          .f_or_e(sl.roughpar(3, 1), 8, 3).text(" nm, L=").f_or_e(sl.roughpar(3, 2), 8, 1)
                          .text(" nm.").str());
    }
    const McmcSettings& mc = v.mcmc_settings;
    // A chain with another value of bi_search adds no roughness lines here; results_fit_summary
    // still reports that the chain ran.
    if (mc.bi_mcmc && (mc.bi_search == 1 || mc.bi_search == 2)) rough_chain_lines(v, out);
    // Molecules are numbered from 1. The test keeps an incl_mol of 0 from being used as an index,
    // and the empty text then takes the name's place.
    const std::string mol = s.incl_mol > 0 ? fmt::pad(v.sample_molecule.molname(s.incl_mol), 8) : "";
    if (s.flag_sphere) {
        fmt::Line l;
        if (s.flag_void_incl) {
            l.text("  Void spheres. Radius=");
        } else {
            l.text("  Spheres with mol ").text(mol).text(" Radius=");
        }
        out.push_back(l.e(s.incl_radius, 10, 4).text(" nm. Organisation factor K=")
                          .f(s.incl_k, 7, 5).str());
    }
    if (s.flag_cylinder) {
        fmt::Line l;
        if (s.flag_void_incl) {
            l.text("  Void cylinders. Radius=").e(s.incl_radius, 10, 4).text(" nm height=");
        } else {
            l.text("  Cylinders with mol ").text(mol).text(" Radius=").e(s.incl_radius, 10, 4)
                .text(" nm, height=");
        }
        out.push_back(l.e(s.incl_height, 10, 4).text(" nm. Organisation factor K=")
                          .f(s.incl_k, 7, 5).str());
    }
}

}  // namespace

// Opens the results file with the switches the run used. Limits on array sizes are mentioned just
// when they differ from their usual value, so a missing line means that the usual value was in
// force.
void results_run_settings(const Vlkcom& v, ResultLines& out) {
    const RunOptions& ro = v.run_options;
    out.push_back("Batch " + fmt::adjustl_trim(ro.batch_file) + " structure " +
                  fmt::adjustl_trim(v.batch_entry.structure_file(v.isample)) +
                  ". The data switches were:");
    out.push_back(ro.isotopic_distribution != 0
                      ? "  Isotopic distribution was used."
                      : "  Average mass was used (no isotopic distribution).");
    if (ro.option_number != 0) {
        out.push_back(ro.smooth_data != 0 ? "  Data was smoothed." : "  Data was not smoothed.");
    }
    if (v.sample.roughness_on) rough_lines(v, out);
    const Sizing& sz = v.sizing;
    if (sz.inlays != sz.inlays_default) {
        out.push_back(fmt::Line().text("  Simulation used a maximum of ").i_or_wider(sz.inlays, 4)
                          .text(" internal layers.").str());
    }
    // The comparison is with the literal 1000, not with a stored default as for inlays above. If
    // the usual size changes, this number and the one for innstop must follow.
    if (sz.icross != 1000) {
        out.push_back(fmt::Line().text("  Simulation used a maximum of ").i_or_wider(sz.icross, 5)
                          .text(" cross section values.").str());
    }
    if (sz.innstop != 1000) {
        out.push_back(fmt::Line().text("  Simulation used a maximum of ").i_or_wider(sz.innstop, 4)
                          .text(" stopping power values.").str());
    }
    // This message goes to the console alone and leaves no trace in the results file.
    if (v.geometry_setup.xml_requested) {
        v.platform->console_write(
            fmt::list("XML output not supported: no agreement between different code developers"));
    }
    if (ro.option_number != 0) {
        std::string line = ro.x2_normalised ? "  x2 is normalised" : "  x2 is not normalised";
        if (ro.x2_plain) {
            out.push_back(line + " and not standard");
        } else {
            out.push_back(line + " and standard");
            // The standard form takes two records in either case: a blank one stands in when the
            // cutoff equals its reference. The non-standard form above takes one.
            out.push_back(ro.log_cutoff0 != ro.log_cutoff_ref
                              ? fmt::Line().text(" with log_cutoff0=").e(ro.log_cutoff0, 10, 3).str()
                              : kBlankRecord);
        }
    }
}

// Describes how the fit was made; t and the options are printed and steer nothing. A local search
// takes precedence over the annealing text, and a run with option_number 0 and no local search
// gets neither. The Markov chain part is independent of both.
void results_fit_summary(const Vlkcom& v, ResultLines& out, float t, const WriteOptions& options) {
    const RunOptions& ro = v.run_options;
    if (ro.schedule.simann_from_prf) {
        out.push_back("SimAnn from VLK.PRF and VLK.TCN");
        out.push_back("");
    }
    if (ro.local_search) {
        out.push_back(ro.option_number == 6 ? "Custom local search optimisation, from VLK.PRF and VLK.TCN"
                                            : "Local search optimisation only");
        out.push_back("");
    } else if (ro.option_number != 0) {
        // Indexed directly by option_number. The empty entry 0 keeps the numbering from 1, so
        // option 3 gives "  Normal cooling:".
        static const char* const kCooling[] = {"",
                                               "  Ultra fast cooling:",
                                               "  Fast cooling:",
                                               "  Normal cooling:",
                                               "  Slow cooling:",
                                               "  Ultra slow cooling:",
                                               "  Custom cooling:"};
        out.push_back("The simulated annealing parameters were:");
        const int o = ro.option_number;
        // An option outside 1 to 6 would index past the table, so it prints no schedule name and
        // the line starts at " T0 =".
        out.push_back(fmt::Line().text(o >= 1 && o <= 6 ? kCooling[o] : "").text(" T0 =")
                          .e(options.t0, 10, 4).text(", Tf =").e(t, 10, 4).text(", Cooling factor:")
                          .f(options.cooling, 5, 3).str());
        out.push_back(fmt::Line().text("  Maximum number of functions proposed at each T:")
                          .i_or_wider(options.lmarkov, 6).str());
        out.push_back("");
    }
    const McmcSettings& mc = v.mcmc_settings;
    if (mc.bi_mcmc) {
        fmt::Line l;
        l.text(mc.mcmc_fake_data != 0 ? "Markov Chain fake data, " : "Markov Chain raw data, ");
        l.text(mc.mcmc_error_from_data != 0 ? "error from data, read from MCMC.BI: "
                                            : "error from misfit, read from MCMC.BI: ")
            .i_or_wider(mc.mcmc_length, 7);
        if (mc.bi_search == 1) l.text(", depth profile search");
        if (mc.bi_search == 2) l.text(", layer thickness and composition search");
        out.push_back(std::move(l).str());
        // The closing blank record belongs to the two searches; a chain without one of them ends
        // at its own line.
        if (mc.bi_search == 1 || mc.bi_search == 2) out.push_back("");
    }
}

// Walks molecules, their sub-molecules and the elements of those. A molecule made of one
// sub-molecule with fewer than two elements is labelled an element and gets just its name and
// density.
void results_molecules(const Vlkcom& v, ResultLines& out) {
    const SampleMolecule& sm = v.sample_molecule;
    const SampleSubmolecule& ss = v.sample_submolecule;
    const MoleculeFitList& fl = v.molecule_fit_list;
    out.push_back("Logical elements present in calculation:");
    out.push_back("");
    // Looks through the first n entries, counted from 1. With n = 0 the answer is false, so an
    // empty fit list makes no molecule variable.
    auto in_list = [](const FArray<int, 1>& list, int n, int m) {
        for (int i = 1; i <= n; ++i) if (list(i) == m) return true;
        return false;
    };
    for (int m = 1; m <= v.sizing.nmols; ++m) {
        const int nsub = sm.nsubmol(m);
        const std::string name = fmt::pad(sm.molname(m), 132);
        if (nsub < 2 && ss.nelsubmol(m, 1) < 2) {
            out.push_back(fmt::Line().text("  Element ").i(m, 2).text(": ").text(name).str());
        } else {
            out.push_back(fmt::Line().text("  Molecule ").i(m, 2).text(": ").text(name).str());
            // One entry in either list is enough: fitting the composition or the sub-molecule
            // fractions makes the whole molecule count as variable.
            const bool variable = in_list(fl.fitcomp_mol, fl.nfitcomp, m) ||
                                  in_list(fl.fitsub_mol, fl.nfitsub, m);
            out.push_back(variable ? "  has variable stoichiometry, final is:"
                                   : "  has fixed stoichiometry:");
        }
        for (int j = 1; j <= nsub; ++j) {
            if (nsub != 1) {
                fmt::Line l;
                l.text("  Sub-molecule ").i(j, 2).text(" density: ").f(ss.moldens(m, j), 8, 5);
                // A spread of zero is taken to mean that the chain gave nothing for this quantity,
                // and the mean is then left out too. The same test guards each BI pair in this
                // section.
                if (ss.mcs_moldens(m, j) != 0) {
                    l.text(" BI: ").f(ss.mcm_moldens(m, j), 8, 5).text("(")
                        .f(ss.mcs_moldens(m, j), 8, 5).text(")");
                }
                // Fractions are stored as parts of one and printed in percent, so a molsubcomp of
                // 0.25 appears as 25.000000. The chain's mean and spread need the same factor of
                // 100.
                l.text(" e22at/cm3 mol%:").f(100 * ss.molsubcomp(m, j), 10, 6);
                if (ss.mcs_subcomp(m, j) != 0) {
                    l.text(" BI: ").f(100 * ss.mcm_subcomp(m, j), 10, 6).text("(")
                        .f(100 * ss.mcs_subcomp(m, j), 10, 6).text(")");
                }
                out.push_back(std::move(l).str());
            }
            // The elements are skipped just for a plain element. With nsub = 1 and one element
            // nothing is listed; with nsub = 2 a sub-molecule of one element still gets its line,
            // since its name appears nowhere else in the block.
            if (ss.nelsubmol(m, j) < 2 && nsub <= 1) continue;
            for (int k = 1; k <= ss.nelsubmol(m, j); ++k) {
                fmt::Line l;
                l.x(4).text(fmt::pad(ss.molcomp_name(m, j, k), 5)).text(": ")
                    .f(100 * ss.molcomp(m, j, k), 10, 6);
                if (ss.mcs_comp(m, j, k) != 0) {
                    l.text(" BI: ").f(100 * ss.mcm_comp(m, j, k), 10, 6).text("(")
                        .f(100 * ss.mcs_comp(m, j, k), 10, 6).text(")");
                }
                out.push_back(std::move(l.text(" at.%")).str());
            }
        }
        fmt::Line l;
        l.text("  Density (1e22at/cm3):").f(MOLATRHO_FULL(v, m), 8, 5);
        // With a single sub-molecule its chain density is also that of the molecule. With several,
        // each one has shown its own on its line above, and no combined spread is printed.
        if (nsub == 1 && ss.mcs_moldens(m, 1) != 0) {
            l.text(" BI: ").f(ss.mcm_moldens(m, 1), 8, 5).text("(").f(ss.mcs_moldens(m, 1), 8, 5)
                .text(")");
        }
        out.push_back(std::move(l).str());
        out.push_back("");
    }
}

namespace {

// Each name takes a blank and nine characters, the same step as the nine-wide values in the rows.
// The two widths must change together or the columns drift from their headings.
std::string table_heading(const std::vector<std::string>& names) {
    std::string h = "Layer  t (1e15at/cm2) t (nm) r(1e22at/cm3)";
    for (const std::string& n : names) h += " " + fmt::A(n, 9);
    return h;
}

// Starts a row in both structure tables. The fields add up to 2+2+1+12+1+12+1+6+3 = 40 characters,
// the length of the labels in totals, so the sums stand under their columns. thick_nm is indexed
// by the layer number itself, so it needs at least nlay + 1 entries with slot 0 unused.
std::string row_start(const Vlkcom& v, int l, const std::vector<float>& thick_nm) {
    return fmt::Line().x(2).i(l, 2).x(1).f_or_e(v.sample_layer.thick(l), 12, 3).x(1)
        .f_or_e(thick_nm[static_cast<std::size_t>(l)], 12, 3).x(1).f_or_e(DENS(v, l), 6, 3).x(3).str();
}

void totals(ResultLines& out, int nlay, const std::vector<float>& all,
            const std::vector<float>& but_last, const ProbedTotals& seen) {
    std::string t = "     Total amount (1e15at/cm2):         ";
    for (float x : all) t += " " + fmt::E(x, 9, 4);
    out.push_back("");
    out.push_back(t);
    // With a single layer, leaving out the last one would leave nothing to sum, so the line is
    // dropped.
    if (nlay >= 2) {
        std::string b = "     Not considering last layer:        ";
        for (float x : but_last) b += " " + fmt::E(x, 9, 4);
        out.push_back(b);
    }
    if (!seen.reach_line.empty()) out.push_back(seen.reach_line);
    if (!seen.left_out_line.empty()) out.push_back(seen.left_out_line);
}

}  // namespace

// Prints the same layers twice, first by molecule and then by element, each table with its own
// sums. When a molecule has a formula, its equation and parameters come before the tables.
void results_structure(const Vlkcom& v, ResultLines& out, const std::string& prf_name,
                       const std::vector<float>& thick_nm, bool constraint_violated) {
    const RunOptions& ro = v.run_options;
    const Sample& s = v.sample;
    const SampleLayer& sl = v.sample_layer;
    const int nlay = s.nlay, nmols = v.sizing.nmols, nels = v.sizing.nels;
    if (ro.option_number != 0) {
        out.push_back(fmt::Line().text("The fit assigned ").i(nlay, 2)
                          .text(" layers. The composition was:").str());
    } else {
        fmt::Line l;
        l.text(ro.pure_simulation ? "No fit. Pure simulation of a spectrum from "
                                  : "No fit. Simulation of a spectrum from ");
        if (ro.prf_from_batch) {
            l.text(fmt::pad(prf_name, 9)).text(" with ");
        } else {
            l.text("VLK.PRF with ");
        }
        out.push_back(l.i(nlay, 2).text(" layers:").str());
    }
    out.push_back("");
    if (constraint_violated) {
        out.push_back("WARNING: Fit did not respect the depth and concentration range constraints");
    }
    if (s.formula_mol > 0) {
        out.push_back("Equation for molecule " +
                      fmt::adjustl_trim(v.sample_molecule.molname(s.formula_mol)) + " in file " +
                      fmt::adjustl_trim(s.formula_file));
        out.push_back("  " + fmt::adjustl_trim(s.formula_text));
        if (s.n_formula_vars < 2) out.push_back("  a");
        for (int p = 2; p <= s.n_formula_vars; ++p) {
            // The parameters start at index 2 but are named from a0: p = 2 prints a0 and p = 3
            // prints a1. The one-character field fits p up to 11.
            out.push_back(fmt::Line().text("  a").i(p - 2, 1).text("=")
                              .e(s.formula_par(p, 1), 11, 5).str());
        }
        out.push_back("");
        out.push_back("Matrix composition:");
        out.push_back("");
    }
    std::string dens = fmt::X(17) + "density (1e22at/cm3):   ";
    for (int m = 1; m <= nmols; ++m) dens += " " + fmt::F(MOLATRHO_FULL(v, m), 8, 5);
    out.push_back(dens);

    const bool inclusions = s.flag_sphere || s.flag_cylinder;
    const bool rough = s.rough_code(1) != 0;
    // The chain's roughness columns need both a fitted composition and a chain. The heading and
    // the rows test this same flag, which keeps them in step.
    const bool with_chain = ro.fit_composition != 0 && v.mcmc_settings.bi_mcmc;
    std::vector<std::string> names;
    // The molecules' columns are headed by their texts without blanks.
    for (int m = 1; m <= nmols; ++m)
        names.push_back(fmt::first(molecule_text_without_blanks(v.sample_molecule.molname(m)), 8));
    // The order of these names must match the order in which the row is put together below:
    // molecules, volume fraction, roughness, then the chain's mean and spread.
    if (inclusions) names.push_back("Vol.frac");
    if (rough) names.push_back(!inclusions && s.rough_model(6) == 1 ? "sigmad/d" : "roughnes");
    std::string heading = table_heading(names);
    // The chain's mean and deviation of the roughness follow it, each headed as far right of
    // its column as the roughness column is.
    if (rough && with_chain) heading += "      BI: mean      BI: dev";
    out.push_back(heading);
    // Layers below the deepest depth any spectrum probes are listed as the fit left them,
    // marked, without the chain's spreads, and left out of the totals; a layer reaching
    // below that depth counts only down to it.
    const ProbedTotals seen(v);
    // Both sums start at zero and have one slot per molecule, counted from 0, while molecules
    // count from 1; hence the m - 1 below.
    std::vector<float> all(static_cast<std::size_t>(nmols), 0.0f), but_last = all;
    for (int l = 1; l <= nlay; ++l) {
        std::string row = row_start(v, l, thick_nm);
        const float part = seen.part(l);
        for (int m = 1; m <= nmols; ++m) {
            row += " " + fmt::F(100 * sl.atconc(m, l), 9, 4);
            // Layer amount times fraction gives the amount of the molecule: 500e15at/cm2 counted
            // at a fraction of 0.4 adds 200. The fraction is not in percent here, unlike the
            // printed value.
            all[static_cast<std::size_t>(m - 1)] += part * sl.atconc(m, l);
            if (l < nlay) but_last[static_cast<std::size_t>(m - 1)] += part * sl.atconc(m, l);
        }
        // The volume fraction is printed once, in a form that depends on whether a roughness
        // column follows: nine characters fixed without it, twelve in exponent form with it.
        if (inclusions && !rough) row += " " + fmt::F(sl.fvol_sphere(l), 9, 4);
        if (inclusions && rough) row += " " + fmt::E(sl.fvol_sphere(l), 12, 6);
        if (rough) {
            row += " " + fmt::E(sl.roughpar(1, l), 12, 6);
            if (with_chain && l <= seen.probed) {
                row += " " + fmt::E(sl.mcmrough(1, l), 12, 6) + " " + fmt::E(sl.mcsrough(1, l), 12, 6);
            }
        }
        // The mark goes on after the last column, so it does not shift the values of the row.
        row += seen.mark(l);
        out.push_back(row);
    }
    totals(out, nlay, all, but_last, seen);
    out.push_back(kBlankRecord);
    out.push_back(kBlankRecord);

    names.clear();
    for (int k = 1; k <= nels; ++k) names.push_back(fmt::pad(v.sample_element.el_name(k), 5));
    out.push_back(table_heading(names));
    // The vectors are reused with a new length, one slot per element. Resetting them also keeps
    // the molecule sums out of the element totals.
    all.assign(static_cast<std::size_t>(nels), 0.0f);
    but_last = all;
    for (int l = 1; l <= nlay; ++l) {
        std::string row = row_start(v, l, thick_nm);
        // The fractions of the layer come back counted from 0, so element k sits at k - 1.
        const std::vector<float> amnt = layer_element_fractions(v, l);
        const float part = seen.part(l);
        for (int k = 1; k <= nels; ++k) {
            const float a = amnt[static_cast<std::size_t>(k - 1)];
            row += " " + fmt::F(100 * a, 9, 4);
            all[static_cast<std::size_t>(k - 1)] += part * a;
            if (l < nlay) but_last[static_cast<std::size_t>(k - 1)] += part * a;
        }
        row += seen.mark(l);
        out.push_back(row);
    }
    totals(out, nlay, all, but_last, seen);
}

// Takes the annealing figures from the state. The constraint flag keeps its default of false, so
// this form does not print the constraint warning, but a final simulation is still recognised
// through flag_final.
void WRITE(const Vlkcom& v, float t) {
    const FitRunState& fr = v.fit_run;
    WRITE(v, t, WriteOptions{.t0 = fr.t0, .cooling = fr.cooling, .lmarkov = fr.lmarkov});
}

namespace {

// The stopping-fit mode: a short results file naming the searched stopping curve and its
// coefficients, and the table of the fitted curve at the measured energies.
void write_stopping_fit(const Vlkcom& v) {
    const int ngeom = v.sizing.ngeom(v.isample);
    std::string prf_name, res_name, depth_name;
    FArray<std::string, 1> fit_names;
    // One slot is allocated even when the sample has no spectra. FILESWR fills in the whole set of
    // names, of which this mode uses the results name.
    fit_names.allocate("fit_names", ngeom > 0 ? ngeom : 1);
    FILESWR(v, prf_name, res_name, depth_name, fit_names);
    const StoppingFit& sf = v.stopping_fit;
    // The files are named on the "fitsc" line of one spectrum's geometry file.
    const int g = sf.fitsc_geo >= 1 && sf.fitsc_geo <= ngeom ? sf.fitsc_geo : sf.stop_fit_geo;
    const std::string table_name = stopping_table_name(v, false, 1);
    ResultLines out;
    // The guard needs a name to live until the end of the scope; an unnamed temporary would be
    // gone before the first line was formatted.
    const fmt::FiniteOnly finite(res_name);
    WRITE_TIME_NOW(v, out, fmt::pad(res_name, 12));
    out.push_back("Stopping powers fitted to measured values with the ZBL 1990 formula (eight");
    out.push_back("coefficients a1-a8), the method of the stopping-power search of this program.");
    out.push_back("");
    out.push_back("Stopping power fit of file " + fmt::pad(v.stopping_set.stop_file(g, 1, 1), 20) +
                  " initial guess in file " + fmt::pad(v.stopping_set.stop_file(g, 1, 2), 20));
    out.push_back("[S](E) written to file " + fmt::pad(table_name, 10));
    fmt::Line l;
    l.text("Parameters ZBL90 a1-a8:");
    for (int c = 1; c <= 8; ++c) l.x(1).e(stopping_coefficient(v, sf.stop_fit_geo, 1, sf.stop_fit_index, c), 11, 5);
    out.push_back(std::move(l).str());
    write_result_file(v, res_name, out);
    write_result_file(v, table_name, stopping_table_lines(v, table_name));
}

// Gives one line per table point, from 1 to nxnr, with the energy first. A table without points
// gives an empty list.
ResultLines cross_section_table(const Vlkcom& v, const std::string& name, int el, int g) {
    const fmt::FiniteOnly finite(name + " (energy, cross section)");
    ResultLines out;
    const XsecTable& xs = v.xsec_table;
    for (int i = 1; i <= xs.nxnr(el, g); ++i) out.push_back(fmt::list(xs.xnr(i, el, g), xsec_point(v, i, el, g)));
    return out;
}

// The tabulated cross sections as the fit left them: the one of the global fit, and that
// of every spectrum whose table is fitted.
void write_cross_section_tables(const Vlkcom& v) {
    const XsecFit& xf = v.xsec_fit;
    const std::string ss = I3_2_A2(v.isample);
    // Element and spectrum count from 1, so a value of 0 must not reach the table lookup.
    if (xf.xnr_fitted && xf.xnr_fit_el >= 1 && xf.xnr_fit_geo >= 1) {
        const std::string name = "crosg" + ss + ".dat";
        announce_writing(v, name, true);
        write_result_file(v, name, cross_section_table(v, name, xf.xnr_fit_el, xf.xnr_fit_geo));
    }
    const int ngeom = v.sizing.ngeom(v.isample);
    for (int g = 1; g <= ngeom; ++g) {
        if (!xf.flag_fit_sigma_data(g)) continue;
        const int el = v.geometry_setup.sims_el(g);
        if (el < 1) continue;
        // The added spectrum code keeps these names apart from that of the global fit above, so
        // both kinds can be written for one sample.
        const std::string name = "crosg" + ss + I3_2_A2(g) + ".dat";
        announce_writing(v, name, true);
        write_result_file(v, name, cross_section_table(v, name, el, g));
    }
}

}  // namespace

void WRITE(const Vlkcom& v, float t, const WriteOptions& options) {
    if (v.stopping_fit.fitsc_mode) {
        write_stopping_fit(v);
        return;
    }
    // Either the caller or the state can declare the simulation final. This decides on the
    // cross-section tables and the partial spectra.
    const bool final_simulation = options.final_simulation || v.simulation.flag_final;
    if (final_simulation) write_cross_section_tables(v);
    const int ngeom = v.sizing.ngeom(v.isample);
    const std::vector<float> thick_nm = layer_thickness_nm(v);
    std::string prf_name, res_name, depth_name;
    FArray<std::string, 1> fit_names;
    fit_names.allocate("fit_names", ngeom > 0 ? ngeom : 1);
    FILESWR(v, prf_name, res_name, depth_name, fit_names);
    write_depth_profiles(v, depth_name, thick_nm);

    announce_writing(v, res_name, final_simulation);
    // Declared outside the block because the stopping search names these tables while the results
    // are being built, and they are written after the results file.
    std::vector<std::string> stopping_tables;
    {
        // The inner block ends this guard before the later files are formatted, as it carries the
        // name of the results file.
        const fmt::FiniteOnly finite(res_name);
        ResultLines out;
        WRITE_TIME_NOW(v, out, fmt::pad(res_name, 12));
        out.push_back(kBlankRecord);
        results_run_settings(v, out);
        out.push_back(kBlankRecord);
        for (int g = 1; g <= ngeom; ++g) results_spectrum_block(v, out, g);
        stopping_tables = results_stopping_search(v, out);
        results_fit_summary(v, out, t, options);
        results_molecules(v, out);
        // The profile file goes out while the results are still a list in memory. If a later
        // section throws, the new profile exists but the results file has not been written by this
        // call.
        write_result_file(v, prf_name, profile_file_lines(v, prf_name));
        results_structure(v, out, prf_name, thick_nm, options.constraint_violated);
        write_result_file(v, res_name, out);
    }
    for (const std::string& name : stopping_tables) write_result_file(v, name, stopping_table_lines(v, name));

    for (int g = 1; g <= ngeom; ++g) write_result_file(v, fit_names(g), fit_file_lines(v, fit_names(g), g));
    for (int g = 1; g <= ngeom; ++g) {
        // Partial spectra need both a final simulation and a backscattering spectrum; other
        // spectra are passed over.
        if (!final_simulation || !v.geometry_setup.is_rbs(g)) continue;
        const std::string name = NOMEPART(v, g);
        write_result_file(v, name, partial_file_lines(v, name, g));
    }
}

void WRITE(Vlkcom& v, float t) {
    // as_const selects the const form. Without it the call would resolve to this very function and
    // recurse without end.
    WRITE(std::as_const(v), t);
    if (!v.stopping_fit.fitsc_mode) MOLBLANK(v);
}

void WRITE(Vlkcom& v, float t, const WriteOptions& options) {
    WRITE(std::as_const(v), t, options);
    // Must follow the writing, since the files just made show the texts as they stood. A stopping
    // fit leaves the texts untouched.
    if (!v.stopping_fit.fitsc_mode) MOLBLANK(v);
}

}  // namespace vlk
