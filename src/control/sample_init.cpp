#include "control/sample_init.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "datamodel/calibration_scale.h"
#include "datamodel/input_places.h"
#include "elements/data_files.h"
#include "elements/element_names.h"
#include "elements/element_table.h"
#include "elements/installation.h"
#include "elements/molecule_density.h"
#include "fit/experiment_limits.h"
#include "fit/recalc.h"
#include "input/channel_counts.h"
#include "input/geometry_header.h"
#include "input/geometry_keywords.h"
#include "input/mcmc_settings.h"
#include "input/missing_files.h"
#include "input/parameter_limits.h"
#include "input/stopping_options.h"
#include "input/text_file.h"
#include "input/value_limits.h"
#include "output/final_tables.h"
#include "physics/builtin_xsec.h"
#include "physics/channels.h"
#include "physics/derived_tables.h"
#include "physics/detector_response.h"
#include "physics/energy_limits.h"
#include "physics/foils.h"
#include "physics/kinematics.h"
#include "physics/reaction_setup.h"
#include "physics/stopping_tables.h"
#include "physics/xsec_loading.h"
#include "depth/straggling_tables.h"
#include "dscatt/ds_events.h"
#include "platform/run_stop.h"
#include "toolbox/constants.h"
#include "toolbox/format.h"
#include "control/spectrum_selection.h"
#include "toolbox/numerics.h"

namespace vlk {

namespace {

int spectra(const Vlkcom& v) { return v.sizing.ngeom(v.isample); }

std::unique_ptr<TextFile> open_geometry(Vlkcom& v, int g) {
    const std::string& name = v.batch_entry.geo_file(v.isample, g);
    auto file = TextFile::open(name);
    if (!file) {
        v.platform->console_write(geometry_file_problem(v, g, 132));
        throw RunStop(" ", 1, true);
    }
    return file;
}

// Straggling, cross-section, multiple-scattering and thin-film defaults that the keyword
// sections of the geometry files overwrite.
void reset_keyword_state(Vlkcom& v) {
    for (int g = 1; g <= spectra(v); ++g) {
        v.spread_setup.stragg_model(g) = StragglingModel::kChuYang;
        v.spread_setup.stragg_state(g) = StragglingState::kStraggling;
        v.spread_setup.f_strag(g) = 1.0f;
        v.synthesis_memory(g).low_shift = 0;
    }
    const std::string blank(132, ' ');
    for (int g = 1; g <= spectra(v); ++g) {
        for (int i = 1; i <= v.sizing.nels; ++i) {
            v.xsec_table.nonrut_on(i, g) = false;
            v.xsec_table.nonrut_file(i, g, 1) = blank;
            v.xsec_table.nonrut_file(i, g, 2) = blank;
            v.xsec_table.nonrut_line(i, g) = 0;
            v.ms_poly.ms_limit(i, g) = 0;
            for (int c = 1; c <= 4; ++c) v.ms_poly.mspoly(i, c, g) = 0.0f;
            v.ms_poly.ms_mode(i, g) = 0;
            v.thin_film_ps.cpstf(i, g) = 0.0f;
            v.thin_film_ps.tf_first(i, g) = 0;
            v.thin_film_ps.tf_last(i, g) = 0;
        }
    }
}

void reset_fit_flags(Vlkcom& v) {
    for (int g = 1; g <= spectra(v); ++g) {
        v.fit_flags.recalc(g) = true;
        v.geometry_setup.stop_fit_on(g) = false;
        v.geometry_setup.nmols_stop(g) = 0;
    }
    v.stopping_fit.stop_fitted = false;
    v.stopping_fit.stop_fit_index = 0;
    // The keyword sections set the cross-section fit again: nothing of an earlier sample's.
    v.xsec_fit.xnr_fitted = false;
    v.xsec_fit.xnr_fit_geo = 0;
    v.xsec_fit.xnr_fit_line_geo = v.xsec_fit.xnr_fit_line = 0;
    v.sample.lld_any = v.sample.lld_onlyfit = v.sample.lld_fit = false;
}

// Header, keyword section and stopping lines of the geometry file of spectrum g.
void read_geometry_file(Vlkcom& v, int g) {
    GeometrySetup& gs = v.geometry_setup;
    select_spectrum(v, g);
    gs.is_rbs(g) = gs.is_erda(g) = gs.is_nra(g) = gs.is_ndp(g) = gs.is_pixe(g) = false;
    auto geo = open_geometry(v, g);
    IREADGEO(v, *geo);
    const int header_lines = geo->line_number();

    // Distance in channels at which the resolution Gaussian falls to 1/100 of its peak.
    const float reach = std::sqrt(2.0f * std::log(100.0f));
    // A resolution or gain of no detector gives a distance beyond any spectrum, kept within
    // kChannelReach before the conversion.
    v.spread_setup.res_halfwidth(g) =
        int_part_within(reach * v.geo_params.exp_par(exp_slot::kFwhm, g) / kFwhmPerSigma /
                                v.geo_params.exp_par(exp_slot::kGain, g) +
                            0.5f,
                        -kChannelReach, kChannelReach);

    for (int leg = 1; leg <= 2; ++leg) {
        for (int k = 1; k <= v.sizing.nelstot_final + v.sizing.nmols; ++k) v.stopping_set.scalese(g, k, leg) = 1.0f;
        for (int k = 1; k <= v.sizing.nelstot_final; ++k)
            v.stopping_set.stop_model(g, leg, k) = StoppingModel::kZbl2000;
    }
    for (int k = 1; k <= v.sizing.nels; ++k) v.ms_poly.ms_fit(k, g) = 0;

    READMS(v, *geo);
    geo.reset();
    auto again = open_geometry(v, g);
    READMS_STOP(v, *again, header_lines);
    again.reset();

    const StragglingShape shape = v.spread_setup.stragg_shape(g);
    const bool gaussian = shape == StragglingShape::kGaussian;
    const bool straggling = v.spread_setup.stragg_state(g) >= StragglingState::kStraggling;
    if (straggling && (gaussian || shape == StragglingShape::kGamma)) {
        v.platform->message(" Geometry " + fmt::I(g, 3) + " " + fmt::pad(v.batch_entry.geo_file(v.isample, g), 132) +
                            (gaussian ? " has Gaussian straggling" : " has gamma straggling"));
    }
    if (v.batch_entry.link1(v.isample, g) != 0) v.sample.n_spectra_fit -= 1.0f;
}

void set_charges(Vlkcom& v) {
    for (int g = 1; g <= spectra(v); ++g) {
        PileupSetup& p = v.pileup_setup;
        const float charge = v.batch_entry.carga(v.isample, g) * v.detector_setup.omega(g);
        if (p.realtime(g) == 0.0f || p.livetime(g) == 0.0f) {
            p.live_real(g) = 1.0f;
            v.geo_params.exp_par(exp_slot::kCharge, g) = charge;
        } else {
            p.live_real(g) = p.livetime(g) / p.realtime(g);
            v.geo_params.exp_par(exp_slot::kCharge, g) = charge * p.live_real(g);
        }
    }
}

void set_limits(Vlkcom& v) {
    CHANGPAR(v);
    if (v.run_options.talk_char == 'r') {
        CHPAR_REPEAT(v);
        CHANGPAR_2(v);
    }
    // The tables made from here on cover the beam energies the run can reach.
    keep_beam_energy_reach(v);
}

// ERDA with double scattering: recoils made in the absorber foil count when the foil's first
// layer holds the recoil element itself.
void check_recoils_in_foil(Vlkcom& v, int g) {
    const int r = v.geometry_setup.recoil_el(g);
    for (int k = 1; k <= v.detector_setup.nelsfoil(g, 1); ++k) {
        std::string name = v.foil_tables.foil_name(k, g, 1);
        std::string symbol;
        int z = 0;
        int a = 0;
        float mass = 0.0f;
        ID(v, name, symbol, z, mass, a);
        if (mass == v.sample_element.m(r) && z == v.sample_element.z2(r)) v.ds_setup.ds_foil(g) = true;
    }
}

// Energy-spread table of two points, beam energy and 0 with a spread of 0.1 keV, for every
// element whose spread the depth programs do not compute.
void fixed_spread_tables(Vlkcom& v, int g) {
    DepthTables& d = v.depth_tables;
    for (int i = 1; i <= v.sizing.nels; ++i) {
        if (!v.xsec_table.res_active(i, g) || d.depth_mode(g, i) >= DepthMode::kComputed) continue;
        d.depth_npts(g, i) = 2;
        v.xsec_table.res_active(i, g) = false;
        d.depth(g, i, 1, 1) = v.geo_params.exp_par(exp_slot::kBeamEnergy, g);
        d.depth(g, i, 1, 2) = 0.0f;
        for (int leg = 1; leg <= 2; ++leg)
            for (int p = 1; p <= 2; ++p) d.de_depth(g, i, leg, p) = 0.1f;
    }
}

// Energy (keV) at the low edge of channel c of spectrum g, with every fitted calibration term
// at the end of its range that lowers it: the least energy the channel can come to in a fit.
float least_channel_energy(const Vlkcom& v, int g, int c) {
    const GeoParams& p = v.geo_params;
    auto least = [&](int slot) {
        const float x = p.exp_par(slot, g);
        return p.fit_par(slot, g) ? std::min(x, p.xparx(g, slot, 1)) : x;
    };
    const auto e = static_cast<float>(c - 1);
    return (least(exp_slot::kQuadratic) * e + least(exp_slot::kGain)) * e + least(exp_slot::kOffset);
}

// Most energy (keV) a detected particle of spectrum g can bring to the detector signal, with the
// allowance for channels and resolution that emaxfoil carries. Behind an absorber foil, dead
// layer or non-ionising loss it is the most energetic particle's energy after them (taken one
// grid step up, as the foil tables are read at the nearest grid point), with the allowance
// widened by the foil's own spread (five standard deviations of straggling and thickness
// spread) and by the foil's widening of the spread it is handed. It never exceeds the energy
// without the foil: a foil of spread thickness may be crossed where it is thinnest. Recoils
// made in the foil itself cross only part of it and are given the energy without the foil.
// Only the particles that come out of the foil count: the straggling summed over the path of
// one that stops in it says nothing of those that pass, and 0 is returned when the foil stops
// every particle the spectrum can have.
float detected_reach(const Vlkcom& v, int g) {
    const DetectorSetup& d = v.detector_setup;
    const float bare = d.emaxfoil(g);
    if (!(d.foil_on(g) || d.dead_on(g) || d.nil_on(g) || d.active_on(g)) || v.ds_setup.ds_foil(g)) return bare;
    const FArray<float, 2>& p = v.geo_params.exp_par;
    float margin = 3.0f * file_gain(v, g) + p(exp_slot::kFwhm, g);
    if (v.geometry_setup.is_nra(g)) margin = std::max(0.0f, margin);
    const int npts = v.run_constants.nfoil_energies;
    const int top = std::min(npts, foil_grid_point(v, g, bare - margin) + 1);
    float out = 0.0f, variance = 0.0f, widening = 1.0f;
    bool passes = false;
    for (int j = 1; j <= top; ++j) {
        const float entry = d.bfoil(g) + static_cast<float>(j) * d.afoil(g);
        // What is left of the energy, less a rounding of the losses that add up to it.
        if (!(entry - d.deltfoil(j, g) > kFoilStopped * entry)) continue;
        passes = true;
        out = std::max(out, d.bfoil(g) + static_cast<float>(j + 1) * d.afoil(g) - d.deltfoil(j, g));
        variance = std::max(variance, d.stragg2_foil(j, g));
        widening = std::max(widening, std::sqrt(d.tschalar_foil(j, g)));
    }
    if (!passes) return 0.0f;
    return std::min(bare, out + std::max(0.0f, margin) * widening + 5.0f * std::sqrt(variance));
}

// Below this many keV a beam for backscattering, recoils or reactions is taken to be written in
// MeV: accelerators for these methods deliver some hundred keV and more, while an energy in MeV
// stays below 100 for every beam but the heaviest-ion recoil work.
constexpr float kBeamLikelyInMeV = 100.0f;

// A backscattering or recoil spectrum whose beam lies below kBeamLikelyInMeV but whose windows
// start low enough to catch its particles runs as written (medium-energy scattering may use
// such a beam), but the beam is most likely written in MeV: the run says so.
void warn_beam_likely_in_mev(Vlkcom& v, int g) {
    const GeometrySetup& gs = v.geometry_setup;
    if (!(gs.is_rbs(g) || gs.is_erda(g))) return;
    const DetectorSetup& d = v.detector_setup;
    const float e0 = d.beamfoil_on(g) ? d.e0_beamfoil(g) : v.geo_params.exp_par(exp_slot::kBeamEnergy, g);
    if (!(e0 < kBeamLikelyInMeV)) return;
    v.platform->message(" Warning: geometry " + fmt::trim(v.batch_entry.geo_file(v.isample, g)) + ": the beam energy " +
                        fmt::shortest(e0) + " keV (file " + header_line_where(v, g, geo_header::kBeamEnergy) +
                        ") is below " + fmt::shortest(kBeamLikelyInMeV) +
                        " keV; the spectrum is simulated as written. If the beam energy is written in MeV, write it "
                        "in keV.");
}

// The fitting windows of spectrum g in the data file's channels, with their energies.
std::string windows_text(const Vlkcom& v, int g) {
    const GeometrySetup& gs = v.geometry_setup;
    auto kev = [](float e) { return fmt::adjustl_trim(fmt::F(e, 14, 1)); };
    // Summed channel x holds the file's channels f (x - 1) + 1 .. f x.
    const int f = gs.xcmprfct(g) >= 1.0f ? static_cast<int>(gs.xcmprfct(g)) : 1;
    std::string windows;
    for (int k = 1; k <= gs.nroi(g); ++k) {
        windows += (k > 1 ? "; channels " : "channels ") + std::to_string(f * (gs.roi_lo(g, k) - 1) + 1) + "-" +
                   std::to_string(f * gs.roi_hi(g, k)) + " at " + kev(CHANNEL2E(v, g, gs.roi_lo(g, k))) + "-" +
                   kev(CHANNEL2E(v, g, gs.roi_hi(g, k))) + " keV";
    }
    return windows;
}

// The start of the message of a spectrum whose detected particles reach no window: the
// geometry file, and the beam energy of line 4 (thermal neutrons for a neutron depth profile,
// whose line 4 holds the cross section) that gives them at most `most` keV.
std::string unreached_windows_start(const Vlkcom& v, int g, float most) {
    const DetectorSetup& d = v.detector_setup;
    const float e0 = d.beamfoil_on(g) ? d.e0_beamfoil(g) : v.geo_params.exp_par(exp_slot::kBeamEnergy, g);
    const std::string beam = v.geometry_setup.is_ndp(g)
                                 ? "Thermal neutrons give"
                                 : "The beam energy " + fmt::shortest(e0) + " keV (file " +
                                       header_line_where(v, g, geo_header::kBeamEnergy) + ") gives";
    return " Geometry " + fmt::trim(v.batch_entry.geo_file(v.isample, g)) +
           ": no detected particle reaches the fitting windows\n " + beam + " detected particles at most " +
           fmt::adjustl_trim(fmt::F(most, 14, 1)) + " keV";
}

// The detector-side layers of spectrum g stop every particle it can detect: all the set-up can
// tell (the fastest particle any beam energy gives), or, once a synthesis has run, all the
// products of a reaction spectrum's sample.
bool layers_stop_all(const Vlkcom& v, int g) {
    if (!(detected_reach(v, g) > 0.0f)) return true;
    const GeometrySetup& gs = v.geometry_setup;
    const DetectorSetup& d = v.detector_setup;
    const SynthesisMemory& m = v.synthesis_memory(g);
    return gs.is_nra(g) && !gs.is_nrp(g) && (d.foil_on(g) || d.dead_on(g)) && m.products_front > 0.0f &&
           !m.products_pass;
}

// Another spectrum of the sample is added channel by channel into the same spectrum as g (the
// batch's "(n)" and "<n>", or g is spectrum n itself) and its particles come through its
// detector-side layers: the measured spectrum holds them, and a foil that stops g's particles
// alone (the alphas of one branch of a neutron capture, the tritons of the other passing) is
// no fault.
bool added_spectrum_reached(const Vlkcom& v, int g) {
    const FArray<int, 2>& link = v.batch_entry.link1;
    if (!link.allocated()) return false;
    const int s = v.isample;
    const int root = link(s, g) != 0 ? link(s, g) : g;
    for (int h = 1; h <= spectra(v); ++h) {
        if (h == g || (h != root && link(s, h) != root) || v.geometry_setup.is_pixe(h)) continue;
        if (!layers_stop_all(v, h)) return true;
    }
    return false;
}

// A backscattering, recoil or reaction spectrum whose fitting windows all lie above the most
// energy a detected particle can bring (a beam energy written in MeV, say, or a foil that stops
// every particle of the windows) would be simulated empty: the run ends here, naming the beam
// energy and the windows in the file's channels. So does one behind a foil that stops every
// detected particle, whatever its windows (a neutron depth profile is checked for that alone:
// its line 4 holds no beam energy).
void check_windows_reachable(Vlkcom& v, int g) {
    const GeometrySetup& gs = v.geometry_setup;
    if (!(gs.is_rbs(g) || gs.is_erda(g) || gs.is_nra(g)) || gs.is_nrp(g)) return;
    const int n = gs.nroi(g);
    if (n < 1) return;
    const float reach = detected_reach(v, g);
    const bool stopped = !(reach > 0.0f);
    const DetectorSetup& d = v.detector_setup;
    const float e0 = d.beamfoil_on(g) ? d.e0_beamfoil(g) : v.geo_params.exp_par(exp_slot::kBeamEnergy, g);
    if (stopped && (gs.is_ndp(g) || !(e0 < kBeamLikelyInMeV))) {
        if (added_spectrum_reached(v, g)) return;
        detector_layers_stop_all(v, g, d.emaxfoil(g));
    }
    if (gs.is_ndp(g)) return;
    for (int k = 1; k <= n && !stopped; ++k) {
        if (!(least_channel_energy(v, g, gs.roi_lo(g, k)) > reach)) {
            warn_beam_likely_in_mev(v, g);
            return;
        }
    }
    const std::string hint = e0 < kBeamLikelyInMeV ? ". The beam energy is written in keV, not MeV."
                                                   : ". Every window lies above the highest energy a detected particle can have.";
    fatal(*v.platform, unreached_windows_start(v, g, stopped ? d.emaxfoil(g) : reach) + ", below every fitting window (file " +
                           header_line_where(v, g, geo_header::kWindows) + "): " + windows_text(v, g) + hint);
}

// A PIXE or charged-particle reaction spectrum whose beam energy lies below kBeamLikelyInMeV
// had it written in MeV. The window check cannot see it: a PIXE spectrum has no channels, and
// a reaction's Q value gives its products some MeV whatever the beam. PIXE beams have some
// hundred keV and more (the ionisation cross sections of the K and L shells fall by orders of
// magnitude below that), and a reaction at a beam of tens of keV lies far below the Coulomb
// barrier of every target but hydrogen's isotopes. A neutron beam (line 4 then holds the
// thermal cross section) and a resonance scan (its energies come from the data file) are not
// concerned.
void check_beam_in_kev(Vlkcom& v, int g) {
    const GeometrySetup& gs = v.geometry_setup;
    const bool pixe = gs.is_pixe(g);
    if (!(pixe || gs.is_nra(g)) || gs.is_ndp(g) || gs.is_nrp(g)) return;
    const float e0 = v.geo_params.exp_par(exp_slot::kBeamEnergy, g);
    if (!(e0 < kBeamLikelyInMeV)) return;
    fatal(*v.platform, " Geometry " + fmt::trim(v.batch_entry.geo_file(v.isample, g)) + ": the beam energy " +
                           fmt::shortest(e0) + " keV (file " + header_line_where(v, g, geo_header::kBeamEnergy) +
                           ") is below " + fmt::shortest(kBeamLikelyInMeV) + " keV, which no " +
                           (pixe ? "PIXE" : "nuclear reaction") +
                           " measurement uses. The beam energy is written in keV, not MeV.");
}

void scattering_setup(Vlkcom& v, int g) {
    GeometrySetup& gs = v.geometry_setup;
    if (gs.is_nra(g)) INITNRA(v);
    if (gs.is_nrp(g)) {
        INITNRP(v);
    } else {
        ICONV(v, g);
    }
    if (gs.is_rbs(g) || gs.is_erda(g)) {
        IKINEM_SIGMA_ONCE(v);
        IKINEM_SIGMA(v);
    }
    if (gs.is_erda(g) && v.detector_setup.foil_on(g) && v.ds_setup.ds_on(g)) check_recoils_in_foil(v, g);
    EMINFOILEMAXFOIL(v);
    if (gs.is_rbs(g) || gs.is_erda(g)) {
        gs.emax_inout(g, 1) = beam_energy_top(v.geo_params.exp_par(exp_slot::kBeamEnergy, g),
                                              v.geo_params.chpar(exp_slot::kBeamEnergy, g)) +
                              file_gain(v, g) +
                              2.0f * v.geo_params.exp_par(exp_slot::kFwhm, g);
        gs.emax_inout(g, 2) = v.detector_setup.emaxfoil(g);
    }
    INONRUT(v);
    ZETA4STRAGG(v, g);
    if (gs.is_nra(g)) INONRUTNRATHETA(v);
    if (gs.is_erda(g) && (gs.xnr_fit_on2(g) || gs.xnr_fit_on(g))) {
        INONRERD(v);
        INONRERD_WRITEX(v, gs.recoil_el(g), 1);
    }
    for (int i = 1; i <= v.sizing.nels; ++i)
        for (int leg = 1; leg <= 2; ++leg)
            if (v.sigmacalc_table.sigmacalc(i, g, leg)) INONRERD_WRITEX(v, i, leg);
    // The screening factors and the built-in recoil table at the model's angle, which the
    // synthesis reads.
    build_angle_xsec_tables(v, v, v, g, v.derived_tables);
    fixed_spread_tables(v, g);
    if (v.detector_setup.effi_flag(g)) EFFICIENCY(v);
}

// A resonance scan's beam spread acts through the averaging of the cross section over the
// beam's energies. Without it (no resonance averaging for the scan's element, or no computed
// energy spread) a fitted spread would be taken and move nothing: the run ends naming the
// line that asks for it. (A simulation-only run fits nothing.)
void check_scan_spread_fit(const Vlkcom& v, int g) {
    const GeometrySetup& gs = v.geometry_setup;
    if (v.run_options.option_number == 0) return;
    if (!gs.is_nrp(g) || !v.geo_params.fit_par(exp_slot::kFwhm, g)) return;
    if (v.xsec_table.res_active(gs.nr_el(g), g)) return;
    fatal(*v.platform, " Geometry " + fmt::trim(v.batch_entry.geo_file(v.isample, g)) +
                           ": the beam spread of the resonance scan is fitted (amplitude " +
                           fmt::shortest(v.geo_params.chpar(exp_slot::kFwhm, g)) + " keV, file " +
                           header_line_where(v, g, geo_header::kResolution) +
                           "), but the scan averages no cross section over the beam's energies (no "
                           "resonance averaging of its element, or no energy spread computed), so the "
                           "spread would move nothing. Give no amplitude in word 3, or switch the "
                           "energy spread on.");
}

void physics_setup(Vlkcom& v) {
    GeometrySetup& gs = v.geometry_setup;
    for (int g = 1; g <= spectra(v); ++g) {
        select_spectrum(v, g);
        if (gs.is_sims(g)) {
            INITSIMS(v);
            INONRUT(v);
            continue;
        }
        check_beam_in_kev(v, g);
        IANGLE_ONCE(v);
        IANGLE(v);
        if (gs.is_pixe(g)) {
            gs.xnnstop(g) = (beam_energy_top(v.geo_params.exp_par(exp_slot::kBeamEnergy, g),
                                             v.geo_params.chpar(exp_slot::kBeamEnergy, g)) +
                             v.geo_params.exp_par(exp_slot::kGain, g)) /
                            static_cast<float>(v.sizing.innstop);
        } else {
            scattering_setup(v, g);
            check_scan_spread_fit(v, g);
        }
        ISTOP(v);
    }
    select_spectrum(v, spectra(v) + 1);
}

// The absorber foil of a recoil or a reaction spectrum is there to stop the beam that the
// sample scatters towards the detector. The fastest of it is the beam scattered elastically
// at the surface off the sample's element that gives the highest kinematic factor at the
// detector's angle; where that one comes through the foil (the beam's own stopping in the
// foil's material), the measured spectrum can hold it while the simulation counts the
// recoils or the reaction's products only (and, for recoils with double scattering and the
// recoil element named in the foil, the scattered beam as their background). The run goes
// on as written; the set-up says so. A neutron beam (depth profiling by neutrons) scatters
// nothing a detector of charged particles counts.
void warn_scattered_beam_through_foil(Vlkcom& v, int g) {
    const GeometrySetup& gs = v.geometry_setup;
    const DetectorSetup& d = v.detector_setup;
    const bool reaction = gs.is_nra(g) && !gs.is_ndp(g) && !gs.is_nrp(g);
    if (!(gs.is_erda(g) || reaction) || !d.foil_on(g)) return;
    if (gs.is_erda(g) && v.ds_setup.ds_on(g) && v.ds_setup.ds_foil(g)) return;
    const GeoParams& p = v.geo_params;
    const float angle = p.exp_par(exp_slot::kScatteringAngle, g);
    float k = 0.0f;
    int off = 0;
    for (int i = 1; i <= v.sizing.nels; ++i) {
        const float ki = kinematic_factor(DsProcess::rbs, gs.m1(g, 1), v.sample_element.m(i), angle);
        if (ki > k) {
            k = ki;
            off = i;
        }
    }
    if (off == 0) return;
    const float scattered = k * p.exp_par(exp_slot::kBeamEnergy, g);
    const BeamThroughFoil through = beam_through_absorber_foil(v, g, scattered);
    if (!(through.behind > 0.0f)) return;
    const auto kev = [](float e) { return fmt::shortest(std::round(10.0f * e) / 10.0f); };
    v.platform->message(
        " Warning: geometry " + fmt::trim(v.batch_entry.geo_file(v.isample, g)) + ": the absorber foil (file " +
        geometry_line_where(v, g, d.foil_line(g)) + ", " + fmt::shortest(d.thfoil(g, 1)) +
        " 1e15 at/cm2) does not stop the beam that the sample scatters towards the detector: " +
        fmt::trim(gs.ion_name(g, 1)) + " of " + kev(p.exp_par(exp_slot::kBeamEnergy, g)) + " keV scattered at " +
        kev(kRadToDeg * angle) + " degrees off " + fmt::trim(v.sample_element.el_name(off)) +
        " at the surface has " + kev(scattered) + " keV, and " + kev(through.behind) +
        " keV behind the foil (the foil's material stops it from about " +
        fmt::shortest(std::ceil(through.range)) +
        " 1e15 at/cm2). The simulation counts the " + (reaction ? "reaction's products" : "recoils") +
        " only: the measured spectrum may hold scattered beam particles that the simulated one does not.");
}

void foil_setup(Vlkcom& v) {
    GeometrySetup& gs = v.geometry_setup;
    DetectorSetup& d = v.detector_setup;
    for (int g = 1; g <= spectra(v); ++g) {
        select_spectrum(v, g);
        v.synthesis_memory(g).products_front = 0.0f;  // no synthesis of this set-up yet
        if (d.beamfoil_on(g)) BEAMFOIL(v);
        if (gs.is_pixe(g)) continue;
        if (d.foil_on(g) || d.dead_on(g) || d.nil_on(g) || d.active_on(g)) FOIL(v);
        warn_scattered_beam_through_foil(v, g);
        if (d.foil_on(g) || d.dead_on(g)) {
            gs.emax_inout(g, 2) -= d.deltfoil(foil_grid_point(v, g, gs.emax_inout(g, 2)), g);
        }
    }
    // Every spectrum's foil tables first: a spectrum added into another is checked with it.
    for (int g = 1; g <= spectra(v); ++g) {
        select_spectrum(v, g);
        if (!gs.is_pixe(g)) check_windows_reachable(v, g);
    }
    select_spectrum(v, spectra(v) + 1);
}

void lowest_energies(Vlkcom& v) {
    GeometrySetup& gs = v.geometry_setup;
    for (int g = 1; g <= spectra(v); ++g) {
        select_spectrum(v, g);
        if (gs.is_pixe(g)) continue;
        if (!gs.is_nra(g) && !v.derived_tables.trans_geo(g)) {
            gs.emin_fix(g) = CHANNEL2E(v, g, gs.window_span(g).lo) - v.geo_params.exp_par(exp_slot::kGain, g);
        } else {
            gs.emin_fix(g) = 0.0f;
        }
    }
    select_spectrum(v, spectra(v) + 1);
}

void free_form_message(Vlkcom& v, const char* text) { v.platform->message(fmt::list(text)); }

}  // namespace

void detector_layers_stop_all(const Vlkcom& v, int g, float most) {
    const DetectorSetup& d = v.detector_setup;
    std::string lines;
    if (d.foil_on(g)) lines += "absorber foil: file " + geometry_line_where(v, g, d.foil_line(g));
    if (d.dead_on(g)) lines += std::string(lines.empty() ? "" : "; ") + "dead layer: file " + geometry_line_where(v, g, d.dead_line(g));
    if (!lines.empty()) lines = " (" + lines + ")";
    fatal(*v.platform, unreached_windows_start(v, g, most) +
                           " in front of the detector, and its absorber foil, dead layer or non-ionising loss" + lines +
                           " stops every one of them: no particle reaches any channel (fitting windows: file " +
                           header_line_where(v, g, geo_header::kWindows) + ", " + windows_text(v, g) + ").");
}

void check_products_reach_detector(const Vlkcom& v) {
    const GeometrySetup& gs = v.geometry_setup;
    for (int g = 1; g <= spectra(v); ++g) {
        if (!gs.is_nra(g) || gs.is_nrp(g) || !layers_stop_all(v, g) || added_spectrum_reached(v, g)) continue;
        detector_layers_stop_all(v, g, v.synthesis_memory(g).products_front);
    }
}

void init_change_amplitudes(Vlkcom& v) {
    FArray<float, 2>& chpar = v.geo_params.chpar;
    const FArray<float, 1>& def = v.run_options.chpar_default;
    const int allocated = static_cast<int>(chpar.extent(2));
    for (int j = 1; j <= allocated; ++j)
        for (int s = exp_slot::kGain; s <= exp_slot::kQuadratic; ++s) chpar(s, j) = def(s);
    const GeometrySetup& gs = v.geometry_setup;
    for (int g = 1; g <= spectra(v); ++g) {
        if (gs.is_nrp(g) || gs.is_sims(g)) chpar(exp_slot::kCharge, g) = std::min(0.05f, def(exp_slot::kCharge));
        if (gs.is_sims(g)) {
            chpar(exp_slot::kOffset, g) = std::max(def(exp_slot::kOffset), 1000.0f);
            if (v.run_options.option_number != 6) chpar(exp_slot::kGain, g) = 0.0f;
        }
    }
}

void init_fit_switches(Vlkcom& v) {
    McmcSettings& m = v.mcmc_settings;
    m.bi_mcmc = false;
    m.bi_profile_search = false;
    m.mcmc_fake_data = 0;
    m.mcmc_error_from_data = 1;
    m.mcmc_length = 0;
    m.bi_search = 0;
    RunOptions& ro = v.run_options;
    ro.fit_nlayers = ro.fit_switches_saved(1);
    ro.fit_thickness = ro.fit_switches_saved(2);
    ro.fit_composition = ro.fit_switches_saved(3);
    if (ro.option_number != 0) READMCMCBI(v);
    if (v.sample.rough_code(1) == 1) ro.fit_nlayers = 0;
}

void init_xsec_window_and_beam(Vlkcom& v) {
    XsecFit& x = v.xsec_fit;
    if (x.xnr_fit_emin == 0.0f && x.xnr_fit_emax == 0.0f) {
        x.xnr_fit_emin = 1e-32f;
        x.xnr_fit_emax = 1e32f;
    }
    float emax = -std::numeric_limits<float>::max();
    for (int g = 1; g <= spectra(v); ++g) emax = std::max(emax, v.geo_params.exp_par(exp_slot::kBeamEnergy, g));
    v.sample.max_beam_energy = emax;
}

void init_stopping_fit(Vlkcom& v) {
    StoppingFit& f = v.stopping_fit;
    if (!f.stop_fitted) return;
    StoppingSet& st = v.stopping_set;
    GeometrySetup& gs = v.geometry_setup;
    int g = f.stop_fit_geo;
    const int e = f.stop_fit_index;
    const int nfinal = v.sizing.nelstot_final;
    for (int k = 1; k <= 8; ++k) {
        v.grid_search.dmcoeff(k) = 0.05f * st.mcoeff(g, f.stop_fit_leg, e, k);
        f.xmcoeffx(k) = st.mcoeff(g, f.stop_fit_leg, e, k);
    }
    float energy = v.geo_params.exp_par(exp_slot::kBeamEnergy, g);
    for (int s = 1; s <= spectra(v); ++s) {
        if (!gs.is_rbs(s) || s == g || gs.z1(s, 1) != gs.z1(g, 1) || gs.m1(s, 1) != gs.m1(g, 1)) continue;
        for (int leg = 1; leg <= 2; ++leg) {
            if (gs.stop_fit_on(g)) {
                st.stop_file(s, leg, e) = st.stop_file(g, leg, e);
                st.stop_from_file(s, leg, e) = st.stop_from_file(g, leg, e);
                if (e > nfinal) st.mol_own_stop(s, leg, e - nfinal) = st.mol_own_stop(g, leg, e - nfinal);
            }
            for (int k = 1; k <= 8; ++k) st.mcoeff(s, leg, e, k) = st.mcoeff(g, leg, e, k);
            st.stop_model(s, leg, e) = StoppingModel::kZbl1990;
        }
        if (gs.stop_fit_on(g)) gs.stop_fit_on(s) = true;
        if (v.geo_params.exp_par(exp_slot::kBeamEnergy, s) > energy) {
            g = s;
            f.stop_fit_geo = s;
            energy = v.geo_params.exp_par(exp_slot::kBeamEnergy, s);
        }
    }
}

// A spectrum that takes over the calibration of spectrum l3 ({n} or <n> in the batch file)
// uses it on its own channels, which may run further than those of spectrum l3: there too
// the energy must rise from the first channel to the last.
void check_taken_calibration(const Vlkcom& v, int ie, int l3) {
    const GeometrySetup& gs = v.geometry_setup;
    if (gs.is_nrp(ie) || gs.is_sims(ie) || gs.is_pixe(ie)) return;
    const FArray<float, 2>& p = v.geo_params.exp_par;
    const int n = gs.nch(ie);
    if (smallest_channel_step(p(exp_slot::kGain, ie), p(exp_slot::kQuadratic, ie), n) > 0.0) return;
    fatal("The energy calibration of spectrum " + std::to_string(l3) + " (file " +
          header_line_where(v, l3, geo_header::kCalibration) + "), which the spectrum of " + batch_line_where(v, ie) +
          " takes over, turns back inside the " + std::to_string(n) +
          " channels of that spectrum: the energy must rise from the first channel to the last");
}

// A spectrum added into spectrum l1 ((n) or <n> in the batch file) is added channel by
// channel: both must have been summed alike on reading, or each summed channel would be
// added to one of other energies.
void check_summed_alike(const Vlkcom& v, int ie, int l1) {
    const GeometrySetup& gs = v.geometry_setup;
    if (l1 == 0 || gs.is_pixe(ie) || gs.is_pixe(l1) || summing_ratio(gs, ie, l1) == 1.0f) return;
    const auto summed = [&](int g) {
        const int f = gs.xcmprfct(g) >= 1.0f ? static_cast<int>(gs.xcmprfct(g)) : 1;
        return f == 1 ? std::string("keeps its channels") : "sums its channels by " + std::to_string(f);
    };
    fatal("The spectrum of " + batch_line_where(v, ie) + " is added channel by channel into spectrum " +
          std::to_string(l1) + ", but it " + summed(ie) + " and spectrum " + std::to_string(l1) + " (file " +
          header_line_where(v, l1, geo_header::kFormat) + ") " + summed(l1) +
          ": give both the same channel count after summing (argument 3, or the second number of the format line)");
}

void init_linked_spectra(Vlkcom& v) {
    GeoParams& p = v.geo_params;
    for (int ie = 2; ie <= spectra(v); ++ie) {
        const int l2 = v.batch_entry.link2(v.isample, ie);
        // A tie to a spectrum without charge or solid angle keeps the ratio 1.
        p.spec_cha(ie) = (l2 == 0 || p.exp_par(exp_slot::kCharge, l2) == 0.0f)
                             ? 1.0f
                             : p.exp_par(exp_slot::kCharge, ie) / p.exp_par(exp_slot::kCharge, l2);
        check_summed_alike(v, ie, v.batch_entry.link1(v.isample, ie));
        const int l3 = v.batch_entry.link3(v.isample, ie);
        if (l3 != 0) {
            take_calibration(v.geometry_setup, p.exp_par, ie, l3);
            check_taken_calibration(v, ie, l3);
        }
    }
}

// A "cros" line fits the points of a tabulated cross section: those of its element in the
// spectrum whose geometry file gave a cross-section file last. An element without a table
// of points there has nothing to fit or scale (and a sample without any cross-section file
// has no such spectrum at all): the run ends naming the "cros" line.
void check_fitted_xsec_table(const Vlkcom& v) {
    const XsecFit& x = v.xsec_fit;
    if (!x.xnr_fitted) return;
    const int g = x.xnr_fit_geo, el = x.xnr_fit_el;
    if (g >= 1 && v.xsec_table.nxnr(el, g) >= 1) return;
    const std::string name = fmt::trim(v.sample_element.el_name(el));
    const std::string why =
        g < 1 ? "no geometry file of the sample gives a cross-section file (a line \"" + name + " <file>\")"
              : "spectrum " + std::to_string(g) + " (" + v.batch_entry.geo_file(v.isample, g) +
                    "), the last whose geometry file gives a cross-section file, has no cross-section table of " + name;
    fatal("The \"cros\" line of " + geometry_line_where(v, x.xnr_fit_line_geo, x.xnr_fit_line) +
          " fits the tabulated cross section of " + name + ", but " + why + ": there is nothing to fit");
}

void init_fit_points_and_last_layer(Vlkcom& v) {
    const XsecFit& x = v.xsec_fit;
    check_fitted_xsec_table(v);
    if (x.xnr_fitted) {
        const int n = std::min(v.xsec_table.nxnr(x.xnr_fit_el, x.xnr_fit_geo), v.run_constants.maxnr);
        for (int i = 1; i <= n; ++i) v.xsec_fit.innr(i) = i;
    }
    // The substrate's thickness: 100 to 10000 depth steps of the sample's spectra. Without a
    // depth step (every spectrum a depth profile) those bounds would be 0 and 0, and the
    // fit would give the substrate no thickness, or drop it with the layers above it one by
    // one; the substrate then keeps the structure file's bounds, like any other layer (the
    // smallest thickness applies to every layer before the substrate's own bounds).
    if (v.sample.min_layer_thick > 0) {
        v.sample.last_thick_min = v.sample.min_layer_thick * 33.22259f;
        v.sample.last_thick_max = v.sample.min_layer_thick * 3322.259f;
    } else {
        v.sample.last_thick_min = 0.0f;
        v.sample.last_thick_max = v.sample.thick_max;
    }
}

void init_common_windows(Vlkcom& v) {
    GeometrySetup& gs = v.geometry_setup;
    for (int g = 1; g <= spectra(v); ++g) {
        const int l = v.batch_entry.link1(v.isample, g);
        if (gs.is_pixe(g) || l == 0) continue;
        for (int k = 1; k <= 5; ++k) {
            const int lo = std::min(gs.roi_lo(l, k), gs.roi_lo(g, k));
            const int hi = std::max(gs.roi_hi(g, k), gs.roi_hi(l, k));
            gs.roi_lo(g, k) = gs.roi_lo(l, k) = lo;
            gs.roi_hi(g, k) = gs.roi_hi(l, k) = hi;
        }
    }
}

// The spectra that have a figure of merit of their own (not summed into another), and per
// spectrum the number of channels within which the detector-resolution Gaussian falls to
// 1 % of its peak, sqrt(2 ln 100) sigma: the synthesis starts the fit that many channels
// above the first window channel, whose counts lack the resolution tail of the channels
// below the window that it does not simulate.
void init_figure_channels(Vlkcom& v) {
    int own = 0;
    for (int g = 1; g <= spectra(v); ++g) {
        if (v.batch_entry.link1(v.isample, g) == 0) ++own;
        const float gain = v.geo_params.exp_par(exp_slot::kGain, g);
        const float fwhm = v.geo_params.exp_par(exp_slot::kFwhm, g);
        const float w = std::sqrt(2.0f * std::log(100.0f)) * fwhm / kFwhmPerSigma / gain + 0.5f;
        // No resolution (or no usable calibration) shifts nothing; a width beyond the
        // spectrum shifts it out all the same.
        const float n = static_cast<float>(v.geometry_setup.nch(g));
        v.geometry_setup.conv_kind(g) = w > 0.0f && gain > 0.0f ? static_cast<int>(std::min(w, n)) : 0;
    }
    v.simulation.nspec_eff = static_cast<float>(own);
}

void report_constant_parts(Vlkcom& v) {
    const RunOptions& ro = v.run_options;
    if (ro.option_number == 0) return;
    if (ro.fit_nlayers == 0) free_form_message(v, "Number of layers constant in fit");
    if (ro.fit_thickness == 0) free_form_message(v, "Layer thickness constant in fit");
    if (ro.fit_composition == 0) free_form_message(v, "Layer composition constant in fit");
}

namespace {

// The spread tables made while setting up carry the model's detector resolution; the
// model's spread tables start as theirs.
void spread_tables_of_set_up(Vlkcom& v) {
    for (int g = 1; g <= spectra(v); ++g) {
        for (int i = 1; i <= v.sizing.nels; ++i) record_spread_fwhm(v, g, i, v.depth_tables);
        build_spread_tables(v, v, v, g, v.derived_tables);
    }
}

}  // namespace

void INIT(Vlkcom& v) {
    init_change_amplitudes(v);
    v.sample.layer_limit = v.run_constants.maxlay;
    CHUCOEFF(v);
    init_fit_switches(v);
    reset_keyword_state(v);

    ENVVAR(v);
    BUFFERS(v);
    ISOTOPES(v, v.run_options.isotopic_distribution == 1);
    v.sizing.nelstot = v.sizing.nels;
    MOL_DENSITY(v);
    reset_fit_flags(v);

    GET_NCH_ORIGINAL(v);
    select_spectrum(v, v.sizing.ngeom(v.isample) + 1);  // past the last spectrum, as the reading loop ends
    v.sample.n_spectra_fit = static_cast<float>(spectra(v));
    select_spectrum(v, 1);
    v.geometry_setup.ndp_iong = 0;  // the sample's own geometry files name its NDP spectrum
    for (int g = 1; g <= spectra(v); ++g) read_geometry_file(v, g);

    set_charges(v);
    set_limits(v);
    init_xsec_window_and_beam(v);
    init_stopping_fit(v);
    STOPC00(v);
    NDATAIN(v);
    v.sample.min_layer_thick = 0.0f;

    if (v.stopping_fit.stop_fitted) free_form_message(v, "stopping power search");
    if (v.stopping_fit.fitsc_mode) {
        free_form_message(v, "Fitting of a stopping curve");
        TAKE_FITTED_TABLES(v);
        select_spectrum(v, spectra(v) + 1);
        return;
    }
    init_linked_spectra(v);
    init_figure_channels(v);
    for (int g = 1; g <= spectra(v); ++g)
        for (int i = 1; i <= v.sizing.nels; ++i)
            for (int leg = 1; leg <= 2; ++leg) v.sigmacalc_table.sigmacalc(i, g, leg) = false;

    // The straggling tables of the spectra (STRAGGLING for those with stragg_state 2) join
    // the physics set-up with the energy-spread engine.
    physics_setup(v);
    init_fit_points_and_last_layer(v);
    foil_setup(v);
    init_common_windows(v);
    lowest_energies(v);
    EMINEDOUT(v);
    spread_tables_of_set_up(v);
    // The fitted stopping coefficients and cross-section points start the model's copy.
    TAKE_FITTED_TABLES(v);
    write_simulation_notes(v, v.simulation.notes);
    report_constant_parts(v);
}

}  // namespace vlk
