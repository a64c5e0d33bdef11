// The block of the results file that describes one spectrum: how it was read, detected and
// simulated (data layout, pile-up, resolution and straggling, technique and window,
// geometry, calibration), then its physics choices (screening, double scattering, foils and
// detector layers, corrections, cross-section sources, stopping models and files, charge
// states) and its figure of merit; and the block of the stopping-power search.
#include "output/results_spectrum.h"

#include <algorithm>
#include <cmath>

#include "datamodel/calibration_scale.h"
#include "datamodel/file_names.h"
#include "dscatt/ds_paths.h"
#include "dscatt/ds_work.h"
#include "input/channel_counts.h"
#include "physics/fitted_stopping.h"
#include "physics/foils.h"
#include "physics/xsec_loading.h"
#include "physics/xsec_tables.h"
#include "simulation/figure_sums.h"
#include "toolbox/constants.h"
#include "toolbox/format.h"
#include "toolbox/numerics.h"
#include "physics/foils.h"

namespace vlk {

namespace {

constexpr int kStoredName = 132;  // file names and molecule texts as stored
constexpr int kStoredParticle = 5;

std::string stored_el(const Vlkcom& v, int k) { return fmt::pad(v.sample_element.el_name(k), 5); }

// The next term of a sum, " +0.50000E+00" or " -0.50000E+00" (after `before`): each term
// then reads back as the number it is (recipes.md copies the calibration's onto line 9 of
// the geometry file), where "+-.50000E+00" would not.
fmt::Line& plus_term(fmt::Line& l, float x, const char* before = " ") {
    return l.text(before).text(x < 0 ? "-" : "+").e(std::fabs(x), 11, 5);
}

std::string stored_ion(const Vlkcom& v, int g, int leg) {
    return fmt::pad(v.geometry_setup.ion_name(g, leg), kStoredParticle);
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
    if (model == 2) l.text(", gamma=").f_or_e(p.gamma_amsel(g), 5, 3);
    if (p.pur_on(g)) {
        l.text(", Tpur=").e(p.pur(g) * 1e6f, 11, 5).text("us");
    } else {
        l.text(", no PUR");
    }
    if (model == 3) l.text(", Tp=").f_or_e(p.TpTw(g), 5, 3).text("Tw");
    if (model == 4) {
        if (p.pulse_type(g) == 1) l.text(", CR-RC filter ");
        if (p.pulse_type(g) == 2) l.text(", CR-2RC filter ");
        l.text(", R=").e(p.r_molodtsov(g), 11, 5);
        if (p.blr(g) != 0) {
            l.text(", BLR=").e(p.blr(g), 11, 5).text("keV");
        } else {
            l.text(", no BLR");
        }
        l.text(p.first_pulse_lost(g) ? " 1st pulse of a bimodal signal lost,"
                                     : " 1st pulse of a bimodal signal not lost,");
    }
    const std::string& file = p.pileup_file(g);
    if (!file.empty() && file.front() != ' ') {
        l.text(" from file ").pad(file, 12);
    } else {
        l.text("  ");  // the blank record that ends the open line
    }
    return std::move(l).str();
}

std::string resolution_line(const Vlkcom& v, int g) {
    const GeoParams& gp = v.geo_params;
    const SpreadSetup& sp = v.spread_setup;
    const GeometrySetup& gs = v.geometry_setup;
    fmt::Line l;
    if (gs.is_sims(g)) {
        l.text("Detector FWHM ").e(gp.exp_par(exp_slot::kFwhm, g), 11, 5);
        if (gp.exp_par(exp_slot::kFwhmSlope, g) != 0) {
            l.text(" nm, straggling ").e(gp.exp_par(exp_slot::kFwhmSlope, g), 11, 5).text(" nm/nm");
        } else {
            l.text(" nm, no straggling");
        }
        return std::move(l).str();
    }
    const StragglingState state = sp.stragg_state(g);
    if (state == StragglingState::kNone) return "No detector FWHM convolution";
    if (gs.is_nrp(g)) {
        // A resonance scan's line 5 holds the beam's energy spread and the resonance width.
        l.text("Beam energy spread FWHM ").e(gp.exp_par(exp_slot::kFwhm, g), 11, 5);
        l.text(" keV, resonance width ").e(gp.exp_par(exp_slot::kFwhmSlope, g), 11, 5);
    } else {
        l.text("Detector FWHM ").e(gp.exp_par(exp_slot::kFwhm, g), 11, 5);
        if (gp.exp_par(exp_slot::kFwhmSlope, g) != 0)
            plus_term(l, gp.exp_par(exp_slot::kFwhmSlope, g), "").text(" E_det");
    }
    if (state == StragglingState::kDetector) return std::move(l.text(" keV, no straggling")).str();
    l.text(sp.stragg_model(g) != StragglingModel::kChuYang ? " keV, Bohr straggling" : " keV, Chu straggling");
    if (sp.stragg_shape(g) == StragglingShape::kGaussian) l.text(" Gauss.");
    if (sp.stragg_shape(g) == StragglingShape::kGamma) l.text(" gamma.");
    if (sp.f_strag(g) != 1) {
        l.text(" Scaling factor ").e(sp.f_strag(g), 11, 5);
    } else {
        l.text(" ");
    }
    return std::move(l).str();
}

// The outside depth program with its scaling, and the angular-spread corrections.
void depth_program_lines(const Vlkcom& v, ResultLines& out, int g) {
    const SpreadSetup& sp = v.spread_setup;
    const DepthTables& dt = v.depth_tables;
    const int nels = v.sizing.nels;
    fmt::Line l;
    l.text(sp.mdepth_on(g) ? "WDEPTH was used based on file " : "MDEPTH was used based on file ")
        .text(fmt::adjustl_trim(dt.depth_prog_file(g)));
    float f_sum = 0, cte_sum = 0, f_max = 0, cte_max = 0;
    bool all_program = true;
    for (int k = 1; k <= nels; ++k) {
        f_sum += dt.f_depth(g, k);
        cte_sum += dt.cte_depth(g, k);
        f_max = k == 1 ? dt.f_depth(g, k) : std::max(f_max, dt.f_depth(g, k));
        cte_max = std::max(cte_max, std::fabs(dt.cte_depth(g, k)));
        all_program = all_program && dt.depth_mode(g, k) == DepthMode::kProgram;
    }
    if (f_sum != 0) {
        l.text(" Scaling factor ").e(f_max, 11, 5);
        if (cte_sum != 0) l.text(" Constant ").e(cte_max, 11, 5).text(" keV");
    }
    if (!all_program) {
        l.text(" for elements: ");
        for (int k = 1; k <= nels; ++k) {
            if (dt.depth_mode(g, k) == DepthMode::kProgram) l.pad(v.sample_element.el_name(k), 5).text(" ");
        }
    }
    out.push_back(std::move(l.text(" ")).str());
    if (sp.as_kinem_on(g)) {
        out.push_back(fmt::Line().text("Scattering angle spread effect on cross section with factor ")
                          .e(sp.factor_x_as(g), 10, 4).str());
    }
    if (sp.as_on(g)) {
        out.push_back(fmt::Line().text("Stopping power angular spread effect with factor ")
                          .e(sp.factor_s_as(g), 10, 4).str());
    }
    if (sp.as_stop_on(g)) {
        out.push_back(fmt::Line().text("Scattering angle spread effect on kinematic factor with factor ")
                          .e(sp.factor_x_as(g), 10, 4).str());
    }
}

// Elements whose straggling comes from a file.
void straggling_file_lines(const Vlkcom& v, ResultLines& out, int g) {
    const DepthTables& dt = v.depth_tables;
    for (int k = 1; k <= v.sizing.nels; ++k) {
        if (dt.depth_mode(g, k) != DepthMode::kFile) continue;
        fmt::Line l;
        l.text("Straggling for ").text(stored_el(v, k)).text(" in file ")
            .pad(dt.stragg_file(g, k), kStoredName);
        if (dt.f_depth(g, k) != 0) {
            l.text(" Scaling factor ").e(dt.f_depth(g, k), 11, 5);
            if (dt.cte_depth(g, k) != 0) l.text(" Constant ").e(dt.cte_depth(g, k), 11, 5).text(" keV");
        }
        out.push_back(std::move(l).str());
    }
}

// The incident beam energy of the state, as line 4 gives it: before the beam foil when there
// is one (physics/foils.h).
float incident_energy(const Vlkcom& v, int g) { return incident_beam_energy(v, g); }

// The width of the field of a beam energy printed to 0.1 keV: 8 characters, 10 from 100 MeV
// on (line 4 takes up to 1 GeV), so that no energy prints as stars.
int energy_field(float e) { return e < 99999.95f ? 8 : 10; }

// The reaction cross section of a neutron-depth-profiling spectrum: the constant of the
// geometry's beam-energy line, or, when the reaction element has a file of its own, the
// file's value at the energy of the neutrons, which is the one the simulation used.
struct NdpCrossSection {
    float value = 0;
    bool from_file = false;
};

NdpCrossSection ndp_cross_section(const Vlkcom& v, int g) {
    const int el = v.geometry_setup.nr_el(g);
    const bool own_file = el >= 1 && !v.xsec_table.nonrut_file(el, g, 1).empty() &&
                          v.xsec_table.nonrut_file(el, g, 1).front() != ' ';
    if (!own_file) return {v.geometry_setup.ndp_energy(g), false};
    return {INTERPOLATE_CROSSSECTION(v, g, el, kThermalNeutronEnergy, kThermalNeutronEnergy), true};
}

std::vector<std::string> technique_lines(const Vlkcom& v, int g) {
    const GeometrySetup& gs = v.geometry_setup;
    const int cmp = grouping_factor(v, g);
    const ChannelSpan span = gs.window_span(g);
    // The windows in channels (points) of the data file: compressed channel x sums its
    // channels cmp (x - 1) + 1 .. cmp x; an averaged point averages its points so.
    const int lo = (span.lo - 1) * cmp + 1;
    const int hi = span.hi * cmp;
    const int shift = v.synthesis_memory(g).low_shift * cmp;
    const float e0 = incident_energy(v, g);
    auto roi = [&](fmt::Line& l) { l.text(" ROI= ").i_or_wider(lo, 4).text("+").i_or_wider(shift, 3).text(":").i_or_wider(hi, 4); };
    auto reaction = [&](int k) { return fmt::pad(gs.reaction_name(g, k), kStoredParticle); };
    auto q = [&] { return static_cast<int>(gs.qnra(g) + 0.5f); };
    fmt::Line l;
    if (v.derived_tables.trans_geo(g)) l.text("Transmission ");
    if (gs.is_rbs(g)) {
        l.text("RBS: ").f(e0, energy_field(e0), 1).text(" keV ").text(stored_ion(v, g, 1));
        roi(l);
    } else if (gs.is_erda(g)) {
        l.text("ERDA: ").f(e0, energy_field(e0), 1).text(" keV ").text(stored_ion(v, g, 1)).text(" on ")
            .text(stored_ion(v, g, 2));
        roi(l);
    } else if (gs.is_nra(g) && gs.is_ndp(g)) {
        const NdpCrossSection sigma = ndp_cross_section(v, g);
        l.text("NDP: ").text(reaction(1)).text("(n,").text(reaction(3)).text(")").text(reaction(4))
            .text(" Q=").i(q(), 6).text(" keV Detect:").text(reaction(5)).text(" Sigma = ")
            .e(sigma.value, 10, 5).text(sigma.from_file ? " mb from file" : " mb");
        fmt::Line b;
        b.text("Background:").e(v.geo_params.ndp_amp, 11, 5).text("x10^(").e(v.geo_params.ndp_slope, 11, 5)
            .text("ch).");
        roi(b);
        return {std::move(l).str(), std::move(b).str()};
    } else if (gs.is_nra(g)) {
        l.text("NRA: ").text(reaction(1)).text("(").text(reaction(2)).x(1).f(e0, energy_field(e0), 1)
            .text(" keV,").text(reaction(3)).text(")").text(reaction(4)).text(" Q=").i(q(), 6)
            .text(" keV Detect:").text(reaction(5));
        roi(l);
    } else if (gs.is_pixe(g)) {
        l.text("PIXE: ").f(e0, energy_field(e0), 1).text(" keV ").text(stored_ion(v, g, 1));
    } else if (gs.is_nrp(g) || gs.is_sims(g)) {
        l.text(gs.is_nrp(g) ? "NRP: " + stored_ion(v, g, 1) : "\"SIMS\"")
            .text(" with energies given in data file. ROI= ").i_or_wider(lo, 4).text(":").i_or_wider(hi, 4);
        if (gs.is_nrp(g) && v.geo_params.fit_par(exp_slot::kBeamEnergy, g)) {
            // The fitted offset of every beam energy of the scan from the data file's.
            const float e_top = v.geo_params.exp_par(exp_slot::kBeamEnergy, g);
            fmt::Line o;
            o.text("NRP beam energies fitted: data file + ").f(e_top - gs.emaxnrp(g), 8, 3)
                .text(" keV (highest ").f(e_top, 9, 2).text(" keV)");
            return {std::move(l).str(), std::move(o).str()};
        }
    }
    if (l.empty()) return {};
    return {std::move(l).str()};
}

void beam_foil_energy_line(const Vlkcom& v, ResultLines& out, int g) {
    const GeometrySetup& gs = v.geometry_setup;
    const bool technique = gs.is_rbs(g) || gs.is_erda(g) || gs.is_nra(g) || gs.is_pixe(g);
    if (!technique || !v.detector_setup.beamfoil_on(g)) return;
    const float e = v.geo_params.exp_par(exp_slot::kBeamEnergy, g);
    out.push_back(fmt::Line().text("Beam energy after beam foil (before sample): ")
                      .f(e, energy_field(e), 1).text(" keV ").str());
}

void calibration_lines(const Vlkcom& v, ResultLines& out, int g) {
    const GeoParams& gp = v.geo_params;
    const GeometrySetup& gs = v.geometry_setup;
    const float omega = v.detector_setup.omega(g);
    const float live = v.pileup_setup.live_real(g);
    // The calibration on the channels as read (a compressed spectrum's is per compressed
    // channel).
    float offset = 0, gain = 0, quad = 0, cubic = 0;
    CHANGE_X_SCALE(v, g, false, gp.exp_par(exp_slot::kOffset, g), gp.exp_par(exp_slot::kGain, g),
                   gp.exp_par(exp_slot::kQuadratic, g), 0.0f, offset, gain, quad, cubic);
    const int geometry = gs.geometry(g);
    if (!gs.is_sims(g) && geometry >= 1 && geometry <= 3) {
        static const char* const kNames[] = {"", "IBM", "Cornell", "General"};
        out.push_back(fmt::Line().text(kNames[geometry]).text(" geometry: angle of incidence = ")
                          .f(kRadToDeg * gp.exp_par(exp_slot::kIncidenceAngle, g), 7, 2).text(", scattering angle = ")
                          .f(kRadToDeg * gp.exp_par(exp_slot::kScatteringAngle, g), 7, 2).text(", exit angle = ")
                          .f(kRadToDeg * gp.exp_par(exp_slot::kExitAngle, g), 7, 2).str());
    }
    fmt::Line l;
    if (gs.is_pixe(g)) {
        l.text("Detector calib file ").pad(v.detector_setup.calib_file(g), 12).text(", Charge =")
            .e(gp.exp_par(exp_slot::kCharge, g) / omega, 11, 5);
    } else if (gs.is_sims(g)) {
        fmt::Line t;
        t.text("t =").e(gain, 11, 5).text(" ch");
        out.push_back(plus_term(t, offset)
                          .text(" nm, Norm1 =").e(gp.exp_par(exp_slot::kCharge, g) / (live * omega), 11, 5)
                          .text(" ,  Norm2 =").e(omega, 11, 5).str());
        return;
    } else {
        l.text("E =");
        if (quad != 0) plus_term(l.e(quad, 11, 5).text(" ch^2"), gain);
        else l.e(gain, 11, 5);
        plus_term(l.text(" ch"), offset).text(" keV, Charge =")
            .e(gp.exp_par(exp_slot::kCharge, g) / (live * omega), 11, 5);
    }
    out.push_back(l.text(" puC,  Omega =").e(omega, 11, 5).text(" msr").str());
}

// ---- physics choices ----

// The settings of the calculation: directions, cut-off angle and path ratio, coarseness.
fmt::Line& double_scattering_settings(const Vlkcom& v, fmt::Line& l, int g) {
    const DsSetup& ds = v.ds_setup;
    return l.i(v.ds_tables.np(g), 4).text(" directions, ").f(ds.a_cutoff(g) * kRadToDeg, 5, 1)
        .text(" scattering angle cutoff, ").f_or_e(ds.p_cutoff(g), 5, 2)
        .text(" path cutoff, ").f(ds.xdmin_ds(g), 6, 2).text(" coarseness factor");
}

// The spectrum a "ds" line that asks for the calculation is of no use on: the calculation
// follows the particles of backscattering and recoil spectra only. Empty for those.
std::string double_scattering_not_computed(const GeometrySetup& gs, int g) {
    if (gs.is_pixe(g)) return "a PIXE spectrum";
    if (gs.is_sims(g)) return "a depth profile";
    if (gs.is_ndp(g)) return "a neutron depth profiling spectrum (NDP)";
    if (gs.is_nrp(g)) return "a resonance scan (NRP)";
    if (gs.is_nra(g)) return "a nuclear reaction spectrum (NRA)";
    return {};
}

void double_scattering_lines(const Vlkcom& v, ResultLines& out, int g) {
    const DsSetup& ds = v.ds_setup;
    const std::string not_for = ds.ds_on(g) ? double_scattering_not_computed(v.geometry_setup, g) : std::string();
    if (!not_for.empty()) {
        // Nothing is computed or added: no settings and no factor are named as if it were.
        out.push_back("Double scattering not computed for " + not_for + ": the \"ds\" line adds nothing");
    } else if (ds.ds_on(g)) {
        const float reject = ds.ds_reject(g);
        const bool numeric = !ds.ds_screening_off(g) ||
                             (!ds.ds_from_file(g) && reject == 0.001834f);
        if (numeric) {
            fmt::Line l;
            out.push_back(double_scattering_settings(v, l.text("Double scattering calculated: "), g).str());
        } else {
            if (ds.ds_from_file(g)) {
                out.push_back("Double scattering calculated: fast");
            } else {
                const char* mode = reject == 1e-5f   ? "full   "
                                   : reject == 0.01f ? "precise"
                                   : reject == 0.03f ? "normal "
                                                     : nullptr;
                if (mode != nullptr) {
                    std::string line = std::string("Double scattering calculated: ") + mode;
                    if (ds.ds_nolow(g)) line += " nolow";
                    out.push_back(line);
                }
            }
            // What the preset's calculation works with (its directions and coarseness those of
            // the angles of the state written): its directions, cut-offs, the
            // coarseness of the first-event slabs and of the paths' sub-slabs, and the shares of
            // the directions' and the pairs' weight it may leave out.
            out.push_back(fmt::Line()
                              .text("Double scattering settings: ")
                              .i(ds_directions(v, g), 4)
                              .text(" directions, ")
                              .f(ds.a_cutoff(g) * kRadToDeg, 5, 1)
                              .text(" scattering angle cutoff, ")
                              .f_or_e(ds.p_cutoff(g), 5, 2)
                              .text(" path cutoff, ")
                              .f(ds_slab_coarseness(v, g), 6, 2)
                              .text(" coarseness factor of the first-event slabs, ")
                              .f(ds_path_coarseness(v, g), 6, 2)
                              .text(" of the paths, at most ")
                              .e(ds_direction_share(v, g), 10, 3)
                              .text(" of the directions' and ")
                              .e(ds_pair_share(v, g), 10, 3)
                              .text(" of the pairs' weight left out")
                              .str());
        }
    }
    // A named background file was read whole, or the run ended; a "ds" line without a file
    // adds no background.
    const std::string background = ds.ds_read_file(g) ? fmt::adjustl_trim(ds.ds_file(g)) : std::string();
    if (ds.ds_read_file(g)) {
        out.push_back(background.empty() ? "No double-scattering background: the \"ds\" line names no file"
                                         : "Double scattering read from file " + background);
    }
    // The factor is named whenever double scattering is added, 1 included.
    if (not_for.empty() && (ds.ds_corr(g) != 1 || ds.ds_on(g) || !background.empty())) {
        out.push_back(fmt::Line().text("Scaling factor for double scattering ").e(ds.ds_corr(g), 11, 5).str());
    }
    if (ds.ds_scaled(g)) out.push_back("Particle loss not calculated");
    if (ds.ds_particle_loss(g)) out.push_back("No cut-off on pathlength as compared to single scattering");
    if (std::fabs(ds.ds_co(g) - 1.5f) / 1.5f > 0.01f) {
        out.push_back(fmt::Line().text("Final cut-off on pathlength as compared to single scattering:")
                          .e(ds.ds_co(g), 10, 3).str());
    }
    if (ds.ds_path_cutoff(g)) {
        out.push_back("Multiple scattering correction for double scattering in ultra-thin film calculated");
    }
    if (ds.ds_ms_thin(g)) {
        out.push_back("No trajectories with scattering angle smaller than the cutoff angle were calculated");
    }
}

// " A2 F5.1" per element of a foil layer: the first two characters of its name and its
// atomic percentage.
void foil_composition(fmt::Line& l, int nels, const auto& name, const auto& fraction) {
    for (int e = 1; e <= nels; ++e) l.x(1).pad(name(e), 2).x(1).f(100 * fraction(e), 5, 1);
}

void foil_lines(const Vlkcom& v, ResultLines& out, int g) {
    const DetectorSetup& d = v.detector_setup;
    const FoilTables& f = v.foil_tables;
    if (d.beamfoil_on(g)) {
        out.push_back(fmt::Line().text("Beam foil with ").i(d.nlaybeamfoil(g), 2).text(" layers:").str());
        for (int l = 1; l <= d.nlaybeamfoil(g); ++l) {
            fmt::Line line;
            line.text("  thick:").e(d.thbeamfoil(g, l), 9, 3).text(" 1e15at/cm2, comp:");
            foil_composition(line, d.nelsbeamfoil(g, l), [&](int e) { return f.beamfoil_name(e, g, l); },
                             [&](int e) { return f.cpbeamfoil(e, g, l); });
            out.push_back(std::move(line).str());
        }
    }
    if (d.foil_on(g)) {
        out.push_back(fmt::Line().text("Foil with ").i(d.nlayfoil(g), 2).text(" layers:").str());
        float inhom = 0;
        for (int l = 1; l <= d.nlayfoil(g); ++l) inhom += d.inhfoil(g, l);
        for (int l = 1; l <= d.nlayfoil(g); ++l) {
            fmt::Line line;
            line.text("  thick:").e(d.thfoil(g, l), 9, 3);
            if (inhom > 0) line.text(" inhom:").e(d.inhfoil(g, l), 9, 3);
            line.text(" 1e15at/cm2, comp:");
            foil_composition(line, d.nelsfoil(g, l), [&](int e) { return f.foil_name(e, g, l); },
                             [&](int e) { return f.cpfoil(e, g, l); });
            out.push_back(std::move(line).str());
        }
    }
    if (d.dead_on(g)) {
        fmt::Line line;
        line.text("Dead layer thick:").e(d.thdead(g), 9, 3).text(" 1e15at/cm2, comp:");
        foil_composition(line, d.nelsdead(g), [&](int e) { return f.dead_name(e, g); },
                         [&](int e) { return f.cpdead(e, g); });
        out.push_back(std::move(line).str());
    }
    if (d.nil_on(g)) {
        out.push_back("Non-ionising energy loss due to nuclear collisions in active layer taken into account");
    }
    if (d.active_on(g)) {
        out.push_back(fmt::Line().text("Active layer thick:").e(d.thick_active(g), 9, 3)
                          .text(" 1e15at/cm2, comp: Si").str());
    }
}

void correction_lines(const Vlkcom& v, ResultLines& out, int g) {
    const MsPoly& ms = v.ms_poly;
    const ThinFilmPs& tf = v.thin_film_ps;
    for (int k = 1; k <= v.sizing.nels; ++k) {
        if (ms.ms_limit(k, g) != 0) {
            fmt::Line l;
            l.pad(v.sample_element.el_symbol(k), 2).text(" MS correction polynomial: ")
                .i_or_wider(ms.ms_limit(k, g), 3);
            for (int c = 1; c <= 4; ++c) l.x(1).e(ms.mspoly(k, c, g), 11, 5);
            out.push_back(std::move(l).str());
        }
        if (tf.tf_first(k, g) != 0) {
            out.push_back(fmt::Line().text("Thin film in channels ").i(tf.tf_first(k, g), 5)
                              .text(" to ").i(tf.tf_last(k, g), 5).text(" PS correction factor: ")
                              .e(tf.cpstf(k, g), 10, 4).str());
        }
    }
    if (v.geometry_setup.f_ebsfiles(g)) {
        out.push_back("This detector can take the non-Rutherford cross sections given in file " +
                      fmt::adjustl_trim(v.xsec_table.ebs_file(g)));
    }
}

void cross_section_lines(const Vlkcom& v, ResultLines& out, int g) {
    const XsecTable& xs = v.xsec_table;
    if (v.geometry_setup.is_sims(g)) {
        const int el = v.geometry_setup.sims_el(g);
        if (el < 1) return;
        fmt::Line l;
        l.text("Sensitivity for ").text(stored_el(v, el)).text(" from file ")
            .text(fmt::adjustl_trim(xs.nonrut_file(el, g, 1)));
        if (v.geo_params.flag_function_data(g)) {
            l.text(" function params");
            for (int p = 1; p <= 3; ++p) l.x(1).e(v.geo_params.vals_sigma_function(g, p, 1), 10, 4);
        }
        out.push_back(std::move(l).str());
        return;
    }
    const int nels = v.sizing.nels;
    for (int k = 1; k <= nels; ++k) {
        const std::string f1 = fmt::adjustl_trim(xs.nonrut_file(k, g, 1));
        const std::string f2 = fmt::adjustl_trim(xs.nonrut_file(k, g, 2));
        if (f1.empty() && !f2.empty()) {
            out.push_back("Non-Rutherford cross section for " + stored_el(v, k) + " created: file " + f2);
        } else if (!f1.empty()) {
            out.push_back("Non-Rutherford cross section for " + stored_el(v, k) + " from file " + f1);
        }
    }
    for (int k = 1; k <= nels; ++k) {
        for (int e = 1; e <= 2; ++e) {
            if (!v.sigmacalc_table.sigmacalc(k, g, e)) continue;
            out.push_back("Non-Rutherford cross section for " + stored_el(v, k) + " interpolated from file " +
                          fmt::adjustl_trim(v.sigmacalc_table.sigmacalc_name(k, g, e)) +
                          " is in file " + fmt::adjustl_trim(xs.nonrut_file(k, g, e)));
        }
    }
}

void resonance_lines(const Vlkcom& v, ResultLines& out, int g) {
    const GeometrySetup& gs = v.geometry_setup;
    if (gs.res_conv_none(g)) {
        out.push_back("No \"resonance\" resolution convolution done on any element");
    } else if (gs.res_conv_all(g)) {
        out.push_back("\"Resonance\" resolution convolution done on all elements");
    } else {
        for (int k = 1; k <= v.sizing.nels; ++k) {
            if (v.xsec_table.res_active(k, g)) {
                out.push_back("\"Resonance\" resolution convolution done on " + stored_el(v, k));
            }
        }
    }
}

bool other_particle(const Vlkcom& v, int g) {
    const GeometrySetup& gs = v.geometry_setup;
    return gs.z1(g, 1) != gs.z1(g, 2) || gs.m1(g, 1) != gs.m1(g, 2);
}

// The stopping models: one summary line when every table uses one model, else one line per
// element, model and leg.
void stopping_model_lines(const Vlkcom& v, ResultLines& out, int g) {
    using enum StoppingModel;
    const StoppingSet& st = v.stopping_set;
    const int n = v.sizing.nelstot;
    const StoppingModel first = n > 0 ? st.stop_model(g, 1, 1) : kNone;
    bool one_model = n > 0;
    for (int leg = 1; leg <= 2; ++leg) {
        for (int k = 1; k <= n; ++k) one_model = one_model && st.stop_model(g, leg, k) == first;
    }
    auto model_text = [&](StoppingModel m) -> std::string {
        switch (m) {
            case kZbl1990: return "ZBL1990";
            case kZbl2000: return "ZBL2000";
            case kMstar: return "MSTAR version 3.12";
            case kGenerator: return "SRIM version " + fmt::pad(v.installation.srim_version, 12);
            default: return "";
        }
    };
    if (one_model && first >= kZbl1990 && first <= kGenerator) {
        out.push_back("All stopping powers are " + model_text(first));
        return;
    }
    for (int k = 1; k <= n; ++k) {
        for (const StoppingModel m : {kZbl1990, kZbl2000, kGenerator, kMstar}) {
            if (st.stop_model(g, 1, k) != m) continue;
            const std::string tail = " in " + stored_el(v, k) + " is " + model_text(m);
            out.push_back("Stopping power of " + stored_ion(v, g, 1) + tail);
            if (st.stop_model(g, 2, k) == m && other_particle(v, g)) {
                out.push_back("Stopping power of " + stored_ion(v, g, 2) + tail);
            }
        }
    }
}

// The element-or-molecule slot whose stopping is being searched, 0 when none.
int searched_slot(const Vlkcom& v) {
    return v.stopping_fit.stop_fitted ? v.stopping_fit.stop_fit_index : 0;
}

// Stopping powers read from files, then the scaling factors.
void stopping_file_lines(const Vlkcom& v, ResultLines& out, int g) {
    const StoppingSet& st = v.stopping_set;
    const bool rbs = v.geometry_setup.is_rbs(g);
    const int slot = searched_slot(v);
    auto file_line = [&](int leg, int index, const std::string& what, const std::string& name) {
        out.push_back("Stopping power of " + stored_ion(v, g, leg) + what + name +
                      (st.stop_model(g, leg, index) == StoppingModel::kUserTable ? " read from (E,[S]) file "
                                                                                 : " read from a1-a8 file ") +
                      fmt::adjustl_trim(st.stop_file(g, leg, index)));
    };
    for (int k = 1; k <= v.sizing.nelstot; ++k) {
        for (int leg = 1; leg <= 2; ++leg) {
            if (!st.stop_from_file(g, leg, k) || k == slot || (rbs && leg == 2)) continue;
            file_line(leg, k, " in element ", stored_el(v, k));
        }
    }
    const int first_molecule = v.sizing.nelstot_final;
    for (int m = 1; m <= v.sizing.nmols; ++m) {
        for (int leg = 1; leg <= 2; ++leg) {
            const int index = first_molecule + m;
            if (!st.mol_own_stop(g, leg, m) || index == slot || (rbs && leg == 2)) continue;
            file_line(leg, index, " in molecule ", fmt::adjustl_trim(v.sample_molecule.molname(m)));
        }
    }
    for (int k = 1; k <= v.sizing.nelstot; ++k) {
        const std::string in = " in " + stored_el(v, k) + " is scaled by a factor of ";
        if (st.scalese(g, k, 1) != 1) {
            out.push_back("Stopping power of " + stored_ion(v, g, 1) + in + fmt::F_or_E(st.scalese(g, k, 1), 7, 4));
        }
        if (st.scalese(g, k, 2) != 1 && other_particle(v, g)) {
            out.push_back("Stopping power of " + stored_ion(v, g, 2) + in + fmt::F_or_E(st.scalese(g, k, 2), 7, 4));
        }
    }
}

// The term a point adds to the figure of merit: its squared normalised residual x, or,
// in the log-damped form beyond the cut-off c, c + ln(1 + x - c).
float figure_term(const Vlkcom& v, float x) {
    const RunOptions& ro = v.run_options;
    const float c = ro.log_cutoff0_sq;
    return ro.x2_plain || x <= c ? x : c + std::log(1.0f + x - c);
}

// Sum over the fitting windows of spectrum g of the simulated spectrum against the
// measured one, each channel weighted by the variance of its counts; n counts the points.
// Window 1 starts low_shift channels above its first channel, the others not before that.
float written_channel_sum(const Vlkcom& v, int g, float& n) {
    const GeometrySetup& gs = v.geometry_setup;
    const FArray<float, 2>& data = v.spectrum_set.data;
    const bool log_layout = gs.is_sims(g) && gs.sims_log(g);
    const int first = std::max(gs.nroi(g) >= 1 ? gs.roi_lo(g, 1) + v.synthesis_memory(g).low_shift : 1, 1);
    const auto window = [&](int k) {
        return ChannelRange{std::max(first, gs.roi_lo(g, k)), std::min(gs.roi_hi(g, k), gs.nch(g))};
    };
    // max(d, 4) (a point that is the mean of f counts: max(f d, 4) / f^2), or on a
    // logarithmic scale (ln sqrt(max(d, 4)))^2: never 0, so every channel counts.
    const int f = averaged_points(v, g);
    const auto variance = [&](int c) {
        if (!log_layout) return mean_count_variance(data(c, g), f);
        const float l = std::log(std::sqrt(std::max(data(c, g), 4.0f)));
        return l * l;
    };
    return window_sum(v, v.spectrum_set, g, data, window, variance, [&](float x) { return figure_term(v, x); }, n);
}

// The figure of merit of the spectrum as written in its fit file: the simulated against
// the measured counts over the fitting windows, each channel weighted by max(d, 4) (data
// on a logarithmic scale by (ln sqrt(max(d, 4)))^2), the log-damped form at the cut-off
// the user gave, divided by the number of points when the figure is normalised (a PIXE
// spectrum's plain sum never is). The fit's own target, penalty and working cut-off play no
// part: this is the figure of the spectrum a reader sees.
// Whether the figure of spectrum g is divided by its number of points (and, in a fit, by
// the number of spectra): a normalised figure is, except the plain sum of a PIXE spectrum.
bool figure_normalised(const Vlkcom& v, int g) {
    return v.run_options.x2_normalised && (!v.geometry_setup.is_pixe(g) || !v.run_options.x2_plain);
}

// n: the points compared.
float written_figure(const Vlkcom& v, int g, float& n) {
    const GeometrySetup& gs = v.geometry_setup;
    n = 0;
    float s = 0;
    if (gs.is_rbs(g) || gs.is_erda(g) || gs.is_nra(g) || gs.is_nrp(g) || gs.is_sims(g)) {
        s = written_channel_sum(v, g, n);
    } else if (gs.is_pixe(g)) {
        s = line_sum(v, v, v.spectrum_set, g, [&](float x) { return figure_term(v, x); }, n);
    }
    if (!figure_normalised(v, g)) return s;
    return n > 0.0f ? s / n : 0.0f;
}

void closing_lines(const Vlkcom& v, ResultLines& out, int g) {
    const GeometrySetup& gs = v.geometry_setup;
    if (gs.charge_state_from_file(g, 1)) {
        out.push_back("Effective charge state on way in read from file " +
                      fmt::pad(gs.charge_state_file(g, 1), kStoredName));
    }
    if (gs.charge_state_from_file(g, 2)) {
        out.push_back("Effective charge state on way out read from file " +
                      fmt::pad(gs.charge_state_file(g, 2), kStoredName));
    }
    if (!v.spread_setup.tschalar_on(g)) out.push_back("Tschalar effect turned off by user");
    const int link = v.batch_entry.link1(v.isample, g);
    if (link != 0) {
        out.push_back(fmt::Line().text("Simulation attached to spectrum ").i(link, 2).str());
    } else {
        // A figure over no point is no fit: it is said so, never shown as a perfect 0.
        float n = 0;
        const float written = written_figure(v, g, n);
        if (n > 0.0f) {
            out.push_back(fmt::Line().text("Partial chisquared ").e(written, 10, 4).str());
        } else {
            out.push_back("Partial chisquared: none, no point of the fitting windows compared");
        }
        // A fit minimises its own figure: against its fit target, with the layer penalty
        // and the working cut-off of the annealing, a normalised figure per spectrum
        // divided by the number of spectra that have a figure of their own; shown per
        // spectrum as one spectrum's. The plain sum of a PIXE spectrum is divided by
        // neither, and is shown as it is.
        const float chi = v.best_state.chig0x(g);
        if (v.run_options.option_number != 0 && (n == 0.0f || !std::isfinite(chi))) {
            out.push_back("Figure of merit of the fit: none, no point compared");
        } else if (v.run_options.option_number != 0 && simulates_nothing(v, g)) {
            // A state without a spectrum matches nothing, however low its figure.
            out.push_back(fmt::Line().text("Figure of merit of the fit: none, the state reached simulates no "
                                           "counts in the fitting windows (figure ")
                              .e(figure_normalised(v, g) ? chi * v.simulation.nspec_eff : chi, 10, 4)
                              .text(")")
                              .str());
        } else if (v.run_options.option_number != 0) {
            out.push_back(fmt::Line().text("Figure of merit of the fit ")
                              .e(figure_normalised(v, g) ? chi * v.simulation.nspec_eff : chi, 10, 4)
                              .str());
        }
    }
    out.push_back("");
}

void physics_lines(const Vlkcom& v, ResultLines& out, int g) {
    const GeometrySetup& gs = v.geometry_setup;
    const Screening screen = v.ds_setup.screen_code(g);
    if (screen == Screening::kLEcuyer) out.push_back("L'Ecuyer screening");
    if (screen == Screening::kNone) out.push_back("No screening");
    double_scattering_lines(v, out, g);
    if (v.pileup_setup.lld_set(g)) {
        out.push_back(fmt::Line().text("LLD channel ").i_or_wider(v.pileup_setup.lld_ch(g), 3)
                          .text(" for pileup calculation").str());
    }
    if (v.detector_setup.effi_flag(g)) {
        if (gs.is_nrp(g)) {
            out.push_back(fmt::Line().text("Detector efficiency is ").e(v.detector_setup.effi(1, g), 12, 5).str());
        } else {
            out.push_back("Detector efficiency file " + fmt::adjustl_trim(v.detector_setup.effi_file(g)));
        }
    }
    foil_lines(v, out, g);
    correction_lines(v, out, g);
    cross_section_lines(v, out, g);
    resonance_lines(v, out, g);
    if (gs.autol_off(g)) out.push_back("Autolayer option turned off by user");
    if (v.spread_setup.flag_lowe(g)) out.push_back("Low energy correction applied");
    if (!gs.is_sims(g)) stopping_model_lines(v, out, g);
    stopping_file_lines(v, out, g);
    closing_lines(v, out, g);
}

// The eight coefficients of the stopping formula and the table name of a searched slot.
void searched_stopping_lines(const Vlkcom& v, ResultLines& out, int g, int leg, int index,
                             const std::string& table_name) {
    out.push_back("[S](E) written to file " + fmt::pad(table_name, 10));
    fmt::Line l;
    l.text("Parameters ZBL90 a1-a8:");
    for (int c = 1; c <= 8; ++c) l.x(1).e(stopping_coefficient(v, g, leg, index, c), 11, 5);
    out.push_back(std::move(l).str());
}

}  // namespace

bool simulates_nothing(const Vlkcom& v, int g) {
    const GeometrySetup& gs = v.geometry_setup;
    if (!(gs.is_rbs(g) || gs.is_erda(g) || gs.is_nra(g) || gs.is_nrp(g))) return false;
    double simulated = 0, measured = 0;
    for (int k = 1; k <= gs.nroi(g); ++k) {
        for (int c = std::max(gs.roi_lo(g, k), 1); c <= std::min(gs.roi_hi(g, k), gs.nch(g)); ++c) {
            simulated += std::fabs(v.spectrum_set.totspc(c, g));
            measured += v.spectrum_set.data(c, g);
        }
    }
    return simulated == 0.0 && measured > 0.0;
}

std::string stopping_table_name(const Vlkcom& v, bool molecule, int k) {
    return std::string(molecule ? "sm" : "se") + I3_2_A2(v.isample) + I3_2_A2(k) + ".dat";
}

ResultLines stopping_table_lines(const Vlkcom& v, const std::string& name) {
    const fmt::FiniteOnly finite(name + " (energy, stopping power)");
    const StoppingFit& sf = v.stopping_fit;
    ResultLines table;
    const int n = std::min(sf.fitsc_npts, v.sizing.innstop);
    for (int i = 1; i <= n; ++i) {
        table.push_back(fmt::list(sf.e_fitsc(i), v.derived_tables.fitsc_stopping(i)));
    }
    return table;
}

void results_spectrum_block(const Vlkcom& v, ResultLines& out, int g) {
    const GeometrySetup& gs = v.geometry_setup;
    out.push_back("File: " + fmt::adjustl_trim(gs.data_file(g)) + layout_text(v, g) +
                  " Geometry file " + fmt::adjustl_trim(v.batch_entry.geo_file(v.isample, g)));
    out.push_back(fmt::Line().text("Compressed to ").i(gs.nch(g), 5).text(" channels, ").str() +
                  pileup_text(v, g));
    if (gs.auto_sublayers(g)) out.push_back("Autolayer option was used.");
    out.push_back(resolution_line(v, g));
    if (!gs.is_sims(g)) {
        if (v.spread_setup.depth_prog_on(g)) {
            depth_program_lines(v, out, g);
        } else {
            straggling_file_lines(v, out, g);
        }
    }
    for (std::string& line : technique_lines(v, g)) out.push_back(std::move(line));
    beam_foil_energy_line(v, out, g);
    calibration_lines(v, out, g);
    physics_lines(v, out, g);
}

std::vector<std::string> results_stopping_search(const Vlkcom& v, ResultLines& out) {
    std::vector<std::string> tables;
    const int slot = searched_slot(v);
    if (slot == 0) return tables;
    const int g = v.stopping_fit.stop_fit_geo;
    const StoppingSet& st = v.stopping_set;
    const GeometrySetup& gs = v.geometry_setup;
    for (int k = 1; k <= v.sizing.nels; ++k) {
        for (int leg = 1; leg <= 2; ++leg) {
            if (!st.stop_from_file(g, leg, k) || k != slot || (gs.is_rbs(g) && leg == 2)) continue;
            out.push_back("Stopping power search of " + stored_ion(v, g, leg) + " on element " +
                          fmt::adjustl_trim(v.sample_element.el_name(k)) + " initial guess in file " +
                          fmt::adjustl_trim(st.stop_file(g, leg, k)));
            tables.push_back(stopping_table_name(v, false, k));
            searched_stopping_lines(v, out, g, leg, k, tables.back());
        }
    }
    const int first_molecule = v.sizing.nelstot_final;
    for (int m = 1; m <= v.sizing.nmols; ++m) {
        for (int leg = 1; leg <= 2; ++leg) {
            const int index = first_molecule + m;
            if (!st.mol_own_stop(g, leg, m) || index != slot) continue;
            out.push_back("Stopping power search of " + stored_ion(v, g, leg) + " on molecule " +
                          fmt::adjustl_trim(v.sample_molecule.molname(m)) + " initial guess in file " +
                          fmt::adjustl_trim(st.stop_file(g, leg, index)));
            tables.push_back(stopping_table_name(v, true, m));
            searched_stopping_lines(v, out, g, leg, index, tables.back());
        }
    }
    out.push_back(" ");
    return tables;
}

}  // namespace vlk
