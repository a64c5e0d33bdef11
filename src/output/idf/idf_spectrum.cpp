// The set-up part of a "spectrum" element of the IDF document: measurement log, beam,
// geometry, detection, calibrations (with those of the spectra summed into it), reactions,
// measured data and the physics defaults of the simulation.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "datamodel/calibration_scale.h"
#include "elements/installation.h"
#include "output/idf/idf_sections.h"
#include "physics/foils.h"
#include "physics/stopping_pairs.h"
#include "platform/ascii.h"
#include "platform/paths.h"
#include "platform/run_stop.h"
#include "toolbox/format.h"
#include "toolbox/words.h"

namespace vlk::idf {

namespace {

// The sign is dropped before the conversion, so an angle held as -0.5236 rad comes out as about 30
// degrees. Angles that differ only in sign cannot be told apart in the output.
float degrees(const Vlkcom& v, float radians) {
    return std::fabs(radians) / v.run_constants.pi * 180.0f;
}

// Only the first character counts, in either case: "r", "R" and "Rect" all give "rectangular". An
// empty code is read as a blank and so ends up as "other", which also keeps code[0] from being
// read on an empty string.
std::string shape_name(const std::string& code) {
    const char c = code.empty() ? ' ' : ascii_upper(code[0]);
    return c == 'R' ? "rectangular" : c == 'C' ? "circular" : "other";
}

// Goes through shape_name so that the shape written and the decision to write a second length
// cannot disagree.
bool is_rectangular(const std::string& code) { return shape_name(code) == "rectangular"; }

// Rows of two numbers of an input file (efficiencies); the run ends when the file cannot be
// opened.
void read_curve(const Vlkcom& v, const std::string& file, std::string_view what, std::vector<float>& x,
                std::vector<float>& y) {
    // Two numbers are asked for per row, which is what the r[0] and r[1] below rely on.
    std::vector<std::vector<float>> rows;
    if (!read_rows(resolve_input_file(fmt::adjustl_trim(file)), 2, rows)) {
        fatal(*v.platform, "IDF output: cannot open the " + std::string(what) + " file " +
                               fmt::adjustl_trim(file));
    }
    // Whatever the caller's vectors held is replaced, and both are filled in step, so x and y end
    // with the same length, one entry per row.
    x.clear();
    y.clear();
    for (const auto& r : rows) {
        x.push_back(r[0]);
        y.push_back(r[1]);
    }
}

// The log is left out only when both times are exactly zero. If just one of them is known, both
// are written and the other appears as 0.
void write_log(const Vlkcom& v, int spectrum, IdfOut& out) {
    const PileupSetup& p = v.pileup_setup;
    const int g = spectrum;
    if (p.livetime(g) == 0.0f && p.realtime(g) == 0.0f) return;
    out.open(4, "log");
    out.units("s");
    out.real(5, "realtime", p.realtime(g));
    out.real(5, "livetime", p.livetime(g));
    // Units stay in force over the elements that follow, here both times, so they are dropped once
    // the last value that needs them is out. The same pairing of units and no_attributes recurs
    // throughout this code.
    out.no_attributes();
    out.close(4, "log");
}

// The beam's charge states as the stopping tables read them, in the work vectors' room.
void write_charge_state(const Vlkcom& v, int spectrum, IdfOut& out) {
    const int g = spectrum;
    // The second index picks the particle: 1 is the beam, as in ion_name(g, 1), while the
    // calibrations take their detected ion from index 2.
    const std::string& file = v.geometry_setup.charge_state_file(g, 1);
    auto in = FreeFormReader::open(resolve_input_file(fmt::trim(fmt::adjustl_trim(file))));
    if (!in) fatal(*v.platform, "IDF output: cannot open the charge-state file " + fmt::adjustl_trim(file));
    // The room comes from a stopping work vector. Both vectors get this full size before reading,
    // because read_number_pairs fills them in place and returns how many pairs it found.
    const auto room = static_cast<std::size_t>(v.stopping_set.aux1_nnstop.size());
    std::vector<float> e(room), q(room);
    const auto n = static_cast<std::size_t>(read_number_pairs(*in, e, q));
    // Cut back to the pairs really read; otherwise the unused tail of zeros would be written as
    // further points of the curve.
    e.resize(n);
    q.resize(n);
    out.open(5, "beamchargestate");
    out.open(6, "vlk:chargestatein");
    write_axis(out, 7, "vlk:xaxis", "vlk:", "energy", "keV");
    write_axis(out, 7, "vlk:yaxis", "vlk:", "charge", "q");
    write_real_array(out, 7, "vlk:x", e);
    write_real_array(out, 7, "vlk:y", q);
    out.text(7, "vlk:beamchargestatefile", file);
    out.close(6, "vlk:chargestatein");
    out.close(5, "beamchargestate");
}

// The second length is written for a rectangle only. Code "C" with lengths 2 and 5 gives shape
// "circular" and l1 = 2, and the 5 is not written; the same goes for "other". Both lengths are in
// mm.
void write_slit_shape(IdfOut& out, int level, const std::string& shape, float l1, float l2) {
    out.text(level, "shape", shape_name(shape));
    out.units("mm");
    out.real(level, "l1", l1);
    if (is_rectangular(shape)) out.real(level, "l2", l2);
    out.no_attributes();
}

// One layer of a beam foil or an absorber foil: thickness, the thickness inhomogeneity when
// there is one, and the elements.
void write_foil_layer(IdfOut& out, float thickness, float uniformity, int nels, const auto& name,
                      const auto& fraction) {
    out.open(7, "layer");
    out.units("1e15at/cm2");
    out.real(8, "layerthickness", thickness);
    // Zero means no inhomogeneity is given. Beam foils pass a constant 0 here, so this element can
    // appear only for a stopping foil. Its units carry "sigma" as the mode, unlike the plain
    // thickness above.
    if (uniformity > 0.0f) {
        out.units("1e15at/cm2", "sigma");
        out.real(8, "layeruniformity", uniformity);
    }
    out.no_attributes();
    // At most 92 elements are written per layer, whatever count the set-up holds. The name and
    // fraction arrive as functions of the element number, so this code needs no knowledge of which
    // foil table they come from.
    write_layer_elements(out, 8, std::min(nels, 92), name, fraction);
    out.close(7, "layer");
}

void write_beam_foil(const Vlkcom& v, int spectrum, IdfOut& out) {
    const int g = spectrum;
    const DetectorSetup& d = v.detector_setup;
    const FoilTables& f = v.foil_tables;
    out.open(5, "beamfoil");
    out.open(6, "foillayers");
    // Every layer of the foil.
    const int nlay = std::clamp(d.nlaybeamfoil(g), 1, v.run_constants.maxfoillay);
    // The layer count was clamped to at least 1, so a beam foil with a count of 0 still gets its
    // first layer written. The stopping foil has no such lower bound.
    for (int j = 1; j <= nlay; ++j) {
        // Index order differs between the tables: thickness and element count go by spectrum, then
        // layer, while names and fractions go by element, spectrum, layer.
        write_foil_layer(
            out, d.thbeamfoil(g, j), 0.0f, d.nelsbeamfoil(g, j),
            [&](int k) { return f.beamfoil_name(k, g, j); },
            [&](int k) { return f.cpbeamfoil(k, g, j); });
    }
    out.close(6, "foillayers");
    out.close(5, "beamfoil");
}

void write_beam(const Vlkcom& v, int spectrum, IdfOut& out) {
    const int g = spectrum;
    const GeometrySetup& gs = v.geometry_setup;
    const DetectorSetup& d = v.detector_setup;
    const SpreadSetup& s = v.spread_setup;
    const PileupSetup& p = v.pileup_setup;
    // This is the beam energy parameter of the spectrum. It is not written as the beam energy
    // itself, which comes from incident_beam_energy; it appears below only when there is a beam
    // foil.
    const float e0 = v.geo_params.exp_par(exp_slot::kBeamEnergy, g);
    out.open(4, "beam");
    out.text(5, "beamparticle", gs.ion_name(g, 1));
    out.integer(5, "beamZ", gs.z1(g, 1));
    out.units("amu");
    out.real(5, "beammass", gs.m1(g, 1));
    out.units("keV");
    out.real(5, "beamenergy", incident_beam_energy(v, g));
    // With a beam foil there are two energies to record: the incident one just written, and this
    // one after the foil. The keV units set above still apply.
    if (d.beamfoil_on(g)) out.real(5, "vlk:beamenergyafterfoil", e0);
    // The md_ values are written only when the depth program is switched on for this spectrum. The
    // same condition guards the angular spread, the slits, the spot and the detector distance.
    if (s.depth_prog_on(g)) {
        out.units("keV", "FWHM");
        out.real(5, "beamenergyspread", s.md_bes(g));
    }
    // Cleared here because the charge-state elements that may follow open their own structure and
    // must not inherit keV or FWHM.
    out.no_attributes();
    if (gs.charge_state_from_file(g, 1)) write_charge_state(v, spectrum, out);
    // The charge parameter is a product of beam charge, solid angle and the live-to-real time
    // ratio, so the two factors are divided out to get the fluence. A parameter of 50 with a solid
    // angle of 5 msr and a ratio of 0.5 gives 50 / 2.5 = 20 microcoulombs.
    const float charge = v.geo_params.exp_par(exp_slot::kCharge, g) / (d.omega(g) * p.live_real(g));
    out.units("puC");
    out.real(5, "beamfluence", charge);
    // The current needs a real time to divide by, so it is left out when none is given.
    // Microcoulombs per second are microamperes, hence the factor 1000 to nA: 20 over 400 s is
    // 0.05, written as 50 nA.
    if (p.realtime(g) > 0.0f) {
        out.units("nA");
        out.real(5, "beamcurrent", charge / p.realtime(g) * 1000.0f);
    }
    if (s.depth_prog_on(g)) {
        out.units("degree", "FWHM");
        out.real(5, "beamangularspread", s.md_as(g));
    }
    out.no_attributes();
    if (s.depth_prog_on(g)) {
        out.open(5, "slitsbeforesample");
        out.open(6, "slit");
        out.open(7, "slitshape");
        write_slit_shape(out, 8, s.md_beam_shape(g), s.md_bwidth(g), s.md_blen(g));
        out.close(7, "slitshape");
        out.close(6, "slit");
        out.close(5, "slitsbeforesample");
    }
    if (d.beamfoil_on(g)) write_beam_foil(v, spectrum, out);
    out.close(4, "beam");
}

void write_geometry(const Vlkcom& v, int spectrum, IdfOut& out) {
    const int g = spectrum;
    const FArray<float, 2>& p = v.geo_params.exp_par;
    const SpreadSetup& s = v.spread_setup;
    static constexpr const char* types[] = {"other", "IBM", "Cornell", "general"};
    const int type = v.geometry_setup.geometry(g);
    out.open(4, "geometry");
    // Codes 1 to 3 index the table directly and anything else falls back to entry 0. Code 2 gives
    // "Cornell", code 7 gives "other". The range test must follow the table if a name is added.
    out.text(5, "geometrytype", types[type >= 1 && type <= 3 ? type : 0]);
    out.units("degree");
    // All three angles go through degrees, so they are written without their sign.
    out.real(5, "incidenceangle", degrees(v, p(exp_slot::kIncidenceAngle, g)));
    out.real(5, "scatteringangle", degrees(v, p(exp_slot::kScatteringAngle, g)));
    out.real(5, "exitangle", degrees(v, p(exp_slot::kExitAngle, g)));
    out.no_attributes();
    if (s.depth_prog_on(g)) {
        out.open(5, "spot");
        write_slit_shape(out, 6, s.md_slit_shape(g), s.md_slwidth(g), s.md_sllen(g));
        out.close(5, "spot");
    }
    out.close(4, "geometry");
}

void write_stopping_foil(const Vlkcom& v, int spectrum, IdfOut& out) {
    const int g = spectrum;
    const DetectorSetup& d = v.detector_setup;
    const FoilTables& f = v.foil_tables;
    out.open(5, "stoppingfoil");
    out.open(6, "foillayers");
    // The count has an upper limit only: with 0 layers the loop does not run and an empty
    // foillayers element is written.
    const int nlay = std::min(d.nlayfoil(g), v.run_constants.maxfoillay);
    for (int j = 1; j <= nlay; ++j) {
        // Unlike a beam foil, each layer passes its inhomogeneity, which becomes a layeruniformity
        // element when it is positive.
        write_foil_layer(
            out, d.thfoil(g, j), d.inhfoil(g, j), d.nelsfoil(g, j),
            [&](int k) { return f.foil_name(k, g, j); }, [&](int k) { return f.cpfoil(k, g, j); });
    }
    out.close(6, "foillayers");
    out.close(5, "stoppingfoil");
}

void write_detector(const Vlkcom& v, int spectrum, IdfOut& out) {
    const int g = spectrum;
    const DetectorSetup& d = v.detector_setup;
    const FoilTables& f = v.foil_tables;
    out.open(5, "detector");
    out.units("msr");
    out.real(6, "solidangle", d.omega(g));
    out.no_attributes();
    // The dead layer and the active layer are independent of each other: either, both or neither
    // may follow the solid angle.
    if (d.dead_on(g)) {
        out.open(6, "deadlayer");
        out.units("1e15at/cm2");
        out.real(7, "layerthickness", d.thdead(g));
        out.no_attributes();
        write_layer_elements(
            out, 7, std::min(d.nelsdead(g), 92), [&](int k) { return f.dead_name(k, g); },
            [&](int k) { return f.cpdead(k, g); });
        out.close(6, "deadlayer");
    }
    if (d.active_on(g)) {
        out.open(6, "detectorlayers");
        out.open(7, "layer");
        out.units("1e15at/cm2");
        out.real(8, "layerthickness", d.thick_active(g));
        out.no_attributes();
        // The active layer is always written as pure silicon: one element with fraction 1, so the
        // two functions ignore the element number they are given.
        write_layer_elements(
            out, 8, 1, [](int) { return std::string("Si"); }, [](int) { return 1.0f; });
        out.close(7, "layer");
        out.close(6, "detectorlayers");
    }
    if (v.spread_setup.depth_prog_on(g)) {
        out.units("mm");
        out.real(6, "distancedetectortosample", v.spread_setup.md_d_s(g));
        out.no_attributes();
    }
    out.close(5, "detector");
}

void write_electronics(const Vlkcom& v, int spectrum, IdfOut& out) {
    const int g = spectrum;
    const PileupSetup& p = v.pileup_setup;
    // No electronics are written unless the pile-up time is above this tiny threshold. Because the
    // comparison is negated, a NaN also leaves the function here.
    if (!(p.pilupfct(g) > 1.0001e-15f)) return;
    // Pile-up model 4 alone gets pulse shape "other" and the vlk:mg_ elements below; every other
    // model is written as "Gaussian".
    const bool mg = p.pileup_model(g) == 4;
    out.open(5, "electronics");
    out.open(6, "amplifier");
    out.text(7, "pulseshape", mg ? "other" : "Gaussian");
    out.units("us");
    // The time is held in seconds and written in microseconds: 2e-6 becomes 2.
    out.real(7, "shapingtime", p.pilupfct(g) * 1e6f);
    // TpTw is a ratio to the shaping time, so it is multiplied by it: a ratio of 0.5 with a
    // shaping time of 2e-6 s gives a rise time of 1 us.
    out.real(7, "risetime", p.TpTw(g) * 1e6f * p.pilupfct(g));
    out.no_attributes();
    out.text(7, "pur", p.pur_on(g) ? "on" : "off");
    // The on/off state is always stated, but the time is written only when it is on, so a value
    // left in the set-up for a switched-off function does not appear.
    if (p.pur_on(g)) {
        out.units("us");
        out.real(7, "purtime", p.pur(g) * 1e6f);
        out.no_attributes();
    }
    if (mg) {
        const int pulse = p.pulse_type(g);
        out.text(7, "vlk:mg_filter", pulse == 1 ? "CR-RC" : pulse == 2 ? "CR-2RC" : "other");
        out.real(7, "vlk:mg_R", p.r_molodtsov(g));
        if (p.blr(g) > 0.0f) {
            out.units("keV");
            out.real(7, "vlk:mg_blr", p.blr(g));
            out.no_attributes();
        }
        out.text(7, "vlk:mg_1stpulse", p.first_pulse_lost(g) ? "1st pulse of a bimodal signal lost"
                                                             : "1st pulse of a bimodal signal not lost");
    }
    out.close(6, "amplifier");
    out.close(5, "electronics");
}

// Detection is written for every spectrum: the detector and its electronics exist also
// without an absorber foil in front of it.
void write_detection(const Vlkcom& v, int spectrum, IdfOut& out) {
    out.open(4, "detection");
    if (v.detector_setup.foil_on(spectrum)) write_stopping_foil(v, spectrum, out);
    write_detector(v, spectrum, out);
    write_electronics(v, spectrum, out);
    out.close(4, "detection");
}

// Efficiency curve of a PIXE spectrum from its detector calibration file: the points after
// "DETECTORCURVE", each replaced by the line efficiency of a 5-word line of the
// "LINEEFFICIENCIES" section whose energy (word 5) it equals.
void pixe_efficiency_curve(const Vlkcom& v, int j, std::vector<float>& x, std::vector<float>& y) {
    const std::string name = fmt::adjustl_trim(v.detector_setup.calib_file(j));
    // Opened in binary mode, so a carriage return before the line end stays in the text on every
    // platform; the word-splitting loop below strips it itself.
    std::ifstream in(calibration_file(v, name), std::ios::binary);
    if (!in) fatal(*v.platform, "IDF output: cannot open the detector calibration file " + name);
    std::string line;
    bool found = false;
    // Everything before the curve's heading is skipped. The heading may stand anywhere in its
    // line, since the test is for a substring.
    while (std::getline(in, line)) {
        if (line.find("DETECTORCURVE") != std::string::npos) {
            found = true;
            break;
        }
    }
    if (!found) fatal(*v.platform, "Error in IDF output");
    x.clear();
    y.clear();
    std::vector<float> row;
    // The curve ends at the first line that does not give two numbers. That line is used up, and
    // the search for the next heading starts on the line after it.
    while (std::getline(in, line)) {
        if (!parse_row(line, 2, row)) break;
        x.push_back(row[0]);
        y.push_back(row[1]);
    }
    found = false;
    while (std::getline(in, line)) {
        if (line.find("LINEEFFICIENCIES") != std::string::npos) {
            found = true;
            break;
        }
    }
    // The line efficiencies are optional: without that section the curve is returned as read,
    // whereas a missing curve ends the run.
    if (!found) return;
    // The lines are split in a word list of the writer's own: the readers' one is not its to use.
    InputWords words = v.input;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        words.input_line = line.substr(0, std::min<std::size_t>(line.size(), 132));
        PARSE(words);
        // A line with any other number of words ends the section and the function, so an empty
        // line or a new heading stops the replacement. Replacements made up to then are kept.
        if (words.nwords != 5) return;
        std::vector<float> energy, efficiency;
        // Word 5 is the line's energy and word 4 its efficiency. A five-word line in which either
        // is not a number ends the run, so column titles of five words are not tolerated inside
        // the section.
        if (!parse_row(words.words(5), 1, energy) || !parse_row(words.words(4), 1, efficiency)) {
            fatal(*v.platform, "IDF output: a line efficiency of " + name + " is not a number: " + line);
        }
        const std::size_t m = x.size();
        // Written as k + 1 < m, not k < m - 1, because m is unsigned and an empty curve would make
        // m - 1 wrap to a huge number. It also keeps x[k + 1] within the curve.
        for (std::size_t k = 0; k + 1 < m; ++k) {
            // The energies are compared for exact equality, so a line only takes effect if the
            // curve has a point at that very energy; nothing is inserted or interpolated. Only the
            // first match is replaced. With energies 5, 5, 6 and a line at 5, the first point
            // changes and the second keeps its value.
            if (x[k] == energy[0] && x[k + 1] >= energy[0]) {
                y[k] = efficiency[0];
                break;
            }
        }
    }
}

void write_efficiencies(const Vlkcom& v, int spectrum, IdfOut& out, const std::vector<int>& js) {
    const GeometrySetup& gs = v.geometry_setup;
    const DetectorSetup& d = v.detector_setup;
    out.open(5, "detectorefficiencies");
    for (int j : js) {
        // PIXE spectra are taken whatever their efficiency flag says, as their curve comes from
        // the detector calibration file; the others need the flag.
        if (!(d.effi_flag(j) || gs.is_pixe(j))) continue;
        std::vector<float> x, y;
        if (gs.is_pixe(j)) {
            pixe_efficiency_curve(v, j, x, y);
        } else if (gs.is_nrp(j)) {
            // A resonance scan has one efficiency value rather than a curve, so it is written as
            // two identical points at one energy, which is the separate beam-foil energy when a
            // beam foil is in use.
            const float e = d.beamfoil_on(j) ? d.e0_beamfoil(j) : v.geo_params.exp_par(exp_slot::kBeamEnergy, j);
            const float eff = v.detector_setup.effi(1, j);
            x = {e, e};
            y = {eff, eff};
        } else {
            read_curve(v, d.effi_file(j), "efficiency", x, y);
        }
        out.open(6, "detectorefficiency");
        out.text(7, "efficiencyion", gs.ion_name(j, 2));
        out.text(7, "efficiencymode", "energy");
        out.open(7, "efficiency");
        write_axis(out, 8, "xaxis", "", "energy", "keV");
        write_axis(out, 8, "yaxis", "", "efficiency", gs.is_pixe(j) ? "arbitrary" : "fraction");
        write_real_array(out, 8, "x", x);
        write_real_array(out, 8, "y", y);
        out.close(7, "efficiency");
        // The source file is named only where the curve came from one: the calibration file for
        // PIXE, the efficiency file otherwise. A resonance scan's value has no file, so it gets no
        // such element.
        if (gs.is_pixe(j)) {
            out.text(7, "vlk:efficiencyfile", d.calib_file(j));
        } else if (!gs.is_nrp(j)) {
            out.text(7, "vlk:efficiencyfile", d.effi_file(j));
        }
        // Ties this entry to spectrum j, since skipped spectra mean that the position in the list
        // does not tell which one it belongs to.
        write_linked_numbers(v, spectrum, out, 7, j);
        out.close(6, "detectorefficiency");
    }
    out.close(5, "detectorefficiencies");
}

// Shared by the resolutions and the energy calibrations, so both lists cover the same spectra.
// Changing it for one of them changes the other too.
bool has_detector_calibration(const Vlkcom& v, int j) {
    const GeometrySetup& gs = v.geometry_setup;
    return !gs.is_pixe(j) && !gs.is_sims(j) && v.spread_setup.stragg_state(j) != StragglingState::kNone;
}

void write_resolutions(const Vlkcom& v, int spectrum, IdfOut& out, const std::vector<int>& js) {
    const FArray<float, 2>& p = v.geo_params.exp_par;
    out.open(5, "detectorresolutions");
    for (int j : js) {
        if (!has_detector_calibration(v, j)) continue;
        out.open(6, "detectorresolution");
        out.text(7, "resolutionion", v.geometry_setup.ion_name(j, 2));
        out.open(7, "resolutionparameters");
        out.units("keV", "FWHM");
        out.real(8, "resolutionparameter", p(exp_slot::kFwhm, j));
        // A resonance scan's line 5 holds the beam's energy spread and the resonance width,
        // not a detector's terms: the width is written apart, in keV, as what it is.
        const bool scan = v.geometry_setup.is_nrp(j);
        // The slope term is written only when it is not zero, as a second resolutionparameter
        // after the constant one. The two share an element name and are told apart by order and
        // units.
        if (!scan && p(exp_slot::kFwhmSlope, j) != 0.0f) {
            out.attribute(1, "units", "keV^-1");
            out.real(8, "resolutionparameter", p(exp_slot::kFwhmSlope, j));
        }
        out.no_attributes();
        out.close(7, "resolutionparameters");
        if (scan) {
            out.text(7, "vlk:resolutionof", "beam energy spread");
            out.units("keV");
            out.real(7, "vlk:resonancewidth", p(exp_slot::kFwhmSlope, j));
            out.no_attributes();
        }
        write_linked_numbers(v, spectrum, out, 7, j);
        out.close(6, "detectorresolution");
    }
    out.close(5, "detectorresolutions");
}

void write_energy_calibrations(const Vlkcom& v, int spectrum, IdfOut& out, const std::vector<int>& js) {
    const FArray<float, 2>& p = v.geo_params.exp_par;
    out.open(5, "energycalibrations");
    for (int j : js) {
        if (!has_detector_calibration(v, j)) continue;
        // Spectrum j's calibration on the channels of its data as read (the compression of
        // the spectrum being written, whose channels j's counts were added into).
        float b0 = 0, b1 = 0, b2 = 0, b3 = 0;
        // The scale of spectrum j is converted, but with the channels of the spectrum being
        // written, so the first argument after v must stay spectrum and not j. The fourth
        // coefficient goes in as zero, and b3 is received but not written.
        CHANGE_X_SCALE(v, spectrum, false, p(exp_slot::kOffset, j), p(exp_slot::kGain, j), p(exp_slot::kQuadratic, j), 0.0f, b0,
                       b1, b2, b3);
        out.open(6, "energycalibration");
        out.text(7, "calibrationion", v.geometry_setup.ion_name(j, 2));
        out.text(7, "calibrationmode", v.detector_setup.dead_on(j) ? "PH" : "energy");
        out.open(7, "calibrationparameters");
        // Units only: a mode (the resolution's "FWHM") would make a reader rescale them.
        out.units("keV");
        out.real(8, "calibrationparameter", b0);
        out.units("keV/channel");
        out.real(8, "calibrationparameter", b1);
        // The offset and gain are always present; the quadratic term follows only when the
        // converted value is not zero, so a linear calibration has two parameters.
        if (b2 != 0.0f) {
            out.units("keV/channel^2");
            out.real(8, "calibrationparameter", b2);
        }
        out.no_attributes();
        out.close(7, "calibrationparameters");
        write_linked_numbers(v, spectrum, out, 7, j);
        out.close(6, "energycalibration");
    }
    out.close(5, "energycalibrations");
}

void write_reactions(const Vlkcom& v, int spectrum, IdfOut& out, const std::vector<int>& js) {
    const GeometrySetup& gs = v.geometry_setup;
    out.open(4, "reactions");
    // This technique belongs to the spectrum as a whole, while each reaction below adds the
    // vlk:technique of its own contributing spectrum.
    out.text(5, "technique", idf_technique(v, spectrum));
    out.open(5, "reactionlist");
    for (int j : js) {
        out.open(6, "reaction");
        // The particles are spelled out for these techniques only. For the rest, a reaction holds
        // just its technique and its linked numbers.
        if (gs.is_erda(j) || gs.is_nra(j) || gs.is_ndp(j) || gs.is_sims(j)) {
            out.text(7, "initialtargetparticle", element_name(v, target_index(v, j)));
            out.text(7, "incidentparticle", gs.ion_name(j, 1));
            out.text(7, "exitparticle", exit_particle(v, j));
            if (gs.is_nra(j) || gs.is_nrp(j)) {
                out.text(7, "finaltargetparticle", final_target(v, j));
                out.units("keV");
                out.real(7, "reactionQ", gs.qnra(j));
                out.no_attributes();
            }
        }
        out.text(7, "vlk:technique", vlk_technique(v, j));
        write_linked_numbers(v, spectrum, out, 7, j);
        out.close(6, "reaction");
    }
    out.close(5, "reactionlist");
    out.close(4, "reactions");
}

void write_line_data(const Vlkcom& v, int spectrum, IdfOut& out) {
    const int g = spectrum;
    out.open(5, "linedata");
    write_axis(out, 6, "lineaxis", "", "xrayline", "none");
    write_axis(out, 6, "yaxis", "", "yield", "counts");
    out.open(6, "line");
    // Line names go straight to the output as they are found, while the yields are collected here,
    // because they belong in a separate array after the line element is closed.
    std::vector<float> yields;
    for (int i = 1; i <= v.sizing.nels; ++i) {
        const PixeDataRecord& d = v.pixe_records.PIXEDATA(g, i);
        const std::string symbol = fmt::adjustl_trim(v.sample_element.el_symbol(i));
        for (int slot : {1, 9}) {
            // Areas below one count are skipped, and so is a NaN. Name and yield are added under
            // the same test, which keeps the n-th name matched to the n-th yield: for iron with
            // areas 1200 and 0.4, only FeKa and 1200 are written.
            if (!(d.pixe_area[static_cast<std::size_t>(slot)] >= 1.0)) continue;
            out.word(symbol + (slot == 1 ? "Ka" : "La"));
            yields.push_back(static_cast<float>(d.pixe_area[static_cast<std::size_t>(slot)]));
        }
    }
    out.close(0, "line");
    write_real_array(out, 6, "y", yields);
    out.close(5, "linedata");
}

// The measured data as read. Resonance energies (keV) and depths (nm) are written as the
// reals they are; channel numbers as integers.
void write_simple_data(const Vlkcom& v, int spectrum, IdfOut& out) {
    const int g = spectrum;
    const GeometrySetup& gs = v.geometry_setup;
    const int n = gs.nch_orig(g);
    out.open(5, "simpledata");
    const bool nrp = gs.is_nrp(g);
    const bool sims = gs.is_sims(g);
    write_axis(out, 6, "xaxis", "", nrp ? "energy" : sims ? "depth" : "channel",
               nrp ? "keV" : sims ? "nm" : "none");
    write_axis(out, 6, "yaxis", "", "yield", "counts");
    std::vector<float> x, y;
    // A negative channel count would turn into a huge size in the cast, so it is raised to 0; the
    // loop then does not run and both arrays are empty.
    x.reserve(static_cast<std::size_t>(std::max(n, 0)));
    for (int i = 1; i <= n; ++i) {
        // Resonance scans and depth profiles share one table for their abscissa. Note the index
        // order: that table goes by spectrum then point, the measured data by point then spectrum.
        x.push_back(nrp || sims ? v.nrp_xsec.e0_nrp(g, i) : static_cast<float>(i));
        y.push_back(v.spectrum_set.dataorig(i, g));
    }
    out.open(6, "x");
    if (nrp || sims) {
        out.reals(x);
    } else {
        out.rounded(x);
    }
    out.close(6, "x");
    write_real_array(out, 6, "y", y);
    out.close(5, "simpledata");
}

void write_data(const Vlkcom& v, int spectrum, IdfOut& out) {
    out.open(4, "data");
    const bool pixe = v.geometry_setup.is_pixe(spectrum);
    // The mode announces which block follows, so it and the branch below hang on the same flag.
    out.text(5, "datamode", pixe ? "line" : "simple");
    if (pixe) {
        write_line_data(v, spectrum, out);
    } else {
        write_simple_data(v, spectrum, out);
    }
    out.close(4, "data");
}

// The screening of the cross sections as the simulation applies it.
std::string screening_name(const Vlkcom& v, int g) {
    switch (v.ds_setup.screen_code(g)) {
        case Screening::kLEcuyer: return "L'Ecuyer";
        case Screening::kNone: return "none";
        // Every code other than the two above is reported as Andersen, including any value added
        // to the enumeration later.
        default: return "Andersen";
    }
}

void write_energy_spread_default(const Vlkcom& v, int spectrum, IdfOut& out) {
    const int g = spectrum;
    const SpreadSetup& s = v.spread_setup;
    // The comparison relies on the order of the StragglingState values: kProgram and all that come
    // after it count as using the depth program. Inserting or reordering values there changes what
    // is written here.
    const bool program = s.depth_prog_on(g) && s.stragg_state(g) >= StragglingState::kProgram;
    out.open(6, "energyspreaddefault");
    write_spread_effects(v, out, 7, g, spectrum_spread_mode(v, g), program);
    if (program) {
        out.open(7, "computercode");
        out.text(8, "name", depth_program_name(v, g));
        out.close(7, "computercode");
        out.open(7, "vlk:energyspreadfile");
        out.text(8, "vlk:filename", v.depth_tables.depth_prog_file(g));
        out.text(8, "vlk:fileformat", depth_program_name(v, g));
        // The scaling factor is given only when the depth program does not supply the spread, and
        // only when it differs from 1, so its absence means no scaling.
        out.close(7, "vlk:energyspreadfile");
    } else if (s.f_strag(g) != 1.0f) {
        out.units("fraction");
        out.real(7, "vlk:energyspreadscalingfactor", s.f_strag(g));
        out.no_attributes();
    }
    out.text(7, "vlk:stragglingshape", straggling_shape_text(v, g));
    out.close(6, "energyspreaddefault");
}

void write_physics_defaults(const Vlkcom& v, int spectrum, IdfOut& out) {
    const int g = spectrum;
    const GeometrySetup& gs = v.geometry_setup;
    out.open(4, "process");
    out.open(5, "physicsdefaults");
    if (gs.is_erda(g) || gs.is_rbs(g)) {
        out.open(6, "crosssectiondefault");
        out.text(7, "Rutherford", "true");
        out.text(7, "screening", screening_name(v, g));
        out.close(6, "crosssectiondefault");
    }
    const StoppingModel model = gs.stop_default(g);
    // Without a stopping model, or for SIMS, both the stopping and the energy spread defaults are
    // left out together, so physicsdefaults can be empty.
    if (model != StoppingModel::kNone && !gs.is_sims(g)) {
        out.open(6, "stoppingpowerdefault");
        write_stopping_code(v, out, 7, model);
        out.close(6, "stoppingpowerdefault");
        write_energy_spread_default(v, spectrum, out);
    }
    // Only physicsdefaults is closed. The process element, like the spectrum element opened in
    // write_spectrum_setup, is still open on return, so what is written next lands inside both,
    // and they have to be closed after it.
    out.close(5, "physicsdefaults");
}

}  // namespace

// Both ZBL models share one name, so the name alone does not identify the model;
// stopping_model_version supplies the year that separates them.
std::string stopping_model_name(const Vlkcom&, StoppingModel model) {
    using enum StoppingModel;
    switch (model) {
        case kZbl1990:
        case kZbl2000: return "ZBL";
        case kMstar: return "MSTAR";
        case kGenerator: return "SRIM";
        default: return "other";
    }
}

std::string stopping_model_version(const Vlkcom& v, StoppingModel model) {
    using enum StoppingModel;
    switch (model) {
        case kZbl1990: return "1990";
        case kZbl2000: return "2000";
        case kMstar: return "3.12";
        // The only version that depends on the installation; the others are fixed text. Models
        // without a known version give an empty string.
        case kGenerator: return v.installation.srim_version;
        default: return "";
    }
}

void write_spectrum_setup(const Vlkcom& v, int spectrum, IdfOut& out) {
    // Drops any attributes still set from earlier output, which would otherwise be attached to the
    // spectrum element.
    out.no_attributes();
    out.open(3, "spectrum");
    write_log(v, spectrum, out);
    write_beam(v, spectrum, out);
    write_geometry(v, spectrum, out);
    write_detection(v, spectrum, out);
    // Worked out once and handed to the calibrations and the reactions, so all these lists draw on
    // the same spectra in the same order. The log, beam, geometry, detection, data and physics
    // defaults describe the written spectrum alone.
    const std::vector<int> js = contributing_spectra(v, spectrum);
    out.open(4, "calibrations");
    write_efficiencies(v, spectrum, out, js);
    write_resolutions(v, spectrum, out, js);
    write_energy_calibrations(v, spectrum, out, js);
    out.close(4, "calibrations");
    write_reactions(v, spectrum, out, js);
    write_data(v, spectrum, out);
    write_physics_defaults(v, spectrum, out);
}

}  // namespace vlk::idf
