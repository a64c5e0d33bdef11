#include "output/write.h"

#include <algorithm>
#include <cmath>

#include "elements/compound_data.h"
#include "elements/molecule_density.h"
#include "input/file_names.h"
#include "output/sample_files.h"
#include "toolbox/format.h"

namespace vlk {

namespace {

constexpr float kDegrees = 180.0f / 3.1415927f;
const std::string kBlankRecord = " ";


void rough_lines(Vlkcom& v, ResultLines& out) {
    const Sample& s = v.sample;
    const SampleLayer& sl = v.sample_layer;
    if (s.rough_code(1) == 1) {
        if (s.rough_model(1) == 1) {
            std::string line = "  Roughness model 1.";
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
                          .f(kDegrees * sl.roughpar(2, 1), 8, 5).text(" degrees.").str());
    }
    if (s.rough_code(3) == 1) {
        out.push_back(fmt::Line()
                          .text(s.rough_model(5) == 1 ? "  Intermixing model 5. dX="
                                                      : "  Roughness model 3. dX=")
                          .f(sl.roughpar(3, 1), 8, 3).text(" nm, L=").f(sl.roughpar(3, 2), 8, 1)
                          .text(" nm.").str());
    }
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

std::string layout_text(const Vlkcom& v, int g) {
    static const char* const kLayouts[] = {
        ": 512 ch single col.", ": raw XRBS.", ": normalised XRBS.",
        ": 13 line header, 512 ch single col.", ": 128 lines 8 cols each (1024 ch).",
        ": 512 ch 2 cols: 2nd is used.", ": 1024 ch, single col.",
        ": 256 lines 4 cols each (1024 ch).", ": 13 line header, 1024 ch single col.",
        ": 13 line header, 256 ch 2 cols: 2nd is used.", ": 64 ch 4 cols (256 ch).",
        ": 2048 ch, 512 are read, 2 cols: 2nd is used.",
        ": limited and unknown ch, 2 cols: 2nd is used.",
        ": 13 line header, 256 ch 2 cols: 2nd is used.", ": Ortec binary 512 ch.",
        ": Ortec binary 1024 ch.", ": PNL 5 line header, 1024 ch 2 cols: 2nd is used.",
        ": PNL binary, 1024 ch.", ": 512 line header, 512 ch 2 cols: 2nd is used.",
        ": 1024 ch 2 cols: 2nd is used.", ": header, 128 ch 3 cols: 3rd is used.",
        ": Garching 1022 channels.", ": Ortec binary 2048 ch.",
        ": Ortec binary 2048 ch, 512 are read.", ": header, 512 ch 3 cols: 3rd is read",
        ": 2048 ch single col.", ": PIXE AXIL output format.",
        ": 1024 raw XRBS output (Kestow format).", ": PIXE GUPIX output format.",
        ": 1024 channels in 64 lines.", ": 256 channels: single column.",
        ": 32768 channels: single column.",
        ": NRP: two columns, 1st is beam energy, 2nd is measured yield.",
        ": Real depth profiling LOG: two columns, 1st is depth, 2nd is measured quantity.",
        ": Real depth profiling LIN: two columns, 1st is depth, 2nd is measured quantity.",
    };
    const int code = v.batch_entry.data_format_code(g);
    if (code >= 0 && code <= 34) return kLayouts[code];
    if (code == 35) {
        return fmt::Line().text(": Single column universal format, ")
            .i(v.geometry_setup.nch_orig(g), 5).text(" channels.").str();
    }
    return "";
}

std::string pileup_text(const Vlkcom& v, int g) {
    const PileupSetup& p = v.pileup_setup;
    if (p.pilupfct(g) <= 1.0001e-15f) return "no pileup correction";
    static const char* const kCodes[] = {"  ", "VK", "GA", "WG", "MG"};
    const int model = p.pileup_model(g);
    fmt::Line l;
    l.text("pileup ").text(model >= 1 && model <= 4 ? kCodes[model] : "  ")
        .text(" Tw=").e(p.pilupfct(g) * 1e6f, 11, 5).text("us");
    if (model == 2) l.text(", gamma=").f(p.gamma_amsel(g), 5, 3);
    if (p.pur_on(g)) {
        l.text(", Tpur=").e(p.pur(g) * 1e6f, 11, 5).text("us");
    } else {
        l.text(", no PUR");
    }
    return std::move(l).str();
}

std::string resolution_line(const Vlkcom& v, int g) {
    const GeoParams& gp = v.geo_params;
    const SpreadSetup& sp = v.spread_setup;
    const GeometrySetup& gs = v.geometry_setup;
    fmt::Line l;
    if (gs.is_sims(g)) {
        l.text("Detector FWHM ").e(gp.exp_par(10, g), 11, 5);
        if (gp.exp_par(11, g) != 0) {
            l.text(" nm, straggling ").e(gp.exp_par(11, g), 11, 5).text(" nm/nm");
        } else {
            l.text(" nm, no straggling");
        }
        return std::move(l).str();
    }
    const int state = sp.stragg_state(g);
    if (state == 0) return "No detector FWHM convolution";
    l.text("Detector FWHM ").e(gp.exp_par(10, g), 11, 5);
    if (gp.exp_par(11, g) != 0) l.text("+").e(gp.exp_par(11, g), 11, 5).text(" E_det");
    if (state == 1) return std::move(l.text(" keV, no straggling")).str();
    l.text(sp.stragg_model(g) != 0 ? " keV, Bohr straggling" : " keV, Chu straggling");
    if (sp.stragg_shape(g) == 1) l.text(" Gauss.");
    if (sp.stragg_shape(g) == 2) l.text(" gamma.");
    if (sp.f_strag(g) != 1) {
        l.text(" Scaling factor ").e(sp.f_strag(g), 11, 5);
    } else {
        l.text(" ");
    }
    return std::move(l).str();
}

std::string technique_line(const Vlkcom& v, int g) {
    const GeometrySetup& gs = v.geometry_setup;
    const float cmp = gs.xcmprfct(g);
    const int lo = static_cast<int>(static_cast<float>(gs.roi_lo(g, 1)) * cmp);
    const int hi = static_cast<int>(static_cast<float>(gs.roi_hi(g, gs.nroi(g))) * cmp);
    const int shift = static_cast<int>(static_cast<float>(gs.low_shift(g)) * cmp);
    const float e0 = v.geo_params.exp_par(6, g);
    auto roi = [&](fmt::Line& l) { l.text(" ROI= ").i(lo, 4).text("+").i(shift, 3).text(":").i(hi, 4); };
    auto name = [&](int k) { return fmt::trim(gs.ion_name(g, k)); };
    auto reaction = [&](int k) { return fmt::trim(gs.reaction_name(g, k)); };
    fmt::Line l;
    if (gs.trans_geo(g)) l.text("Transmission ");
    if (gs.is_rbs(g)) {
        l.text("RBS: ").f(e0, 8, 1).text(" keV ").text(name(1));
        roi(l);
    } else if (gs.is_erda(g)) {
        l.text("ERDA: ").f(e0, 8, 1).text(" keV ").text(name(1)).text(" on ").text(name(2));
        roi(l);
    } else if (gs.is_nra(g)) {
        l.text("NRA: ").text(reaction(1)).text("(").text(reaction(2)).x(1).f(e0, 8, 1)
            .text(" keV,").text(reaction(3)).text(")").text(reaction(4)).text(" Q=")
            .i(static_cast<int>(gs.qnra(g) + 0.5f), 6).text(" keV Detect:").text(reaction(5));
        roi(l);
    } else if (gs.is_pixe(g)) {
        l.text("PIXE: ").f(e0, 8, 1).text(" keV ").text(name(1));
    } else if (gs.is_nrp(g) || gs.is_sims(g)) {
        l.text(gs.is_nrp(g) ? "NRP: " + name(1) : "\"SIMS\"")
            .text(" with energies given in data file. ROI= ").i(gs.roi_lo(g, 1), 4).text(":")
            .i(gs.roi_hi(g, gs.nroi(g)), 4);
    }
    return std::move(l).str();
}

void calibration_lines(Vlkcom& v, ResultLines& out, int g) {
    const GeoParams& gp = v.geo_params;
    const GeometrySetup& gs = v.geometry_setup;
    const float omega = v.detector_setup.omega(g);
    const float live = v.pileup_setup.live_real(g);
    // Calibration of the channels as read: a compressed spectrum's gain is per compressed
    // channel.
    const float cmp = gs.xcmprfct(g) > 0 ? gs.xcmprfct(g) : 1.0f;
    const float gain = gp.exp_par(1, g) / cmp, offset = gp.exp_par(2, g);
    const float quad = gp.exp_par(5, g) / (cmp * cmp);
    const int geometry = gs.geometry(g);
    if (!gs.is_sims(g) && geometry >= 1 && geometry <= 3) {
        static const char* const kNames[] = {"", "IBM", "Cornell", "General"};
        out.push_back(fmt::Line().text(kNames[geometry]).text(" geometry: angle of incidence = ")
                          .f(kDegrees * gp.exp_par(8, g), 7, 2).text(", scattering angle = ")
                          .f(kDegrees * gp.exp_par(7, g), 7, 2).text(", exit angle = ")
                          .f(kDegrees * gp.exp_par(9, g), 7, 2).str());
    }
    fmt::Line l;
    if (gs.is_pixe(g)) {
        l.text("Detector calib file ").pad(v.detector_setup.calib_file(g), 12).text(", Charge =")
            .e(gp.exp_par(4, g) / omega, 11, 5);
    } else if (gs.is_sims(g)) {
        out.push_back(fmt::Line().text("t =").e(gain, 11, 5).text(" ch +").e(offset, 11, 5)
                          .text(" nm, Norm1 =").e(gp.exp_par(4, g) / (live * omega), 11, 5)
                          .text(" ,  Norm2 =").e(omega, 11, 5).str());
        return;
    } else {
        l.text("E =");
        if (quad != 0) l.e(quad, 11, 5).text(" ch^2 +");
        l.e(gain, 11, 5).text(" ch +").e(offset, 11, 5).text(" keV, Charge =")
            .e(gp.exp_par(4, g) / (live * omega), 11, 5);
    }
    out.push_back(l.text(" puC,  Omega =").e(omega, 11, 5).text(" msr").str());
}

// The stopping models of the spectrum: one summary line when every table uses one model,
// else one line per element, model and leg.
void stopping_lines(Vlkcom& v, ResultLines& out, int g) {
    const StoppingSet& st = v.stopping_set;
    const GeometrySetup& gs = v.geometry_setup;
    const int n = v.sizing.nelstot;
    int lo = 99, hi = -99;
    for (int leg = 1; leg <= 2; ++leg) {
        for (int k = 1; k <= n; ++k) {
            lo = std::min(lo, st.stop_model(g, leg, k));
            hi = std::max(hi, st.stop_model(g, leg, k));
        }
    }
    auto model_text = [&](int m) -> std::string {
        switch (m) {
            case 1: return "ZBL1990";
            case 2: return "ZBL2000";
            case 3: return "MSTAR version 3.12";
            case 4: return "SRIM version " + v.installation.srim_version;
            default: return "";
        }
    };
    if (n > 0 && lo == hi && lo >= 1 && lo <= 4) {
        out.push_back("All stopping powers are " + model_text(lo));
        return;
    }
    const bool other_particle = gs.z1(g, 1) != gs.z1(g, 2) || gs.m1(g, 1) != gs.m1(g, 2);
    for (int k = 1; k <= n; ++k) {
        for (int m : {1, 2, 4, 3}) {
            if (st.stop_model(g, 1, k) != m) continue;
            const std::string tail = " in " + fmt::pad(v.sample_element.el_name(k), 5) + " is " + model_text(m);
            out.push_back("Stopping power of " + gs.ion_name(g, 1) + tail);
            if (st.stop_model(g, 2, k) == m && other_particle) {
                out.push_back("Stopping power of " + gs.ion_name(g, 2) + tail);
            }
        }
    }
    for (int k = 1; k <= n; ++k) {
        const std::string in = " in " + fmt::pad(v.sample_element.el_name(k), 5) + " is scaled by a factor of ";
        if (st.scalese(g, k, 1) != 1) {
            out.push_back("Stopping power of " + gs.ion_name(g, 1) + in + fmt::F(st.scalese(g, k, 1), 7, 4));
        }
        if (st.scalese(g, k, 2) != 1 && other_particle) {
            out.push_back("Stopping power of " + gs.ion_name(g, 2) + in + fmt::F(st.scalese(g, k, 2), 7, 4));
        }
    }
}

// Screening, discriminator, efficiency, cross-section sources, stopping models and the
// closing line of a spectrum's block.
void physics_lines(Vlkcom& v, ResultLines& out, int g) {
    const GeometrySetup& gs = v.geometry_setup;
    const std::string screen = fmt::trim(v.ds_setup.screen_code(g));
    if (screen == "e") out.push_back("L'Ecuyer screening");
    if (screen == "n") out.push_back("No screening");
    if (v.pileup_setup.lld_set(g)) {
        out.push_back(fmt::Line().text("LLD channel ").i(v.pileup_setup.lld_ch(g), 3)
                          .text(" for pileup calculation").str());
    }
    if (v.detector_setup.effi_flag(g) && !gs.is_nrp(g)) {
        out.push_back("Detector efficiency file " + fmt::adjustl_trim(v.detector_setup.effi_file(g)));
    }
    const int nels = v.sizing.nels;
    auto el = [&](int k) { return fmt::pad(v.sample_element.el_name(k), 5); };
    if (!gs.is_sims(g)) {
        const XsecTable& xs = v.xsec_table;
        for (int k = 1; k <= nels; ++k) {
            const std::string f1 = fmt::adjustl_trim(xs.nonrut_file(k, g, 1));
            const std::string f2 = fmt::adjustl_trim(xs.nonrut_file(k, g, 2));
            if (f1.empty() && !f2.empty()) {
                out.push_back("Non-Rutherford cross section for " + el(k) + " created: file " + f2);
            } else if (!f1.empty()) {
                out.push_back("Non-Rutherford cross section for " + el(k) + " from file " + f1);
            }
        }
        for (int k = 1; k <= nels; ++k) {
            for (int e = 1; e <= 2; ++e) {
                if (!v.sigmacalc_table.sigmacalc(k, g, e)) continue;
                out.push_back("Non-Rutherford cross section for " + el(k) + " interpolated from file " +
                              fmt::adjustl_trim(v.sigmacalc_table.sigmacalc_name(k, g, e)) +
                              " is in file " + fmt::adjustl_trim(xs.nonrut_file(k, g, e)));
            }
        }
    }
    if (gs.res_conv_none(g)) {
        out.push_back("No \"resonance\" resolution convolution done on any element");
    } else if (gs.res_conv_all(g)) {
        out.push_back("\"Resonance\" resolution convolution done on all elements");
    } else {
        for (int k = 1; k <= nels; ++k) {
            if (v.xsec_table.res_active(k, g)) {
                out.push_back("\"Resonance\" resolution convolution done on " + el(k));
            }
        }
    }
    if (gs.autol_off(g)) out.push_back("Autolayer option turned off by user");
    if (v.spread_setup.flag_lowe(g)) out.push_back("Low energy correction applied");
    if (!gs.is_sims(g)) stopping_lines(v, out, g);
    if (!v.spread_setup.tschalar_on(g)) out.push_back("Tschalar effect turned off by user");
    const int link = v.batch_entry.link1(v.isample, g);
    if (link != 0) {
        out.push_back(fmt::Line().text("Simulation attached to spectrum ").i(link, 2).str());
    } else {
        int effective = 0;
        for (int h = 1; h <= v.sizing.ngeom(v.isample); ++h) {
            effective += v.batch_entry.link1(v.isample, h) == 0 ? 1 : 0;
        }
        const float chi = v.best_state.chig0x(g);
        out.push_back(fmt::Line().text("Partial chisquared ")
                          .e(v.run_options.x2_normalised ? chi * static_cast<float>(effective) : chi, 10, 4)
                          .str());
    }
    out.push_back("");
}

}  // namespace

void results_run_settings(Vlkcom& v, ResultLines& out) {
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
        out.push_back(fmt::Line().text("  Simulation used a maximum of ").i(sz.inlays, 4)
                          .text(" internal layers.").str());
    }
    if (sz.icross != 1000) {
        out.push_back(fmt::Line().text("  Simulation used a maximum of ").i(sz.icross, 5)
                          .text(" cross section values.").str());
    }
    if (sz.innstop != 1000) {
        out.push_back(fmt::Line().text("  Simulation used a maximum of ").i(sz.innstop, 4)
                          .text(" stopping power values.").str());
    }
    if (ro.option_number != 0) {
        std::string line = ro.x2_normalised ? "  x2 is normalised" : "  x2 is not normalised";
        if (ro.x2_plain) {
            out.push_back(line + " and not standard");
        } else {
            out.push_back(line + " and standard");
            out.push_back(ro.log_cutoff0 != ro.log_cutoff_ref
                              ? fmt::Line().text(" with log_cutoff0=").e(ro.log_cutoff0, 10, 3).str()
                              : kBlankRecord);
        }
    }
}

void results_spectrum_block(Vlkcom& v, ResultLines& out, int g) {
    const GeometrySetup& gs = v.geometry_setup;
    out.push_back("File: " + fmt::adjustl_trim(gs.data_file(g)) + layout_text(v, g) +
                  " Geometry file " + fmt::adjustl_trim(v.batch_entry.geo_file(v.isample, g)));
    out.push_back(fmt::Line().text("Compressed to ").i(gs.nch(g), 5).text(" channels, ").str() +
                  pileup_text(v, g));
    if (gs.auto_sublayers(g)) out.push_back("Autolayer option was used.");
    out.push_back(resolution_line(v, g));
    const std::string technique = technique_line(v, g);
    if (!technique.empty()) out.push_back(technique);
    calibration_lines(v, out, g);
    physics_lines(v, out, g);
}

void results_fit_summary(Vlkcom& v, ResultLines& out, float t, const WriteOptions& options) {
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
        static const char* const kCooling[] = {"",
                                               "  Ultra fast cooling:",
                                               "  Fast cooling:",
                                               "  Normal cooling:",
                                               "  Slow cooling:",
                                               "  Ultra slow cooling:",
                                               "  Custom cooling:"};
        out.push_back("The simulated annealing parameters were:");
        const int o = ro.option_number;
        out.push_back(fmt::Line().text(o >= 1 && o <= 6 ? kCooling[o] : "").text(" T0 =")
                          .e(options.t0, 10, 4).text(", Tf =").e(t, 10, 4).text(", Cooling factor:")
                          .f(options.cooling, 5, 3).str());
        out.push_back(fmt::Line().text("  Maximum number of functions proposed at each T:")
                          .i(options.lmarkov, 6).str());
        out.push_back("");
    }
    const McmcSettings& mc = v.mcmc_settings;
    if (mc.bi_mcmc) {
        fmt::Line l;
        l.text(mc.mcmc_fake_data != 0 ? "Markov Chain fake data, " : "Markov Chain raw data, ");
        l.text(mc.mcmc_error_from_data != 0 ? "error from data, read from MCMC.BI: "
                                            : "error from misfit, read from MCMC.BI: ")
            .i(mc.mcmc_length, 7);
        if (mc.bi_search == 1) l.text(", depth profile search");
        if (mc.bi_search == 2) l.text(", layer thickness and composition search");
        out.push_back(std::move(l).str());
        if (mc.bi_search == 1 || mc.bi_search == 2) out.push_back("");
    }
}

void results_molecules(Vlkcom& v, ResultLines& out) {
    const SampleMolecule& sm = v.sample_molecule;
    const SampleSubmolecule& ss = v.sample_submolecule;
    const MoleculeFitList& fl = v.molecule_fit_list;
    out.push_back("Logical elements present in calculation:");
    out.push_back("");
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
            const bool variable = in_list(fl.fitcomp_mol, fl.nfitcomp, m) ||
                                  in_list(fl.fitsub_mol, fl.nfitsub, m);
            out.push_back(variable ? "  has variable stoichiometry, final is:"
                                   : "  has fixed stoichiometry:");
        }
        for (int j = 1; j <= nsub; ++j) {
            if (nsub != 1) {
                fmt::Line l;
                l.text("  Sub-molecule ").i(j, 2).text(" density: ").f(ss.moldens(m, j), 8, 5);
                if (ss.mcs_moldens(m, j) != 0) {
                    l.text(" BI: ").f(ss.mcm_moldens(m, j), 8, 5).text("(")
                        .f(ss.mcs_moldens(m, j), 8, 5).text(")");
                }
                l.text(" e22at/cm3 mol%:").f(100 * ss.molsubcomp(m, j), 10, 6);
                if (ss.mcs_subcomp(m, j) != 0) {
                    l.text(" BI: ").f(100 * ss.mcm_subcomp(m, j), 10, 6).text("(")
                        .f(100 * ss.mcs_subcomp(m, j), 10, 6).text(")");
                }
                out.push_back(std::move(l).str());
            }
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
        if (nsub == 1 && ss.mcs_moldens(m, 1) != 0) {
            l.text(" BI: ").f(ss.mcm_moldens(m, 1), 8, 5).text("(").f(ss.mcs_moldens(m, 1), 8, 5)
                .text(")");
        }
        out.push_back(std::move(l).str());
        out.push_back("");
    }
}

namespace {

std::string table_heading(const std::vector<std::string>& names) {
    std::string h = "Layer  t (1e15at/cm2) t (nm) r(1e22at/cm3)";
    for (const std::string& n : names) h += " " + fmt::A(n, 9);
    return h;
}

std::string row_start(const Vlkcom& v, int l, const std::vector<float>& thick_nm) {
    return fmt::Line().x(2).i(l, 2).x(1).f(v.sample_layer.thick(l), 12, 3).x(1)
        .f(thick_nm[static_cast<std::size_t>(l)], 12, 3).x(1).f(DENS(v, l), 6, 3).x(3).str();
}

void totals(ResultLines& out, int nlay, const std::vector<float>& all,
            const std::vector<float>& but_last) {
    std::string t = "     Total amount (1e15at/cm2):         ";
    for (float x : all) t += " " + fmt::E(x, 9, 4);
    out.push_back("");
    out.push_back(t);
    if (nlay >= 2) {
        std::string b = "     Not considering last layer:        ";
        for (float x : but_last) b += " " + fmt::E(x, 9, 4);
        out.push_back(b);
    }
}

}  // namespace

void results_structure(Vlkcom& v, ResultLines& out, const std::string& prf_name,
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
            out.push_back(fmt::Line().text("  a").i(p - 2, 1).text("=")
                              .e(s.formula_par(p, 1), 11, 5).str());
        }
        out.push_back("");
        out.push_back("Matrix composition:");
        out.push_back("");
    }
    MOLBLANK(v);
    std::string dens = fmt::X(17) + "density (1e22at/cm3):   ";
    for (int m = 1; m <= nmols; ++m) dens += " " + fmt::F(MOLATRHO_FULL(v, m), 8, 5);
    out.push_back(dens);

    const bool inclusions = s.flag_sphere || s.flag_cylinder;
    const bool rough = s.rough_code(1) != 0;
    const bool with_chain = ro.fit_composition != 0 && v.mcmc_settings.bi_mcmc;
    std::vector<std::string> names;
    for (int m = 1; m <= nmols; ++m) names.push_back(fmt::first(v.sample_molecule.molname(m), 8));
    if (inclusions) names.push_back("Vol.frac");
    if (rough) names.push_back(!inclusions && s.rough_model(6) == 1 ? "sigmad/d" : "roughnes");
    out.push_back(table_heading(names));
    std::vector<float> all(static_cast<std::size_t>(nmols), 0.0f), but_last = all;
    for (int l = 1; l <= nlay; ++l) {
        std::string row = row_start(v, l, thick_nm);
        for (int m = 1; m <= nmols; ++m) {
            row += " " + fmt::F(100 * sl.atconc(m, l), 9, 4);
            all[static_cast<std::size_t>(m - 1)] += sl.thick(l) * sl.atconc(m, l);
            if (l < nlay) but_last[static_cast<std::size_t>(m - 1)] += sl.thick(l) * sl.atconc(m, l);
        }
        if (inclusions && !rough) row += " " + fmt::F(sl.fvol_sphere(l), 9, 4);
        if (inclusions && rough) row += " " + fmt::E(sl.fvol_sphere(l), 12, 6);
        if (rough) {
            row += " " + fmt::E(sl.roughpar(1, l), 12, 6);
            if (with_chain) {
                row += " " + fmt::E(sl.mcmrough(1, l), 12, 6) + " " + fmt::E(sl.mcsrough(1, l), 12, 6);
            }
        }
        out.push_back(row);
    }
    totals(out, nlay, all, but_last);
    out.push_back(kBlankRecord);
    out.push_back(kBlankRecord);

    names.clear();
    for (int k = 1; k <= nels; ++k) names.push_back(fmt::pad(v.sample_element.el_name(k), 5));
    out.push_back(table_heading(names));
    all.assign(static_cast<std::size_t>(nels), 0.0f);
    but_last = all;
    for (int l = 1; l <= nlay; ++l) {
        std::string row = row_start(v, l, thick_nm);
        for (int k = 1; k <= nels; ++k) {
            row += " " + fmt::F(100 * sl.amnt(k, l), 9, 4);
            all[static_cast<std::size_t>(k - 1)] += sl.thick(l) * sl.amnt(k, l);
            if (l < nlay) but_last[static_cast<std::size_t>(k - 1)] += sl.thick(l) * sl.amnt(k, l);
        }
        out.push_back(row);
    }
    totals(out, nlay, all, but_last);
}

void WRITE(Vlkcom& v, float t) { WRITE(v, t, WriteOptions{}); }

void WRITE(Vlkcom& v, float t, const WriteOptions& options) {
    const int ngeom = v.sizing.ngeom(v.isample);
    const std::vector<float> thick_nm = layer_thickness_nm(v);
    std::string prf_name, res_name, depth_name;
    FArray<std::string, 1> fit_names;
    fit_names.allocate("fit_names", ngeom > 0 ? ngeom : 1);
    FILESWR(v, prf_name, res_name, depth_name, fit_names);
    write_depth_profiles(v, depth_name, thick_nm);

    announce_writing(v, res_name);
    ResultLines out;
    WRITE_TIME_NOW(v, out, fmt::pad(res_name, 12));
    out.push_back(kBlankRecord);
    results_run_settings(v, out);
    out.push_back(kBlankRecord);
    for (int g = 1; g <= ngeom; ++g) {
        v.iong = g;
        results_spectrum_block(v, out, g);
    }
    results_fit_summary(v, out, t, options);
    results_molecules(v, out);
    write_result_file(v, prf_name, profile_file_lines(v, prf_name));
    results_structure(v, out, prf_name, thick_nm, options.constraint_violated);
    write_result_file(v, res_name, out);

    for (int g = 1; g <= ngeom; ++g) {
        v.iong = g;
        write_result_file(v, fit_names(g), fit_file_lines(v, fit_names(g), g));
    }
    for (int g = 1; g <= ngeom; ++g) {
        if (!options.final_simulation || !v.geometry_setup.is_rbs(g)) continue;
        v.iong = g;
        const std::string name = NOMEPART(v);
        write_result_file(v, name, partial_file_lines(v, name, g));
    }
    if (ngeom > 0) v.iong = ngeom + 1;
}

}  // namespace vlk
