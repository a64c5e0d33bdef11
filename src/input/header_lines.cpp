#include "input/header_lines.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

#include "datamodel/calibration_scale.h"
#include "datamodel/general_angles.h"
#include "input/value_limits.h"
#include "toolbox/constants.h"
#include "toolbox/format.h"
#include "toolbox/number_text.h"
#include "platform/run_stop.h"
#include "toolbox/words.h"

namespace vlk {

namespace {

std::string_view without_end_commas(std::string_view word) {
    while (!word.empty() && word.front() == ',') word.remove_prefix(1);
    while (!word.empty() && word.back() == ',') word.remove_suffix(1);
    return word;
}

// Calls f(part) for each part of `word` between commas, empty parts left out.
template <class F>
void for_each_comma_part(std::string_view word, F&& f) {
    for (std::size_t p = 0; p < word.size();) {
        const std::size_t end = std::min(word.find(',', p), word.size());
        if (end > p) f(word.substr(p, end - p));
        p = end + 1;
    }
}

// The indices (from 1) of the words that read as numbers.
std::vector<int> number_word_indices(const std::string& file, const std::vector<std::string>& words) {
    std::vector<int> at;
    for (std::size_t i = 0; i < words.size(); ++i) {
        float x = 0.0f;
        if (FreeFormReader::from_text(file, words[i])->try_read(x)) at.push_back(static_cast<int>(i) + 1);
    }
    return at;
}

}  // namespace

std::vector<std::string> header_number_words(std::string_view line) {
    InputWords in;
    in.input_line = std::string(line);
    PARSE(in);
    std::vector<std::string> words;
    for (int k = 1; k <= in.nwords; ++k)
        for_each_comma_part(in.words(k), [&](std::string_view part) { words.emplace_back(part); });
    if (words.size() > static_cast<std::size_t>(kMaxWords)) words.resize(static_cast<std::size_t>(kMaxWords));
    return words;
}

BeamLineNumbers beam_line_numbers(const std::string& file, std::string_view line) {
    const std::vector<std::string> words = header_number_words(line);
    BeamLineNumbers out;
    if (words.empty()) return out;
    float e = 0.0f;
    if (FreeFormReader::from_text(file, words.front())->try_read(e)) out.energy = e;
    const std::vector<int> at = number_word_indices(file, words);
    float a = 0.0f;
    if (at.size() >= 2 && FreeFormReader::from_text(file, words[static_cast<std::size_t>(at[1] - 1)])->try_read(a))
        out.amplitude = a;
    return out;
}

void GeoHeaderLines::next(std::string_view what, bool skip_comments, Split split) {
    if (!file_.read_line(v_, skip_comments)) {
        fail("End of the geometry file before the " + std::string(what));
    }
    // Where each header line stands, for the checks made after the header is read.
    ++lines_read_;
    FArray<int, 2>& at = v_.geometry_setup.header_line;
    if (lines_read_ <= geo_header::kCount && at.allocated() && ig_ >= 1 && ig_ <= at.ubound(1)) {
        at(ig_, lines_read_) = file_.line_number();
    }
    PARSE(v_);
    InputWords& in = v_.input;
    written_.clear();
    origin_.clear();
    for (int k = 1; k <= in.nwords; ++k) written_.emplace_back(without_end_commas(in.words(k)));
    std::vector<std::string> words;
    for (int k = 1; k <= in.nwords; ++k) {
        const std::string_view w = in.words(k);
        if (split == Split::names) {
            words.emplace_back(w);
            origin_.push_back(k);
            continue;
        }
        // Commas separate numbers as blanks do; a comma next to a blank or another comma
        // adds no number (header_number_words splits a line alike).
        for_each_comma_part(w, [&](std::string_view part) {
            words.emplace_back(part);
            origin_.push_back(k);
        });
    }
    for (int k = 1; k <= kMaxWords; ++k) in.words(k).clear();
    in.nwords = std::min(static_cast<int>(words.size()), kMaxWords);
    for (int k = 1; k <= in.nwords; ++k) {
        in.words(k) = std::move(words[static_cast<std::size_t>(k - 1)]);
        in.word_len(k) = static_cast<int>(in.words(k).size());
    }
}

void GeoHeaderLines::refuse_comma_number(int i, std::string_view field, bool real) const {
    const std::string& w = written_word(written_at(i));
    const bool refused = real ? number_text::comma_number(w)
                              : number_text::thousands_separator(w) && w.find('.') != std::string::npos;
    if (!refused) return;
    fatal("Error reading " + file_.where() + ", " + std::string(field) + " (word " + std::to_string(written_at(i)) +
          "): " + number_text::comma_number_reason(w));
}

std::unique_ptr<FreeFormReader> GeoHeaderLines::reader(const std::string& text) const {
    // Leading line ends make the reader's messages give the line number of the file.
    const auto lines_before = static_cast<std::size_t>(std::max(file_.line_number() - 1, 0));
    return FreeFormReader::from_text(file_.name(), std::string(lines_before, '\n') + text);
}

void GeoHeaderLines::number_failure(const FreeFormReader& r, int i, std::string_view field) const {
    fatal("Error reading " + file_.name() + ", line " + std::to_string(r.failure_line()) + ", " +
          std::string(field) + " (word " + std::to_string(i) + "): " + r.failure_reason());
}

void GeoHeaderLines::amplitude(int i, exp_slot::Slot k) {
    if (i < 1 || i > nwords()) return;
    // A word that is no number is passed over, but a number with a decimal comma or
    // thousands separators is one the user meant: "0,5" would be passed over (or read as 0)
    // and leave the slot unfitted.
    refuse_comma_number(i, "change amplitude", true);
    float a = v_.geo_params.chpar(k, ig_);
    if (!FreeFormReader::from_text(file_.name(), word(i))->try_read(a)) return;
    v_.geo_params.chpar(k, ig_) = a;
    if (a > 0.0f) v_.geo_params.fit_par(k, ig_) = true;
}

std::vector<int> GeoHeaderLines::number_words() const {
    std::vector<std::string> words;
    for (int i = 1; i <= nwords(); ++i) words.push_back(word(i));
    return number_word_indices(file_.name(), words);
}

int GeoHeaderLines::number_word(int n) const {
    const std::vector<int> at = number_words();
    return n >= 1 && n <= static_cast<int>(at.size()) ? at[static_cast<std::size_t>(n - 1)] : 0;
}

void GeoHeaderLines::note_unread_numbers(int taken, std::string_view form) const {
    const std::vector<int> at = number_words();
    std::string unread;
    for (std::size_t k = static_cast<std::size_t>(std::max(taken, 0)); k < at.size(); ++k)
        unread += (unread.empty() ? "" : " ") + word(at[k]);
    if (unread.empty()) return;
    v_.platform->message(" Geometry " + file_.where() + ": " + std::string(form) + "; \"" + unread + "\" is not read");
}

std::string GeoHeaderLines::file_name(int width) const {
    return fmt::pad(v_.batch_entry.geo_file(v_.isample, ig_), width);
}

void read_format_line(GeoHeaderLines& h) {
    h.next("format line", false);
    Vlkcom& v = h.v();
    int& code = v.batch_entry.data_format_code(h.ig());
    h.number(1, code, "layout code");
    // The layouts are numbered 0 to 35; number 17 (PNL binary) has no reader, so its
    // spectrum would have no channels.
    if (code < 0 || code > 35 || code == 17) {
        h.fail("The layout code " + std::to_string(code) +
               " on the format line is not a data layout: 0 to 35 expected, except 17 "
               "(PNL binary, not read)");
    }
    if (h.nwords() > 1) {
        int& wanted = v.geometry_setup.data_format2(h.ig());
        h.number(2, wanted, "wanted channel count");
        if (wanted < 0) h.fail("The wanted channel count on the format line is negative");
        // The words after the second are not read: a comma that ends the count there was a
        // decimal comma or a thousands separator ("22 1,024" would want 1 channel).
        if (h.nwords() > 2 && h.written_at(3) == h.written_at(2)) {
            h.refuse_comma_number(2, "wanted channel count", true);
        }
    }
}

namespace {

// A resonance scan's amplitude below 0 (word i of the line just read) fits nothing: a slot
// is fitted for an amplitude above 0 only. Said at set-up, naming the line, rather than
// held in silence (a sign meant as the direction of a search, say).
void note_held_scan_amplitude(const GeoHeaderLines& h, int i, std::string_view what, const std::string& held) {
    float a = 0.0f;
    if (i < 1 || i > h.nwords() || !FreeFormReader::from_text(h.file().name(), h.word(i))->try_read(a) || !(a < 0.0f))
        return;
    const std::string amplitude = fmt::shortest(a);
    h.v().platform->message(" Geometry " + fmt::adjustl_trim(h.file().name()) + ", line " +
                            std::to_string(h.file().line_number()) + ": the amplitude " + amplitude + " (word " +
                            std::to_string(h.written_at(i)) + ") of " + std::string(what) +
                            " is below 0, and only an amplitude above 0 is fitted: " + held + " (write " +
                            amplitude.substr(1) + " to fit it within " + amplitude.substr(1) + " keV either way)");
}

constexpr std::string_view kBeamLineForm = "the beam-energy line takes 2 numbers (the beam energy and its amplitude)";
constexpr std::string_view kResolutionLineForm =
    "the resolution line takes up to 4 numbers (the detector FWHM, a term proportional to the energy, and "
    "their amplitudes; for a resonance scan the beam spread, the resonance width and the spread's amplitude)";

}  // namespace

void read_beam_line(GeoHeaderLines& h, bool first_read) {
    h.next("beam-energy line");
    Vlkcom& v = h.v();
    const int g = h.ig();
    FArray<float, 2>& p = v.geo_params.exp_par;
    if (v.geometry_setup.is_nrp(g)) {
        // The beam energies of an excitation curve come from its data file; the slot holds
        // the scan's highest energy, and a fit moves every point of the scan by the same
        // offset from it (an accelerator's calibration against the resonance energy). Word
        // 2 is the offset's amplitude.
        p(exp_slot::kBeamEnergy, g) = v.geometry_setup.emaxnrp(g);
        if (first_read) {
            const int a = h.number_word(2);
            h.amplitude(a, exp_slot::kBeamEnergy);
            note_held_scan_amplitude(h, a, "the offset of the scan's beam energies",
                                     "the beam energies are held as the data file gives them");
            h.note_unread_numbers(2, kBeamLineForm);
        }
        return;
    }
    float e = 0.0f;
    h.number(1, e, "beam energy");
    // A beam that enters the sample has an energy above 0; 1e38 keV gave NaN in every
    // result. (A neutron-depth-profiling spectrum keeps the value apart, and it must be a
    // finite value above 0 as well.) The beam line of an excitation curve holds no beam
    // energy of its own: its energies come from the data file and are checked there.
    if (!v.geometry_setup.is_nrp(g) && !(e > 0.0f && e <= kMaxBeamEnergy)) {
        h.fail("The beam energy " + fmt::shortest(e) + " keV is not above 0 and at most " +
               fmt::shortest(kMaxBeamEnergy) + " keV (1 GeV)");
    }
    if (v.geometry_setup.is_pixe(g) && e > kMaxPixeBeamEnergy) {
        h.fail("The beam energy " + fmt::shortest(e) +
               " keV of the PIXE spectrum is above 100000 keV (100 MeV), the most its tables take");
    }
    p(exp_slot::kBeamEnergy, g) = e;
    v.detector_setup.e0_beamfoil(g) = e;
    if (first_read) {
        h.amplitude(h.number_word(2), exp_slot::kBeamEnergy);
        h.note_unread_numbers(2, kBeamLineForm);
    }
    if (v.geometry_setup.is_nra(g) && v.geometry_setup.is_ndp(g)) {
        // Thermal neutrons: the energy given is kept apart.
        v.geometry_setup.ndp_energy(g) = e;
        p(exp_slot::kBeamEnergy, g) = 0.025f;
    }
}

namespace {

// The first energy-spread switches of the spectrum, from the run's convolution switch.
void first_spread_switches(Vlkcom& v, int g) {
    const bool convolve = v.run_options.fwhm_convolution == 1 && !v.geometry_setup.is_pixe(g);
    v.spread_setup.stragg_state(g) = convolve ? StragglingState::kStraggling : StragglingState::kNone;
    const bool detector_spread = convolve && v.geo_params.exp_par(exp_slot::kFwhm, g) != 0.0f;
    const DepthMode mode = detector_spread ? DepthMode::kComputed : DepthMode::kNone;
    for (int e = 1; e <= v.sizing.nels; ++e) v.depth_tables.depth_mode(g, e) = mode;
}

// A width or calibration term beyond the largest beam energy (or one that is no number)
// ends the run: "The <what> <x><after> lies outside -B to B".
void check_magnitude(const GeoHeaderLines& h, std::string_view what, float x, std::string_view after = {}) {
    if (std::fabs(x) <= kMaxBeamEnergy) return;
    h.fail("The " + std::string(what) + " " + fmt::shortest(x) + std::string(after) + " lies outside -" +
           fmt::shortest(kMaxBeamEnergy) + " to " + fmt::shortest(kMaxBeamEnergy));
}

// A resonance scan fits its beam spread (word 3, the amplitude of word 1) and nothing else
// of this line: word 2 is the resonance width that places the sublayers, not a term of the
// simulated curve, so an amplitude in word 4 would be taken and move nothing; nor can a
// spread of 0 be fitted.
void refuse_idle_scan_amplitudes(const GeoHeaderLines& h) {
    const GeoParams& gp = h.v().geo_params;
    const int g = h.ig();
    if (gp.fit_par(exp_slot::kFwhmSlope, g)) {
        h.fail("A resonance scan fits no resonance width: word 4 (amplitude " +
               fmt::shortest(gp.chpar(exp_slot::kFwhmSlope, g)) +
               ") would move nothing. Word 3 is the amplitude of the beam spread (word 1); give 0 "
               "or nothing in word 4");
    }
    float a = 0.0f;
    const int i = h.number_word(3);
    if (i > 0 && !gp.fit_par(exp_slot::kFwhm, g) &&
        FreeFormReader::from_text(h.file().name(), h.word(i))->try_read(a) && a > 0.0f) {
        h.fail("The beam spread " + fmt::shortest(gp.exp_par(exp_slot::kFwhm, g)) +
               " keV of the resonance scan is not above 0 and cannot be fitted (amplitude " + fmt::shortest(a) +
               " in word " + std::to_string(i) + "): give the spread to start from in word 1");
    }
}

}  // namespace

void read_resolution_line(GeoHeaderLines& h, bool first_read) {
    h.next("resolution line");
    Vlkcom& v = h.v();
    const int g = h.ig();
    FArray<float, 2>& p = v.geo_params.exp_par;
    if (first_read && v.geometry_setup.is_nrp(g)) {
        h.number(1, v.spread_setup.md_bes(g), "beam energy spread");
        float width = 0.0f;
        if (h.nwords() >= 2) h.number(2, width, "resonance width");
        v.geometry_setup.nrp_reswidth(g) = width;
    }
    h.number(1, p(exp_slot::kFwhm, g), "detector FWHM");
    if (h.nwords() >= 2) h.number(2, p(exp_slot::kFwhmSlope, g), "FWHM term");
    // A width beyond the largest beam energy (or one that is no number) is no detector's;
    // a negative width with no energy term means no resolution.
    check_magnitude(h, "detector FWHM", p(exp_slot::kFwhm, g));
    check_magnitude(h, "FWHM term", p(exp_slot::kFwhmSlope, g));
    if (p(exp_slot::kFwhm, g) < 0.0f && p(exp_slot::kFwhmSlope, g) <= 0.0f) {
        p(exp_slot::kFwhm, g) = 0.0f;
        p(exp_slot::kFwhmSlope, g) = 0.0f;
    }
    if (!first_read) return;
    // The amplitudes are the third and fourth numbers of the line: a note among them is not
    // counted.
    const int third = h.number_word(3);
    if (p(exp_slot::kFwhm, g) > 0.0f) h.amplitude(third, exp_slot::kFwhm);
    h.amplitude(h.number_word(4), exp_slot::kFwhmSlope);
    h.note_unread_numbers(4, kResolutionLineForm);
    if (v.geometry_setup.is_nrp(g)) {
        refuse_idle_scan_amplitudes(h);
        note_held_scan_amplitude(h, third, "the beam spread",
                                 "the spread is held at " + fmt::shortest(p(exp_slot::kFwhm, g)) + " keV");
    }
    first_spread_switches(v, g);
}

void read_geometry_type(GeoHeaderLines& h) {
    h.next("geometry-type line");
    // The letter that begins the line's text: an indent in front of it is passed over.
    const std::string_view text = fmt::unindented(h.line());
    const char c = text.empty() ? ' ' : text.front();
    int type = 0;
    if (c == 'i' || c == 'I') type = 1;
    if (c == 'c' || c == 'C') type = 2;
    if (c == 'g' || c == 'G') type = 3;
    if (type == 0) {
        h.fail("The geometry-type line must begin with I (IBM), C (Cornell) or G (general)");
    }
    h.v().geometry_setup.geometry(h.ig()) = type;
}

namespace {

// Exit angle of the IBM (1) and Cornell (2) geometries from the scattering angle th and the
// incidence angle al, degrees, before folding.
float exit_angle(int type, float th, float al, float pi) {
    const float deg = pi / 180.0f;
    if (type == 2) return std::acos(std::cos(th * deg) * std::cos(al * deg)) * (180.0f / pi);
    float be = std::fabs(th - al);
    if (be > 180.0f) be = 360.0f - be;
    return be;
}

// Degrees by which an exit angle may lie beyond the range the incidence and scattering
// angles allow (datamodel/general_angles.h) and still be read as the coplanar set-up at its
// end: the three angles of one, each rounded to 0.1 or 0.2 degrees, miss the range by at
// most 0.15 or 0.3.
constexpr float kExitTolerance = 0.5f;
// Below this (degrees) the miss is the rounding of the single-precision sum and the angle is
// kept as written.
constexpr float kExitRounding = 180.0f * kAngleRoundingShare;

// A general geometry whose exit angle lies beyond what its incidence and scattering angles
// allow ends the run; one within kExitTolerance of the range is moved to its end (the
// coplanar set-up), and the console says so.
void fit_general_exit(GeoHeaderLines& h) {
    Vlkcom& v = h.v();
    const int g = h.ig();
    FArray<float, 2>& p = v.geo_params.exp_par;
    const float alpha = p(exp_slot::kIncidenceAngle, g), theta = p(exp_slot::kScatteringAngle, g);
    float& beta = p(exp_slot::kExitAngle, g);
    const AngleSizes r = general_exit_sizes(alpha, theta, 180.0f);
    const float size = std::fabs(beta);
    const float miss = size_miss(beta, r);
    if (!(miss > kExitRounding)) return;
    const bool single = !(r.hi - r.lo > kExitRounding);  // at normal incidence or exit
    const std::string range = single ? angle_degrees_text(r.lo) + " degrees"
                                     : angle_degrees_text(r.lo) + " to " + angle_degrees_text(r.hi) + " degrees";
    if (!(miss <= kExitTolerance)) {
        h.fail("General geometry: the exit angle " + fmt::shortest(beta) + " does not fit the incidence angle " +
               fmt::shortest(alpha) + " and the scattering angle " + fmt::shortest(theta) +
               ": the reversed beam lies " + angle_degrees_text(std::fabs(alpha)) +
               " degrees from the sample normal and " + angle_degrees_text(180.0f - std::fabs(theta)) +
               " (180 - |scattering angle|) from the detector, which puts the detector " + (single ? "only " : "") +
               range + " from the normal (either sign), not " + angle_degrees_text(size) +
               ". An exit angle within " + fmt::shortest(kExitTolerance) +
               " degrees of that range is taken as its end");
    }
    const float end = size < r.lo ? r.lo : r.hi;
    const float written = beta;
    beta = std::copysign(end, beta);
    v.platform->message(" Geometry " + h.file().where() + ": the exit angle " + fmt::shortest(written) + " lies " +
                        angle_degrees_text(miss) + " degrees beyond the " + range +
                        " that the incidence and scattering angles allow; taken as " + fmt::shortest(beta) +
                        " (the detector in the plane of incidence)");
}

// The exit path along the surface puts the detector in the plane of the sample: refused on
// the angle line, before the transmission test (an IBM exit of 90 degrees would count as
// transmission) and before the keyword section, whose lines the refusal makes moot.
void refuse_surface_exit(const GeoHeaderLines& h, int type) {
    const FArray<float, 2>& p = h.v().geo_params.exp_par;
    const int g = h.ig();
    const float theta = p(exp_slot::kScatteringAngle, g), alpha = p(exp_slot::kIncidenceAngle, g);
    const float beta = p(exp_slot::kExitAngle, g);
    std::string how;
    if (type == 1 && std::fabs(theta - alpha) == 90.0f) {
        how = "IBM geometry: |scattering angle " + fmt::shortest(theta) + " - incidence angle " +
              fmt::shortest(alpha) + "|";
    } else if (type == 2 && std::fabs(theta) == 90.0f) {
        how = "Cornell geometry: scattering angle " + fmt::shortest(theta);
    } else if (type == 3 && std::fabs(beta) == 90.0f) {
        how = "general geometry: exit angle " + fmt::shortest(beta);
    } else {
        return;
    }
    fatal("   Detector has crashed!\n The exit angle is 90 degrees (" + how +
          "): the detector lies in the plane of the sample surface (file " + h.file().where() + ")");
}

void check_angles(GeoHeaderLines& h) {
    Vlkcom& v = h.v();
    const int g = h.ig();
    const GeometrySetup& gs = v.geometry_setup;
    FArray<float, 2>& p = v.geo_params.exp_par;
    const float th = p(exp_slot::kScatteringAngle, g);
    // A scattering angle lies between 0 and 180 degrees; its sign says on which side of the
    // beam the detector stands (the checks below and the physics take its size). 360 would
    // pass them and give a cross section of 1/sin^4(180) in every channel. A beam at 90
    // degrees or more to the normal never enters the sample.
    if (!(std::fabs(th) <= 180.0f)) {
        h.fail("The scattering angle " + fmt::shortest(th) +
               " lies outside 0 to 180 degrees (either sign)");
    }
    if (!(std::fabs(p(exp_slot::kIncidenceAngle, g)) < 90.0f)) {
        h.fail("The incidence angle " + fmt::shortest(p(exp_slot::kIncidenceAngle, g)) +
               " does not enter the sample: above -90 and below 90 degrees expected");
    }
    if (gs.is_rbs(g)) {
        if (std::fabs(th) < 2.0f) h.fail("Scattering angles smaller than 2deg not allowed in RBS");
        if (std::fabs(th) < 15.0f) {
            v.platform->message(
                fmt::list("Attention! Rutherford+Andersen cross section verified only down to 15deg"));
        }
    }
    // cos of a recoil angle of 90 degrees or more has no recoil kinematics.
    // The angle is refused on its own line, but the cause is as often the particle line: a
    // second particle name written differently from the first ("4He He4", "4He He") makes a
    // recoil spectrum of what was meant as backscattering. Both lines are named.
    if (gs.is_erda(g) && std::fabs(th) >= 90.0f) {
        std::string why = "Recoil angles of 90deg or more not possible in ERDA (file " + h.file().where() +
                          ": the scattering angle, word 2, is " + fmt::shortest(th) + " degrees)";
        if (h.particle_line() > 0) {
            why += "\n The spectrum is a recoil (ERDA) spectrum because the particle line (file " +
                   h.file().name() + ", line " + std::to_string(h.particle_line()) + ": \"" +
                   fmt::adjustl_trim(h.particle_text()) + "\") names two different particles, " +
                   fmt::adjustl_trim(gs.ion_name(g, 1)) + " and " + fmt::adjustl_trim(gs.ion_name(g, 2)) +
                   "; for backscattering give the beam particle's name twice, exactly as written";
        }
        fatal(why);
    }
    const int type = gs.geometry(g);
    if (type == 3) fit_general_exit(h);
    refuse_surface_exit(h, type);
    bool transmission = false;
    if (type == 1 || type == 2) {
        p(exp_slot::kExitAngle, g) = exit_angle(type, th, p(exp_slot::kIncidenceAngle, g), kPi);
        transmission = p(exp_slot::kExitAngle, g) <= 90.0f;
        if (!transmission) p(exp_slot::kExitAngle, g) = 180.0f - p(exp_slot::kExitAngle, g);
    } else {
        // The detector behind the sample, on either side of the normal.
        transmission = std::fabs(p(exp_slot::kExitAngle, g)) > 90.0f;
    }
    v.geometry_setup.trans_geo_read(g) = false;
    if (!transmission) return;
    v.platform->message(fmt::Line()
                            .text(" Transmission geometry ")
                            .text(h.file_name(20))
                            .text(" th_scatt,a_in,a_out=")
                            .f(th, 7, 2)
                            .f(p(exp_slot::kIncidenceAngle, g), 7, 2)
                            .f(p(exp_slot::kExitAngle, g), 7, 2)
                            .str());
    if (v.sample.flag_mol_s) {
        h.fail("Transmission geometry not consistent with substrate definition in STR file");
    }
    v.geometry_setup.trans_geo_read(g) = true;
}

// The numbers of the angle line that its form does not take: IBM and Cornell read two
// angles and, with four numbers, two amplitudes; general three angles and, with six, three
// amplitudes. The rest of the line is passed over, so a line of another form (a general line
// under "IBM", "60 170 70 5 0 5", would fit amplitudes 70 and 5) or an amplitude without its
// partner is named, and the run goes on with what was read.
void note_unread_angle_numbers(const GeoHeaderLines& h) {
    const bool general = h.v().geometry_setup.geometry(h.ig()) == 3;
    const int angles = general ? 3 : 2, with_amplitudes = general ? 6 : 4;
    const std::vector<int> numbers = h.number_words();
    const int count = static_cast<int>(numbers.size());
    std::string unread;
    for (int n = angles + 1; n <= count; ++n) {
        if (n > with_amplitudes || count < with_amplitudes)
            unread += (unread.empty() ? "" : " ") + h.word(numbers[static_cast<std::size_t>(n - 1)]);
    }
    if (unread.empty()) return;
    const char* form = general ? "a general geometry takes 3 numbers (incidence, scattering and exit angle) or 6 "
                                 "(and their amplitudes)"
                               : "an IBM or Cornell geometry takes 2 numbers (incidence and scattering angle) or 4 "
                                 "(and their amplitudes)";
    h.v().platform->message(" Geometry " + h.file().where() + ": " + form + "; \"" + unread +
                            "\" is not read. " +
                            (general ? "" : "Three angles and three amplitudes are a general line: G on line 6. ") +
                            "Give the amplitudes of all the angles, 0 for one held");
}

}  // namespace

void read_angle_line(GeoHeaderLines& h, bool first_read) {
    h.next("angle line");
    Vlkcom& v = h.v();
    const int g = h.ig();
    FArray<float, 2>& p = v.geo_params.exp_par;
    FArray<float, 2>& ch = v.geo_params.chpar;
    const float deg = kDegToRad;
    h.number(1, p(exp_slot::kIncidenceAngle, g), "incidence angle");
    h.number(2, p(exp_slot::kScatteringAngle, g), "scattering angle");
    // The amplitudes are read when the line holds all of them: counted in numbers, a word
    // that is no number (a note) not among them.
    if (v.geometry_setup.geometry(g) == 3) {
        h.number(3, p(exp_slot::kExitAngle, g), "exit angle");
        if (first_read && h.number_word(6) > 0) {
            h.amplitude(h.number_word(4), exp_slot::kIncidenceAngle);
            h.amplitude(h.number_word(5), exp_slot::kScatteringAngle);
            h.amplitude(h.number_word(6), exp_slot::kExitAngle);
        }
        if (first_read) ch(exp_slot::kExitAngle, g) *= deg;
    } else if (first_read && h.number_word(4) > 0) {
        h.amplitude(h.number_word(3), exp_slot::kIncidenceAngle);
        h.amplitude(h.number_word(4), exp_slot::kScatteringAngle);
    }
    if (first_read) {
        ch(exp_slot::kIncidenceAngle, g) *= deg;
        ch(exp_slot::kScatteringAngle, g) *= deg;
        note_unread_angle_numbers(h);
    }
    check_angles(h);
}

void read_solid_angle(GeoHeaderLines& h) {
    h.next("solid-angle line");
    float& omega = h.v().detector_setup.omega(h.ig());
    h.number(1, omega, "solid angle");
    // A detector sees more than nothing and less than the whole sphere, 4 pi sr.
    constexpr float kSphere = 4000.0f * kPi;
    if (!(omega > 0.0f && omega <= kSphere)) {
        h.fail("The solid angle " + fmt::shortest(omega) + " msr is not above 0 and at most " +
               fmt::shortest(kSphere) + " msr (4 pi sr)");
    }
}

namespace {

// Gain, offset and quadratic term of the calibration line, each read from its own word as
// the other header lines read theirs; false when the word count is not 2 or 3 or a number
// does not read. The words are those of the comma-list split, so "2.0,,10.0" is gain 2 and
// offset 10: read from the line as written, the empty field would be a null value that
// leaves the offset at 0 without a word.
// The term that word i of a calibration line of n words gives.
const char* calibration_term(int n, int i) {
    static constexpr const char* kTwo[] = {"gain", "offset"};
    static constexpr const char* kThree[] = {"quadratic term", "gain", "offset"};
    return n == 2 ? kTwo[i - 1] : n == 3 ? kThree[i - 1] : "term";
}

// The terms of the calibration line: 0 when read, the number of the word that is not a
// number, or -1 when the line holds neither two nor three words.
int calibration_numbers(const GeoHeaderLines& h, float& quad, float& gain, float& offset) {
    const int n = h.nwords();
    if (n != 2 && n != 3) return -1;
    float* const terms[] = {&quad, &gain, &offset};
    for (int i = 1; i <= n; ++i) {
        float& term = *terms[3 - n + i - 1];
        if (!FreeFormReader::from_text(h.file().name(), h.word(i))->try_read(term)) return i;
    }
    return 0;
}

// The energy of each channel must be above that of the channel before it, from the first
// channel of the data file to its last: a quadratic term below 0 turns the calibration back
// at channel -gain / (2 quad), and past it the energies fall (below 0 further on), where the
// simulation would silently put no counts. Checked on the file's channels as written; the
// compressed channels the simulation works on then rise as well.
void check_rising_energy(const GeoHeaderLines& h, float quad, float gain, float offset) {
    const int n = h.v().geometry_setup.nch_orig(h.ig());
    if (smallest_channel_step(gain, quad, n) > 0.0) return;
    // The turning point to five figures: the terms as written are single precision.
    const auto figures = [](double x) {
        char text[32];
        const auto end = std::to_chars(text, text + sizeof text, x, std::chars_format::general, 5).ptr;
        return std::string(text, end);
    };
    const double turn = -static_cast<double>(gain) / (2.0 * quad);
    const double top = offset - static_cast<double>(gain) * gain / (4.0 * quad);
    h.fail("The energy calibration (quadratic term " + fmt::shortest(quad) + ", gain " + fmt::shortest(gain) +
           ", offset " + fmt::shortest(offset) + ") turns back at channel " + figures(turn) + " (" + figures(top) +
           " keV), inside the " + std::to_string(n) +
           " channels of the spectrum: the energy must rise from the first channel to the last");
}

}  // namespace

bool read_calibration(GeoHeaderLines& h, int name_width) {
    Vlkcom& v = h.v();
    const int g = h.ig();
    const GeometrySetup& gs = v.geometry_setup;
    h.next("calibration line", true, gs.is_pixe(g) ? GeoHeaderLines::Split::names : GeoHeaderLines::Split::numbers);
    if (gs.is_pixe(g)) {
        // Without a name the detector efficiencies would be looked for in the installation
        // folder itself.
        if (h.nwords() < 1) {
            h.fail("The calibration line of a PIXE geometry names the detector calibration file, but this "
                   "line is blank");
        }
        v.detector_setup.calib_file(g) = fmt::first(h.word(1), 12);
        return false;
    }
    float quad = 0.0f, gain = 0.0f, offset = 0.0f;
    // Each number is one term: "1,98 10" would read as quadratic term 1, gain 98 and offset
    // 10, "-1,250.5" as offset -1 with a term too many. A list such as "2.0,10.0" reads.
    const int written = h.written_words();
    for (int i = 1; i <= std::min(written, 3); ++i) {
        const std::string& word = h.written_word(i);
        if (!number_text::comma_number(word)) continue;
        const char* term = calibration_term(written, i);
        v.platform->message(" Geometry " + h.file_name(name_width) +
                            ": Something wrong with energy calibration");
        fatal("Error reading " + h.file().where() + ", " + term + " of the energy calibration (word " +
              std::to_string(i) + "): " + number_text::comma_number_reason(word));
    }
    if (const int bad = calibration_numbers(h, quad, gain, offset); bad != 0) {
        v.platform->message(" Geometry " + h.file_name(name_width) +
                            ": Something wrong with energy calibration");
        if (bad < 0) h.fail("The calibration line holds gain and offset, or quadratic term, gain and offset");
        h.fail("Word " + std::to_string(bad) + " of the calibration line, the " +
               calibration_term(h.nwords(), bad) + ", \"" + h.word(bad) +
               "\" is not a number (the line holds gain and offset, or quadratic term, gain and offset)");
    }
    // Channels of resonance-profiling and depth-profile data are points, not energies.
    if (gain <= 0.0f && !gs.is_nrp(g) && !gs.is_sims(g)) {
        h.fail("The gain of the energy calibration must be above 0 keV per channel");
    }
    // An offset of -1e38 keV, or a gain that puts the next channel beyond any beam energy,
    // is no calibration (and NaN is none either).
    const struct {
        const char* name;
        float value;
    } terms[] = {{"quadratic term", quad}, {"gain", gain}, {"offset", offset}};
    for (const auto& t : terms) check_magnitude(h, t.name, t.value, " of the energy calibration");
    if (!gs.is_nrp(g) && !gs.is_sims(g)) check_rising_energy(h, quad, gain, offset);
    FArray<float, 2>& p = v.geo_params.exp_par;
    float cubic = 0.0f;
    CHANGE_X_SCALE(v, g, true, offset, gain, quad, 0.0f, p(exp_slot::kOffset, g), p(exp_slot::kGain, g),
                   p(exp_slot::kQuadratic, g), cubic);
    return true;
}

}  // namespace vlk
