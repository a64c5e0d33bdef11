/*
 * Turns the positional arguments into run options, asking on the console for what is missing or
 * not accepted. READTCN stores the arguments in command_args, and the later steps read them from
 * there and write their results to v.run_options. A rejected option or compression argument is
 * blanked, which makes the next pass of its loop ask instead of reading the same text for ever.
 * The option character then decides whether the compression and switch questions are put and which
 * schedule is loaded. usage_asked and usage_lines stand apart and touch no run state.
 */
#include "control/command_line.h"

#include <algorithm>

#include "control/control_files.h"
#include "toolbox/format.h"
#include "toolbox/free_form.h"
#include "platform/run_stop.h"

namespace vlk {

namespace {

constexpr int kArgs = 10;
constexpr int kTextLength = 132;

void say(Vlkcom& v, const std::string& line) { v.platform->console_write(line); }

bool blank(const std::string& s) { return fmt::trim(s).empty(); }
char first_char(const std::string& s) { return s.empty() ? ' ' : s[0]; }

// k is 1-based. The result is a reference into command_args, so a change made through it is seen
// by later readers.
std::string& arg(Vlkcom& v, int k) { return v.run_options.command_args(k); }
void clear_arg(Vlkcom& v, int k) { arg(v, k) = fmt::pad("", kTextLength); }

// One console line of up to 132 characters, blank-padded; the run ends when the input has.
std::string answer(Vlkcom& v) {
    std::string line;
    if (!v.platform->console_read_line(line)) fatal(" No answer: the console input has ended");
    return fmt::pad(line, kTextLength);
}

// Missing arguments become blank fields and those past the tenth are ignored. The padding lets
// later code read a[0] and a[1] without a length check.
void store_args(Vlkcom& v, const std::vector<std::string>& args) {
    for (int k = 1; k <= kArgs; ++k) {
        const auto i = static_cast<std::size_t>(k - 1);
        arg(v, k) = fmt::pad(i < args.size() ? args[i] : std::string(), kTextLength);
    }
}

void select_samples(Vlkcom& v, const std::filesystem::path& folder) {
    RunOptions& o = v.run_options;
    const char c = first_char(arg(v, 8));
    o.prf_from_batch = false;
    // A blank or n switches all samples on and leaves the order file unread; p reads that file
    // like other characters do and also sets prf_from_batch.
    if (c == 'n' || c == ' ') {
        o.sample_switches.fill(1);
        return;
    }
    read_order_file(v, folder);
    if (c == 'p') o.prf_from_batch = true;
}

void read_batch_name(Vlkcom& v) {
    std::string name = arg(v, 1);
    if (blank(name)) {
        say(v, "");
        say(v, "");
        v.platform->console_prompt(" Batch file name (no extension): ");
        name = answer(v);
    }
    v.run_options.batch_file = fmt::trim(name) + ".spc";
}

char option_from_menu(Vlkcom& v) {
    static const char* const kMenu[] = {
        "", "", " Enter your option:", "",
        " 0-Simulate one spectrum from vlk.prf, no fit",
        " 1-Ultra fast cooling", " 2-Fast cooling", " 3-Normal cooling", " 4-Slow cooling",
        " 5-Ultra slow cooling", " 6-Custom", " x-Local search with vlk.prf as initial guess",
    };
    for (const char* line : kMenu) say(v, line);
    // The character goes back unchecked for choose_option to judge. So p, which only the argument
    // form translates, brings the menu up again, while 9 is accepted though the menu does not list
    // it.
    const char c = first_char(answer(v));
    say(v, "");
    return c;
}

// The option given as argument 2, with its echo; p (pure simulation) becomes 0.
char option_from_argument(Vlkcom& v) {
    RunOptions& o = v.run_options;
    const std::string& a = arg(v, 2);
    char c = a[0];
    static const char* const kEcho[] = {
        "Will simulate: no fit!", "Ultra fast cooling", "Fast cooling", "Normal cooling",
        "Slow cooling", "Ultra slow cooling", "Custom cooling",
    };
    if (c == 'p') {
        say(v, " Pure simulation: no fit!");
        o.pure_simulation = true;
        c = '0';
    } else if (c >= '0' && c <= '6') {
        say(v, std::string(" ") + kEcho[c - '0']);
    } else if (c == 'x') {
        say(v, " Local search with vlk.prf as initial guess");
    }
    // c may have been rewritten from p just above, so pp sets both pure_simulation and
    // poisson_noise, while 0p sets only the noise.
    if (c == '0' && a[1] == 'p') {
        say(v, " Will introduce Poisson noise in simulation!");
        o.poisson_noise = true;
    }
    return c;
}

// Options with a schedule behind them: 0 to 6, 9 and x.
bool accepted(char c) { return (c >= '0' && c <= '6') || c == '9' || c == 'x'; }

char choose_option(Vlkcom& v) {
    RunOptions& o = v.run_options;
    for (;;) {
        const char c = blank(arg(v, 2)) ? option_from_menu(v) : option_from_argument(v);
        // Stored before the test, so a rejected character leaves a value that the next pass
        // overwrites. For x it is 120 - 48 = 72, which is not 0, so code that tests for 0 takes a
        // local search as a fit.
        o.option_number = c - '0';
        if (accepted(c)) {
            if (c == 'x') o.local_search = true;
            return c;
        }
        clear_arg(v, 2);
    }
}

void figure_of_merit_form(Vlkcom& v) {
    RunOptions& o = v.run_options;
    const std::string& a = arg(v, 10);
    // Only the first character is tested, so 0.5 also selects the plain sum.
    if (blank(a) || a[0] == '0') {
        o.x2_plain = true;
        return;
    }
    FreeFormReader::from_text("command-line argument 10", a)->read(o.log_cutoff0);
    o.x2_plain = false;
    // Cut-offs below 1 are raised to 1: -2 gives 1 with square 1, while 3 gives 3 with square 9.
    o.log_cutoff0 = std::max(1.0f, o.log_cutoff0);
    o.log_cutoff0_sq = o.log_cutoff0 * o.log_cutoff0;
    o.log_cutoff = o.log_cutoff0;
    o.log_cutoff_sq = o.log_cutoff0_sq;
}

void ask_compression(Vlkcom& v) {
    for (;;) {
        char c = first_char(arg(v, 3));
        if (c == ' ') {
            say(v, " Compression: 0-no compression 1-128 2-256 3-512 n-2^(n+6) maximum channels");
            c = first_char(answer(v));
        }
        if (c >= '0' && c <= '9') {
            set_compression(v, c - '0');
            return;
        }
        clear_arg(v, 3);
    }
}

// Switch k (0..3) from argument 4+k, or asked. A point-by-point profile switched on by the
// correction file stays on whatever the answer.
void ask_switch(Vlkcom& v, int k) {
    const RunSwitchText& t = run_switch_text(k);
    int& sw = run_switch(v.run_options, k);
    // Taken before sw can change; it holds only for the fourth switch, and only when that was
    // already 1 on entry.
    const bool keep_on = k == 3 && sw == 1;
    const char c = first_char(arg(v, 4 + k));
    if (c == '0' || c == '1') {
        if (!keep_on) sw = c - '0';
        say(v, std::string(" ") + (c == '1' ? t.on : t.off));
        return;
    }
    clear_arg(v, 4 + k);
    say(v, std::string(" ") + t.prompt);
    // Unlike the option and the compression, a switch is asked once: an answer that does not start
    // with 1 means 0.
    const int value = first_char(answer(v)) == '1' ? 1 : 0;
    if (!keep_on) sw = value;
}

void set_schedule(Vlkcom& v, char c, const std::filesystem::path& folder) {
    RunOptions& o = v.run_options;
    // A simulation has no fit schedule, so it returns before set_fit_defaults and the loaders
    // below.
    if (c == '0') {
        o.maxthick = o.maxthick_copy = 20000.0f;
        o.xdminx = 100.0f;
        return;
    }
    set_fit_defaults(v);
    if (c == 'x') {
        set_local_search_schedule(v);
        return;
    }
    o.fit_nlayers = o.fit_switches_saved(1) = 1;
    if (c == '6' || c == '9') {
        read_control_file(v, folder);
    } else {
        set_preset_schedule(v, c - '0');
    }
}

}  // namespace

// The order matters: read_correction_profile runs before the questions so that ask_switch can see
// a profile already switched on, and store_args must come before the first use of arg.
void READTCN(Vlkcom& v, const std::vector<std::string>& args, const std::filesystem::path& folder) {
    RunOptions& o = v.run_options;
    set_fixed_run_values(v);
    o.pure_simulation = false;
    o.poisson_noise = false;
    read_correction_profile(v, folder);
    o.fit_method = 1;
    o.local_search = false;
    store_args(v, args);
    o.x2_normalised = first_char(arg(v, 9)) != '0';
    select_samples(v, folder);
    read_batch_name(v);
    const char c = choose_option(v);
    figure_of_merit_form(v);
    // Options 6 and 9 skip these questions, because their values come from the control file that
    // set_schedule reads.
    if (c != '6' && c != '9') {
        ask_compression(v);
        for (int k = 0; k < 4; ++k) ask_switch(v, k);
    }
    set_schedule(v, c, folder);
}

// Only the first argument is looked at, so -h further on is taken as an ordinary value.
bool usage_asked(const std::vector<std::string>& args) {
    return !args.empty() && (args.front() == "-h" || args.front() == "--help");
}

// Returns the text without printing it. It repeats the limits set by kArgs, accepted and the
// compression digits, so a change there needs one here too.
std::vector<std::string> usage_lines() {
    return {
        " Usage: vlk <batch> <option> <compression> <fwhm> <isotopes> <smooth> <pbp> [<samples> [<norm> [<x2>]]]",
        "        vlk -h | --help      this text",
        "",
        " Up to ten positional arguments; only the first character of arguments 2 to 9 counts.",
        " What is missing or not accepted in 1 to 7 is asked on the console (the run option",
        " through a menu); 8 to 10 are never asked.",
        "",
        "   1 batch        batch file name without \".spc\" (film reads film.spc)",
        "   2 option       0 simulate, no fit; p pure simulation (pile-up from the simulation);",
        "                  0p or pp the same with Poisson noise; 1 to 5 annealing fits, 1 the",
        "                  fastest; 6 or 9 the schedule of vlk.tcn; x local search from vlk.prf",
        "   3 compression  0 all channels; a digit n keeps at most 2^(n+6) channels",
        "                  (1: 128, 2: 256, 3: 512, 4: 1024, ... 9: 32768)",
        "   4 fwhm         detector-resolution convolution and straggling: 0 off, 1 on",
        "   5 isotopes     0 average masses, 1 natural isotopic distributions",
        "   6 smooth       smoothing of the measured spectra: 0 no, 1 yes",
        "   7 pbp          point-by-point profile output: 0 no, 1 yes",
        "   8 samples      n or missing: all samples; p: vlk.ord chooses and each sample starts",
        "                  from its profile of an earlier run; anything else: vlk.ord chooses",
        "   9 norm         figure-of-merit normalisation: 0 no; anything else or missing yes",
        "  10 x2           figure-of-merit form: 0 or missing the plain sum of squares; a number",
        "                  c >= 1 the log-damped sum with cut-off c",
        "",
        " With option 6 or 9 arguments 3 to 7 are not used: vlk.tcn gives them. DAVEZEV names",
        " the installation folder of the physical data.",
        "",
        " Example: vlk film 0 0 1 0 0 0     simulate the samples of film.spc",
        "",
        " Exit status: 0 after a complete run, 1 when the run stops on bad input (the message",
        " says why), 2 on an internal error.",
        "",
        " Documentation: docs/README.md of the vlk source tree (the command line, the menu and",
        " the control files: docs/running.md).",
    };
}

}  // namespace vlk
