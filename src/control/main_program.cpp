/*
 * Takes a batch run from the command line to its exit status. run_main builds the one shared
 * Vlkcom, answers a usage request straight away, and otherwise runs MAIN__ inside run_reported,
 * which turns the exception that ends a run into a status. MAIN__ passes that state through each
 * stage in a fixed order, since later stages read what earlier ones stored in it.
 */
#include "control/main_program.h"

#include "control/batch_file.h"
#include "control/command_line.h"
#include "toolbox/format.h"
#include "control/fitting_run.h"
#include "control/fundamental.h"
#include "control/simulation_run.h"
#include "datamodel/alloc_blocks.h"
#include "datamodel/batch_tables.h"
#include "platform/run_stop.h"

namespace vlk {

namespace {

constexpr int kStartPauseMs = 500;
constexpr int kBannerBlankLines = 24;

}  // namespace

std::vector<std::string> banner_lines(const RunConstants& rc) {
    // Starts with 24 empty strings, so the title is the 25th line.
    std::vector<std::string> lines(kBannerBlankLines);
    lines.push_back(" " + rc.short_name + " v" + rc.version_text + " " + rc.build_date + " rev " +
                    rc.revision_text);
    lines.insert(lines.end(), {
        " Simulation and fitting of ion beam analysis spectra of thin films",
        " This program comes with no warranty of any kind: check its results",
        " Its documentation is the README file that comes with it",
        "",
        " Spectra: RBS/EBS, ERDA, NRA, resonance profiling, PIXE, NDP, depth profiles",
        " Fits by simulated annealing and grid search, errors by Markov-chain Monte Carlo",
        " Physical data: see data/README of the installation folder for the sources",
        "",
        "",
    });
    return lines;
}

std::string figure_of_merit_line(const RunOptions& ro) {
    fmt::Line line;
    line.text(" x2 is normalised:").l(ro.x2_normalised).text(" and standard:").l(!ro.x2_plain);
    // The cutoff is shown only when it applies and differs from its reference; otherwise one blank
    // ends the line.
    if (!ro.x2_plain && ro.log_cutoff0 != ro.log_cutoff_ref) {
        line.text(" log_cutoff0=").f(ro.log_cutoff0, 10, 3);
    } else {
        line.x(1);
    }
    return std::move(line).str();
}

void MAIN__(Vlkcom& v, const std::vector<std::string>& args) {
    Platform& p = *v.platform;
    p.remove_file("talk.n");
    p.sleep_ms(kStartPauseMs);
    // Must precede the banner, whose name and version texts it fills in.
    FUNDAMENTAL(v);
    for (const std::string& line : banner_lines(v.run_constants)) p.console_write(line);
    READTCN(v, args);
    p.console_write(figure_of_merit_line(v.run_options));
    ALLOC_VARS_0(v);
    SPEC(v);
    if (v.run_options.option_number == 0) SINGLE(v);
    // Never returns, as MAIN__'s own [[noreturn]] requires.
    fitting_run(v);
}

int run_main(int argc, char** argv) {
    // Lives outside the run_reported call, so its notes can still be written after a stop has
    // unwound MAIN__.
    Vlkcom v;
    std::vector<std::string> args;
    for (int k = 1; k < argc; ++k) args.emplace_back(argv[k]);
    if (usage_asked(args)) {
        for (const std::string& line : usage_lines()) v.platform->console_write(line);
        return 0;
    }
    return run_reported(v, [&] { MAIN__(v, args); });
}

}  // namespace vlk
