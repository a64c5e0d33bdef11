#include "control/control_files.h"

#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "toolbox/format.h"
#include "toolbox/free_form.h"
#include "platform/run_stop.h"

namespace vlk {

namespace {

constexpr int kNoCompressionChannels = 32768;
constexpr int kSampleSwitches = 359;
constexpr int kListedSamplesDefault = 99;  // unlisted samples up to this one run
// Most internal depth slabs (line 23): fifty times the default. The tables that follow the
// slabs take some hundred bytes a slab per element and spectrum, and the time of a
// simulation grows with them.
constexpr int kMostInternalLayers = 100000;

void say(Vlkcom& v, const std::string& line) { v.platform->console_write(line); }

// The numbered lines of "vlk.tcn", each read on its own: a setting takes its values from its
// line alone. A line that holds too few numbers is refused, naming it, instead of taking the
// rest from the next line and reading every later line one off. A line that holds nothing
// (blank) is passed over, text after the values is a comment, and an integer may be written
// as a whole real ("1e4").
class ControlLines {
public:
    explicit ControlLines(FreeFormReader& file) : file_(file) {}

    enum class Got { values, end_of_file, unreadable };

    // The next line into `values`; `what` names them for a line of two or more. At the end of
    // the file the line named is the one after the last.
    template <class... T>
    Got next(const char* what, T&... values) {
        std::vector<FreeFormReader::Target> targets{FreeFormReader::Target(&values)...};
        return next_line(targets, what);
    }
    // The same for a line that must be there and be read: anything else ends the run.
    template <class... T>
    void read(const char* what, T&... values) {
        if (next(what, values...) != Got::values) fatal(error());
    }

    const std::string& file_name() const { return file_.file_name(); }
    // The line read last, and why it could not be read.
    int line() const { return line_; }
    const std::string& reason() const { return reason_; }
    std::string place() const { return file_name() + ", line " + std::to_string(line_); }
    std::string error() const { return "Error reading " + place() + ": " + reason_; }
    [[noreturn]] void refuse(const std::string& what) const { fatal("Error reading " + place() + ": " + what); }

private:
    Got next_line(std::vector<FreeFormReader::Target>& targets, const char* what);

    FreeFormReader& file_;
    int line_ = 0;
    std::string reason_;
};

bool blank_line(const std::string& text) {
    return text.find_first_not_of(" \t") == std::string::npos;
}

ControlLines::Got ControlLines::next_line(std::vector<FreeFormReader::Target>& targets, const char* what) {
    std::string text;
    do {
        if (!file_.read_line(text)) {
            line_ = file_.line_number() + 1;
            reason_ = "end of file while reading a value";
            return Got::end_of_file;
        }
    } while (blank_line(text));
    line_ = file_.line_number();
    // The line alone, read as the file is: lists, repeat counts, "/", and the refusals of a
    // decimal comma or a thousands separator, which name this line.
    auto r = FreeFormReader::from_text(file_.file_name(), text);
    r->read_quietly();
    r->read_whole_reals_as_integers();
    const FreeFormReader::Outcome o = r->read_list_outcome(targets);
    if (o == FreeFormReader::Outcome::ok) return Got::values;
    const std::string expected =
        std::to_string(targets.size()) + (targets.size() == 1 ? " number expected" : " numbers expected");
    if (o == FreeFormReader::Outcome::end_of_file) {
        // The line ended before its last value.
        reason_ = expected + (targets.size() > 1 ? std::string(" (") + what + ")" : std::string()) +
                  ", the line holds " + std::to_string(r->record_first_line_values());
    } else {
        reason_ = r->failure_reason();
        if (targets.size() > 1) reason_ += " (" + expected + ": " + what + ")";
    }
    return Got::unreadable;
}

// A fit switch is 0 or 1: a parameter is fitted exactly when its switch is 1, so any other
// number would hold it without a word.
void check_fit_switch(const ControlLines& r, int value, const std::string& what) {
    if (value != 0 && value != 1) r.refuse("fit switch " + std::to_string(value) + " of the " + what + " is not 0 or 1");
}

// An amplitude, band or coefficient that has no meaning below 0.
void check_not_negative(const ControlLines& r, float value, const std::string& what) {
    if (value < 0) r.refuse(what + " " + fmt::shortest(value) + " is below 0");
}

constexpr const char* kChangeNeverBelowZero =
    "the stop test compares the relative change of the figure with it, and no change is below 0";

// A tolerance, temperature or fraction that must lie above 0.
void check_positive(const ControlLines& r, float value, const std::string& what, const std::string& why) {
    if (!(value > 0)) r.refuse(what + " " + fmt::shortest(value) + " is not above 0: " + why);
}

// Lines 19 to 22: a run switch is on at 1 and off at 0; another number (a 2 for "on") is
// refused, as it would otherwise switch its step off without a word.
void set_switch(Vlkcom& v, const ControlLines& r, int k, int value) {
    static constexpr const char* kNames[4] = {"FWHM convolution", "isotopic distribution", "smoothing",
                                              "point-by-point profile"};
    if (value != 0 && value != 1)
        r.refuse("switch " + std::to_string(value) + " of the " + kNames[k] + " is not 0 or 1");
    const RunSwitchText& t = run_switch_text(k);
    run_switch(v.run_options, k) = value;
    say(v, std::string(" ") + (value == 1 ? t.on : t.off));
}

// Clamps a value read from the control file into [lo, hi], saying so when it moves.
template <class T>
T clamped(Vlkcom& v, T value, T lo, T hi, const char* name) {
    const auto bound = [](T b) { return std::to_string(static_cast<long long>(b)); };
    if (value < lo) {
        say(v, std::string(" ") + name + " corrected to minimum value of " + bound(lo));
        return lo;
    }
    if (value > hi) {
        say(v, std::string(" ") + name + " corrected to maximum value of " + bound(hi));
        return hi;
    }
    return value;
}

// Line 1: the run mode, which can turn the run into a simulation or a search from the
// profile file.
void read_tcn_run_mode(Vlkcom& v, ControlLines& r) {
    RunOptions& o = v.run_options;
    r.read("run mode", o.schedule.run_mode);
    switch (o.schedule.run_mode) {
    case -1:
        say(v, " Simulate one spectrum from prf file, no fit");
        o.option_number = 0;
        break;
    case 2:
        say(v, " Local search with prf file as initial guess");
        o.local_search = true;
        break;
    case 3:
        say(v, " SimAnn with prf file as initial guess");
        o.schedule.simann_from_prf = true;
        break;
    case 0:
    case 1:
        break;
    default:
        // Any other number runs as 1 does: said, as the run is not what a typing slip asked.
        say(v, " Run mode " + std::to_string(o.schedule.run_mode) + " of " + r.place() +
                   ", is not -1, 0, 1, 2 or 3: read as 1 (annealing, then the local grid search)");
        o.schedule.run_mode = 1;
        break;
    }
}

// Lines 2 to 6: fit flags and change amplitudes of gain, offset, quadratic term and
// charge x solid angle; the multiple-scattering polynomials.
void read_tcn_parameter_defaults(RunOptions& o, ControlLines& r) {
    static constexpr const char* kNames[] = {"gain", "offset", "quadratic term", "charge x solid angle"};
    static constexpr const char* kValues[] = {
        "the fit switch and the change amplitude of the gain",
        "the fit switch and the change amplitude of the offset",
        "the fit switch and the change amplitude of the quadratic term",
        "the fit switch and the change amplitude of the charge x solid angle",
    };
    int k = 0;
    for (const int slot : {exp_slot::kGain, exp_slot::kOffset, exp_slot::kQuadratic, exp_slot::kCharge}) {
        r.read(kValues[k], o.fit_par_default(slot), o.chpar_default(slot));
        check_fit_switch(r, o.fit_par_default(slot), kNames[k]);
        check_not_negative(r, o.chpar_default(slot), std::string("change amplitude of the ") + kNames[k]);
        ++k;
        if (slot == exp_slot::kQuadratic) {
            o.fit_par_default(exp_slot::kUnassigned) = 0;
            o.chpar_default(exp_slot::kUnassigned) = 0;
        }
    }
    r.read("the fit switch and the band of the multiple-scattering polynomials", o.mspoly_fit, o.mspoly_step);
    check_fit_switch(r, o.mspoly_fit, "multiple-scattering polynomials");
    check_not_negative(r, o.mspoly_step, "band of the multiple-scattering polynomials");
}

// Lines 7 to 14: the annealing schedule.
void read_tcn_schedule(ControlLines& r, AnnealSchedule& s) {
    r.read("initial acceptance", s.initial_acceptance);
    if (!(s.initial_acceptance > 0 && s.initial_acceptance < 1))
        r.refuse("initial acceptance " + fmt::shortest(s.initial_acceptance) + " is not between 0 and 1");
    r.read("the terms c1 and c0 of the cooling factor c0 + c1 L / Lmax", s.cooling_c1, s.cooling_c0);
    const std::string cooling_place = r.place();
    r.read("the chain-length coefficients a and b", s.lmarkov_a, s.lmarkov_b);
    check_not_negative(r, s.lmarkov_a, "chain-length coefficient a");
    check_not_negative(r, s.lmarkov_b, "chain-length coefficient b");
    r.read("Markov chain length cap", s.lmarkov_max);
    if (s.lmarkov_max < 1)
        r.refuse("Markov chain length cap " + std::to_string(s.lmarkov_max) + " is below 1");
    // The cooling factor c0 + c1 L / lmarkov_max of every chain length L from 1 to
    // lmarkov_max; it is linear in L, so its two ends decide.
    const float shortest_chain = s.cooling_c0 + s.cooling_c1 / static_cast<float>(s.lmarkov_max);
    const float longest_chain = s.cooling_c0 + s.cooling_c1;
    for (const float c : {shortest_chain, longest_chain}) {
        if (c > 0 && c < 1) continue;
        fatal("Error reading " + cooling_place + ": cooling factor " + fmt::shortest(c) + " is not between 0 and 1");
    }
    r.read("the tolerance of the annealing and that of the second stage and the grid search", s.x2_tol,
           s.x2_tol_fine);
    // A relative change is never below 0: at 0 or less the annealing's stop test could never
    // pass, and the grid search would take the rounding of a figure for a change.
    check_positive(r, s.x2_tol, "tolerance of the annealing", kChangeNeverBelowZero);
    check_positive(r, s.x2_tol_fine, "tolerance of the second stage and the grid search",
                   kChangeNeverBelowZero);
    r.read("final temperature", s.Tf);
    // The annealing stops once the temperature has fallen below the final one; cooling by a
    // factor never brings it to 0 or below.
    check_positive(r, s.Tf, "final temperature", "the temperature falls towards 0 and never below it, so the annealing would never end");
    r.read("early-stop fraction", s.early_stop_fraction);
    check_positive(r, s.early_stop_fraction, "early-stop fraction",
                   "a temperature would end at its first rejected move (above 1, none ends early)");
    r.read("layer penalty factor", s.layer_penalty);
    check_not_negative(r, s.layer_penalty, "layer penalty factor");
}

// Lines 15 to 22: sample-model limits, compression and the four run switches.
void read_tcn_model_and_switches(Vlkcom& v, ControlLines& r) {
    RunOptions& o = v.run_options;
    r.read("xdminx", o.xdminx);
    o.xdminx = clamped(v, o.xdminx, 3.0f, 200.0f, "xdminx");
    r.read("maxthick", o.maxthick);
    o.maxthick = clamped(v, o.maxthick, 5000.0f, 500000.0f, "maxthick");
    o.maxthick_copy = o.maxthick;
    r.read("nlini", o.nlini);
    o.nlini = clamped(v, o.nlini, 10, 50, "nlini");
    int n = 0;
    r.read("compression", n);
    if (n < 0 || n > 9) r.refuse("compression " + std::to_string(n) + " is not 0 to 9");
    set_compression(v, n);
    for (int k = 0; k < 4; ++k) {
        int value = 0;
        r.read("run switch", value);
        set_switch(v, r, k, value);
    }
}

int icross_from_file(Vlkcom& v, int value, int limit) {
    if (value == 0) return 1000;
    if (value < 500) say(v, " Minimum of 500 cross section values - corrected to 500");
    if (value <= 500) value = 500;
    // The grids are never made finer than the limit; a value above it is taken as the limit
    // here, before any size is computed from it.
    if (value > limit) {
        say(v, " Maximum of " + std::to_string(limit) + " cross section values - corrected to " + std::to_string(limit));
        value = limit;
    }
    if (value != 1000) say(v, fmt::list("Cross section values: ", value));
    return value;
}

int innstop_from_file(Vlkcom& v, int value) {
    if (value == 0) return 1000;
    if (value > 10000) {
        say(v, " Maximum of 10000 stopping power values - corrected");
        return 1000;
    }
    if (value < 500) say(v, " Minimum of 500 stopping power values - corrected to 500");
    if (value <= 500) value = 500;
    if (value != 1000) say(v, fmt::list("Stopping power values: ", value));
    return value;
}

int internal_layers_from_file(Vlkcom& v, int value) {
    // 500 is the least allowed: only a value below it is corrected, and said.
    if (value < 500) {
        say(v, " Minimum of 500 internal layers - corrected to 500");
        return 500;
    }
    if (value > kMostInternalLayers) {
        say(v, " Maximum of " + std::to_string(kMostInternalLayers) + " internal layers - corrected to " +
                   std::to_string(kMostInternalLayers));
        return kMostInternalLayers;
    }
    return value;
}

// One optional line into `value`. At the end of the file the reading ends, quietly: the
// lines not given keep their defaults. A line that cannot be read is named, with what holds
// instead (`name` and its `current` value), and the lines after it are still read: a size or
// a switch given further down is not lost to a slip above it.
enum class Optional { read, unreadable, end };
Optional optional_line(Vlkcom& v, ControlLines& r, int& value, const std::string& name, int current) {
    switch (r.next("", value)) {
    case ControlLines::Got::values: return Optional::read;
    case ControlLines::Got::end_of_file: return Optional::end;
    case ControlLines::Got::unreadable: break;
    }
    say(v, " Warning: " + r.place() + ": " + r.reason() + "; " + name + " keeps its default, " +
               std::to_string(current));
    return Optional::unreadable;
}

// Lines 23 to 30, each optional: the grid sizes, the three fit switches of the sample and the
// two of the NDP background.
void read_tcn_optional(Vlkcom& v, ControlLines& r) {
    RunOptions& o = v.run_options;
    Sizing& s = v.sizing;
    int value = 0;
    Optional got = optional_line(v, r, value, "the number of internal depth slabs", s.inlays_default);
    if (got == Optional::end) return;
    if (got == Optional::read) s.inlays_default = internal_layers_from_file(v, value);
    got = optional_line(v, r, value, "the number of cross-section values", s.icross_default);
    if (got == Optional::end) return;
    if (got == Optional::read) s.icross_default = icross_from_file(v, value, s.icross_limit);
    got = optional_line(v, r, value, "the number of stopping-power values", s.innstop_default);
    if (got == Optional::end) return;
    if (got == Optional::read) s.innstop_default = innstop_from_file(v, value);
    // A fit switch of 2 or -1 would be taken as 1 and fit what the line was meant to hold.
    for (auto [target, what] : {std::pair{&o.fit_nlayers, "number of layers"},
                                std::pair{&o.fit_thickness, "layer thicknesses"},
                                std::pair{&o.fit_composition, "layer compositions"},
                                std::pair{&o.ndp_amp_fit, "NDP background amplitude"},
                                std::pair{&o.ndp_slope_fit, "NDP background slope"}}) {
        got = optional_line(v, r, value, std::string("the fit switch of the ") + what, *target);
        if (got == Optional::end) return;
        if (got == Optional::unreadable) continue;
        check_fit_switch(r, value, what);
        *target = value;
    }
}

// Fitting the number of layers implies fitting thicknesses and compositions; the switches
// become 0/1 and are saved for the start of every sample.
void settle_fit_switches(RunOptions& o) {
    if (o.fit_nlayers != 0) {
        o.fit_nlayers = o.fit_thickness = o.fit_composition = 1;
    } else {
        o.fit_thickness = o.fit_thickness != 0 ? 1 : 0;
        o.fit_composition = o.fit_composition != 0 ? 1 : 0;
    }
    o.fit_switches_saved(1) = o.fit_nlayers;
    o.fit_switches_saved(2) = o.fit_thickness;
    o.fit_switches_saved(3) = o.fit_composition;
}

}  // namespace

const RunSwitchText& run_switch_text(int k) {
    static const RunSwitchText kTexts[4] = {
        {"Convolute FWHM? 0-no 1-yes", "No FWHM convolution", "FWHM will be convoluted"},
        {"Use isotopic distribution? 0-no 1-yes", "Average mass will be used",
         "Isotopic distribution will be used"},
        {"Smooth data? 0-no 1-yes", "Data will not be smoothed", "Data will be smoothed"},
        {"Normalise PROFILE output? 0-no 1-yes", "No point by point profile will be made",
         "Point by point profile will be made"},
    };
    return kTexts[k];
}

int& run_switch(RunOptions& o, int k) {
    switch (k) {
    case 0: return o.fwhm_convolution;
    case 1: return o.isotopic_distribution;
    case 2: return o.smooth_data;
    default: return o.point_by_point;
    }
}

void set_compression(Vlkcom& v, int n) {
    RunOptions& o = v.run_options;
    if (n == 0) {
        o.max_channels = kNoCompressionChannels;
        return;
    }
    o.max_channels = 1 << (n + 6);
    say(v, fmt::Line().text(" ").i(o.max_channels, 5)
               .text(" maximum channels; data with more will be compressed").str());
}

void set_fixed_run_values(Vlkcom& v) {
    Sizing& s = v.sizing;
    s.icross_default = 1000;
    s.innstop_default = 1000;
    s.inlays_default = 2000;
    s.icross_limit = 49999;
    s.nzeta = 500;
    v.run_options.log_cutoff_ref = 10.0f;
    v.run_options.pbp_par = 0;
    v.run_options.point_by_point = 0;
}

void read_correction_profile(Vlkcom& v, const std::filesystem::path& folder) {
    const std::filesystem::path path = folder / "non_ruth.cor";
    if (!v.platform->file_exists(path)) return;
    // The program's long-standing message, then the file, the line and what it should hold.
    const auto wrong = [&](int line, const std::string& what) {
        fatal(" Something wrong with file non_ruth.cor (file " + path.string() + ", line " + std::to_string(line) +
              ": " + what + ")");
    };
    auto r = FreeFormReader::open(path);
    if (!r) wrong(1, "the file cannot be opened");
    RunOptions& o = v.run_options;
    if (r->read_outcome(o.pbp_par) != FreeFormReader::Outcome::ok) {
        wrong(r->failure_line(), "the atomic number of the element (an integer) expected; " + r->failure_reason());
    }
    std::string name_line;
    if (!r->read_line(name_line)) wrong(r->line_number() + 1, "the name of the profile files expected");
    o.pbp_file = fmt::pad(name_line, 12);
    say(v, " Point by point profile will be made for pbp cross section");
    o.point_by_point = 1;
    int first = 0, last = 0;
    if (!r->try_read(first, last)) first = last = 0;
    o.pbp_window(1) = first;
    o.pbp_window(2) = last;
    say(v, fmt::Line().text(" Non-Rutherford correction for element ").i(o.pbp_par, 2)
               .text(" will be created in files ").text(o.pbp_file).str());
    say(v, " Delete file non_ruth.cor to turn option off");
    say(v, "");
}

void read_order_file(Vlkcom& v, const std::filesystem::path& folder) {
    const std::filesystem::path path = folder / "vlk.ord";
    if (!v.platform->file_exists(path)) std::ofstream create(path);
    FArray<int, 1>& sw = v.run_options.sample_switches;
    sw.fill(0);
    int count = 0;
    if (auto r = FreeFormReader::open(path)) {
        int value = 0;
        while (count < kSampleSwitches && r->try_read(value)) sw(++count) = value;
    }
    for (int k = count + 1; k <= kListedSamplesDefault; ++k) sw(k) = 1;
}

void set_fit_defaults(Vlkcom& v) {
    RunOptions& o = v.run_options;
    const float chpar[5] = {0.05f, 25.0f, 0.0f, 0.25f, 0.5f};
    const int fit_par[5] = {1, 1, 0, 1, 1};
    for (int slot = exp_slot::kGain; slot <= exp_slot::kQuadratic; ++slot) {
        o.chpar_default(slot) = chpar[slot - 1];
        o.fit_par_default(slot) = fit_par[slot - 1];
    }
    o.mspoly_fit = 1;
    o.mspoly_step = 0.5f;
    o.ndp_amp_fit = o.ndp_slope_fit = 1;
    o.ndp_amp_step = o.ndp_slope_step = 0.5f;
    o.fit_thickness = o.fit_composition = 1;
    o.fit_switches_saved(2) = o.fit_switches_saved(3) = 1;
    o.maxthick = o.maxthick_copy = 20000.0f;
    o.nlini = 20;
    o.schedule.run_mode = 1;
}

void set_local_search_schedule(Vlkcom& v) {
    RunOptions& o = v.run_options;
    o.fit_nlayers = o.fit_switches_saved(1) = 0;
    o.schedule.initial_acceptance = 0.9f;
    o.schedule.cooling_c1 = 0.2f;
    o.schedule.x2_tol_fine = 0.005f;
    o.schedule.layer_penalty = 1.0f;
    o.xdminx = 100.0f;
}

void set_preset_schedule(Vlkcom& v, int option) {
    struct Preset {
        float acceptance, c1, c0, a, b;
        int lmax;
        float tol, tol_fine, tf, early, penalty;
    };
    static constexpr Preset kPresets[5] = {
        {0.5f, 0.2f, 0.5f, 15, 10, 50000, 0.05f, 0.005f, 10, 0.1f, 1.5f},
        {0.9f, 0.23f, 0.52f, 40, 100, 75000, 0.05f, 0.005f, 1, 0.125f, 1.25f},
        {0.9f, 0.28f, 0.52f, 75, 200, 100000, 0.05f, 0.005f, 0.1f, 0.125f, 1.0f},
        {0.9f, 0.25f, 0.55f, 250, 200, 100000, 0.03f, 0.0025f, 0.1f, 0.15f, 1.0f},
        {0.9f, 0.35f, 0.55f, 750, 200, 100000, 0.005f, 0.001f, 0.001f, 0.15f, 1.0f},
    };
    if (option < 1 || option > 5) throw std::invalid_argument("set_preset_schedule: option 1 to 5");
    RunOptions& o = v.run_options;
    const Preset& p = kPresets[option - 1];
    AnnealSchedule& s = o.schedule;
    s.initial_acceptance = p.acceptance;
    s.cooling_c1 = p.c1;
    s.cooling_c0 = p.c0;
    s.lmarkov_a = p.a;
    s.lmarkov_b = p.b;
    s.lmarkov_max = p.lmax;
    s.x2_tol = p.tol;
    s.x2_tol_fine = p.tol_fine;
    s.Tf = p.tf;
    s.early_stop_fraction = p.early;
    s.layer_penalty = p.penalty;
    o.xdminx = 100.0f;
}

void read_control_file(Vlkcom& v, const std::filesystem::path& folder) {
    auto file = FreeFormReader::open(folder / "vlk.tcn");
    if (!file) fatal(" Problem with file VLK.TCN");
    ControlLines r(*file);
    read_tcn_run_mode(v, r);
    read_tcn_parameter_defaults(v.run_options, r);
    read_tcn_schedule(r, v.run_options.schedule);
    read_tcn_model_and_switches(v, r);
    read_tcn_optional(v, r);
    settle_fit_switches(v.run_options);
}

}  // namespace vlk
