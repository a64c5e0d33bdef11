#include "control/simulation_run.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

#include "control/batch_file.h"
#include "control/change_geo.h"
#include "conditioning/peak_search.h"
#include "conditioning/pileup.h"
#include "control/sample_init.h"
#include "control/sample_sizing.h"
#include "datamodel/alloc_blocks.h"
#include "datamodel/batch_tables.h"
#include "fit/fit_target.h"
#include "datamodel/file_names.h"
#include "depth/depth_energies.h"
#include "dscatt/double_scattering.h"
#include "elements/molecule_density.h"
#include "input/measured_spectra.h"
#include "input/parameter_limits.h"
#include "input/profile_file.h"
#include "output/final_tables.h"
#include "output/idf/idf_document.h"
#include "output/write.h"
#include "physics/channels.h"
#include "physics/energy_limits.h"
#include "physics/fit_background.h"
#include "physics/xsec_tables.h"
#include "pixe/pixe_link.h"
#include "simulation/gamma_points.h"
#include "simulation/objective.h"
#include "simulation/probed_depth.h"
#include "simulation/simulation_driver.h"
#include "simulation/spectrum_workers.h"
#include "spread/depth_programs.h"
#include "spread/straggling.h"
#include "platform/paths.h"
#include "platform/run_stop.h"
#include "toolbox/format.h"
#include "control/spectrum_selection.h"

namespace vlk {

namespace {

constexpr int kPollMs = 50;
// A day of 0.1-unit poll counts; counted as an integer so that it is exactly 864000 polls.
constexpr int kPollsPerDay = 864000;
constexpr int kMaxSmoothedChannels = 4096;

std::optional<std::int64_t> time_of(Vlkcom& v, const std::filesystem::path& p) {
    return v.platform->last_write_time(p);
}

// A file to watch, with its time now. An input file named in the batch or the run options
// is watched where its reader finds it (a "\" as the folder separator, a lower-case name
// when the name as written is not there): watched under the name as written, such a file
// would count as changed at every poll.
WatchedFile watched(Vlkcom& v, const std::filesystem::path& p, bool input_file) {
    WatchedFile f{input_file ? resolve_input_file(p.string()) : p, std::nullopt};
    f.time = time_of(v, f.path);
    return f;
}

std::filesystem::path geometry_path(const Vlkcom& v, int g) {
    return fmt::adjustl_trim(v.batch_entry.geo_file(v.isample, g));
}

// Changed when the time differs or cannot be obtained (now or when it was kept); the new
// time is kept.
bool changed(Vlkcom& v, WatchedFile& f) {
    const std::optional<std::int64_t> now = time_of(v, f.path);
    const bool c = !now || now != f.time;
    f.time = now;
    return c;
}

std::string clock_text(const LocalTime& t) {
    return fmt::Line().i(t.hour, 2).text(":").i(t.minute, 2).text(":").i(t.second, 2).str();
}

void log_sample_start(Vlkcom& v) {
    Platform& p = *v.platform;
    p.log_write(" Starting time: " + clock_text(p.now()));
    for (const std::string& line : sizing_summary(v)) p.log_write(line);
    const int s = v.isample;
    p.message("");
    p.message(fmt::Line().text(" Initialising parameters sample ").i(s, s < 10 ? 1 : 2).text(": ")
                  .pad(v.batch_entry.entry_name(s, 1), 40).str());
    for (int g = 2; g <= v.sizing.ngeom(s); ++g) {
        fmt::Line l;
        l.x(s < 10 ? 35 : 36).pad(v.batch_entry.entry_name(s, g), 40);
        if (v.batch_entry.link1(s, g) != 0) l.text(" (").i(v.batch_entry.link1(s, g), 2).text(")");
        p.message(std::move(l).str());
    }
}

// The peak and edge search on spectrum g (listed in `peaks`); with smoothing asked for,
// the smoothed counts replace the measured ones.
void smooth_spectrum(Vlkcom& v, int g, std::ostream& peaks) {
    const bool smooth = v.run_options.smooth_data == 1;
    if (smooth) v.platform->message(fmt::list("Smoothing the data"));
    const int nch = v.geometry_setup.nch(g);
    SmoothingWork& w = v.smoothing_work;
    for (int c = 1; c <= nch; ++c) w.daxx(c - 1) = v.spectrum_set.data(c, g);
    peaks << fmt::Line().text("Spectrum ").i(g, 3).str() << "\n\n";
    SMOOTH(v, 1, peaks);
    if (smooth) {
        // The spline undershoots beside steep steps; a count is never below 0.
        for (int c = 1; c <= nch; ++c) v.spectrum_set.data(c, g) = std::max(w.sdata(c - 1), 0.0f);
    }
}

}  // namespace

void condition_spectra(Vlkcom& v) {
    const RunOptions& ro = v.run_options;
    const bool listing = ro.smooth_data == 1 || v.batch_entry.sample_option(v.isample) > 0 ||
                         !ro.pure_simulation;
    std::ofstream peaks;
    bool ndp = false;
    for (int g = 1; g <= v.sizing.ngeom(v.isample); ++g) {
        select_spectrum(v, g);
        if (!v.geometry_setup.is_pixe(g) && listing) {
            if (!peaks.is_open()) {
                peaks.open(sample_file_path(v, FILEPEAKSEDGES(v)), std::ios::trunc);
            }
            if (v.geometry_setup.nch(g) > kMaxSmoothedChannels) {
                v.platform->message(fmt::list("Not smoothing the data iong=", g,
                                              " has more than 4096 channels"));
            } else {
                smooth_spectrum(v, g, peaks);
            }
            if (!ro.pure_simulation) XPILEUP(v);
        }
        if (!v.geometry_setup.is_pixe(g)) THINPLUR(v);
        ndp = ndp || v.geometry_setup.is_ndp(g);
        v.geo_params.chimin(g) = 1.0f;
        if (v.ds_setup.ds_on(g)) {
            for (int c = 1; c <= v.geometry_setup.nch(g); ++c) {
                v.spectrum_set.back_ds(c, g) = v.spectrum_set.back(c, g);
            }
        }
    }
    if (ndp && !GUESS_NDPEXP(v)) {
        v.platform->message(" No start values for the exponential background of the NDP spectrum" +
                            fmt::I(v.geometry_setup.ndp_iong, 4) + " from its counts: it is set to 0");
    }
}

namespace {

// What the sample's set-up does once its arrays are sized and its structure read: the
// per-sample initialisation from the geometry files, the measured spectra and their
// conditioning, and the profile.
void set_up_from_files(Vlkcom& v, bool repeat) {
    INIT(v);
    READDATA(v);
    select_spectrum(v, v.sizing.ngeom(v.isample) + 1);  // past the last spectrum, as the reading loop ends
    if (repeat) {
        CHPAR_REPEAT(v);
        CHANGPAR_2(v);
    }
    // The state stays on the spectrum the X-ray engine was set up for, if any.
    if (const int reference = INITPIXE(v); reference != 0) select_spectrum(v, reference);
    condition_spectra(v);
    READPRF(v);
    setup_done(v);
}

void prepare_sample(Vlkcom& v, bool repeat) {
    v.platform->open_log(sample_file_path(v, size_and_name_sample(v)));
    log_sample_start(v);
    set_up_from_files(v, repeat);
}

// A changed geometry or batch file: the sample is set up again from its files as a session
// started on them now sets it up. Every table derived from a geometry file (cross sections,
// kinematics, stopping and straggling ranges, resolution kernels, foils, efficiency, energy
// limits, parameter limits) and the conditioning of the measured spectra depend on the
// values just read; rebuilt from the files, none of them is left from before the change.
// The files are those the batch's tables name now: after a new batch file, its data,
// geometry and structure files and its spectra, sized anew; a file it names that cannot
// be read ends the run as it ends a session started on it. The log stays open. The
// set-up is that of a REPEAT run (its widened parameter limits) whatever other command
// "talk.w" holds by now.
void set_up_again(Vlkcom& v) {
    const char command = std::exchange(v.run_options.talk_char, 'r');
    CLOSEPIXE(v);
    DEALLOC_VARS(v);
    size_and_name_sample(v);  // the log stays open: its name is the batch's and the sample's
    set_up_from_files(v, true);
    v.run_options.talk_char = command;
}

void simulate_and_write(Vlkcom& v) {
    INIT_NXRIDODA(v);
    write_simulation_notes(v, v.simulation.notes);
    PARSPEC(v);
    for (int g = 1; g <= v.sizing.ngeom(v.isample); ++g) {
        v.best_state.chig0x(g) = v.spectrum_set.chig(g);
    }
    // Every simulation of the sample writes the molecule texts as the structure file gives
    // them, as a sample's first result files do: in REPEAT mode a simulation after a change
    // writes the files a session started on the changed files writes.
    WRITE(std::as_const(v), 0.0f, WriteOptions{.final_simulation = true});
    WRITE_IDF(v);
}

void end_sample(Vlkcom& v) {
    v.platform->log_write(" Ending   time: " + clock_text(v.platform->now()));
    v.platform->close_log();
    CLOSEPIXE(v);
    DEALLOC_VARS(v);
}

}  // namespace

char read_talk_char() {
    std::ifstream in("talk.w");
    std::string line;
    if (!in || !std::getline(in, line) || line.empty()) return '0';
    return line[0];
}

namespace {

// The geometry files the batch names for the sample, with their times now.
void record_geometry_times(Vlkcom& v, RepeatWatch& w) {
    w.geo.assign(static_cast<std::size_t>(v.sizing.ngeom(v.isample)) + 1, WatchedFile{});
    for (int g = 1; g <= v.sizing.ngeom(v.isample); ++g) {
        w.geo[static_cast<std::size_t>(g)] = watched(v, geometry_path(v, g), true);
    }
}

// REPEAT mode keeps one sample in memory: the run's sample switches select exactly one
// sample of the batch.
void require_one_sample(Vlkcom& v) {
    if (selected_samples(v) != 1) {
        fatal(*v.platform, "One and only one spectrum can be in .ORD when doing REPEAT calculation");
    }
}

}  // namespace

void record_repeat_times(Vlkcom& v, RepeatWatch& w) {
    w.talk = watched(v, "talk.w", false);
    w.prf = watched(v, profile_file(v), true);
    record_geometry_times(v, w);
    w.spc = watched(v, batch_path(v), true);
}

namespace {

// Polls a changed input file must stand unchanged before it is read: an editor that writes
// a file empty and fills it a moment later is read once, filled.
constexpr int kSettlePolls = 10;

// True once a change of the file has stood for the settle time (the change is then taken).
bool settled_change(Vlkcom& v, WatchedFile& f, int polls) {
    if (changed(v, f)) {
        f.changed_at = polls;
        return false;
    }
    if (f.changed_at < 0 || polls - f.changed_at < kSettlePolls) return false;
    f.changed_at = -1;
    return true;
}

// Reads a changed file; a file that cannot be read is named and the run keeps watching.
// What such a reading left half-changed is never simulated: nothing is, until the file
// has been read again with no error. False when the reading failed.
template <class Read>
bool reread(Vlkcom& v, WatchedFile& f, const std::string& what, Read read) {
    try {
        read();
    } catch (const RunStop& stop) {
        if (stop.status() != 1) throw;
        if (!stop.reported()) v.platform->message(stop.what());
        v.platform->console_write(" ..." + what + " could not be read: waiting for it to change again");
        f.unreadable = true;
        return false;
    }
    f.unreadable = false;
    return true;
}

bool any_unreadable_but_profile(const RepeatWatch& w) {
    if (w.spc.unreadable) return true;
    return std::any_of(w.geo.begin(), w.geo.end(), [](const WatchedFile& f) { return f.unreadable; });
}

bool any_unreadable(const RepeatWatch& w) { return w.prf.unreadable || any_unreadable_but_profile(w); }

}  // namespace

bool wait_for_change(Vlkcom& v, RepeatWatch& w) {
    Platform& p = *v.platform;
    p.console_write(" ...waiting for PRF, GEO or SPC file to change or one day...");
    w.polls = 0;
    for (;;) {
        p.sleep_ms(kPollMs);
        ++w.polls;
        if (changed(v, w.talk)) {
            if (!p.file_exists("talk.w")) return false;
            v.run_options.talk_char = read_talk_char();
            if (v.run_options.talk_char == 't') {
                p.console_write(" ...repeat terminated by user, exit");
                return false;
            }
        }
        bool read = false;
        if (settled_change(v, w.prf, w.polls)) {
            p.console_write(" ...PRF file changed, perform new simulation");
            // A set-up still to be made reads the profile against the files the batch names
            // now; read alone it would be read against the sample of the files before.
            if (w.setup_changed) read = true;
            else read = reread(v, w.prf, "PRF file", [&] { READPRF(v); }) || read;
        }
        for (int g = 1; g < static_cast<int>(w.geo.size()); ++g) {
            WatchedFile& f = w.geo[static_cast<std::size_t>(g)];
            if (!settled_change(v, f, w.polls)) continue;
            const std::string name = fmt::pad(v.batch_entry.geo_file(v.isample, g), 20);
            p.console_write("  ...GEO file " + name + " changed, perform new simulation");
            // After a new batch file the sample's arrays are those of the old one; the set-up
            // that follows reads every geometry file in full.
            if (w.batch_read) {
                read = true;
            } else if (reread(v, f, "GEO file " + fmt::adjustl_trim(name), [&] { CHANGE_GEO(v, g); })) {
                read = w.setup_changed = true;
            }
        }
        if (settled_change(v, w.spc, w.polls)) {
            p.console_write(" ...SPC file changed, perform new simulation");
            if (reread(v, w.spc, "SPC file", [&] { CHANGE_SPC(v); })) {
                require_one_sample(v);
                // The geometry files the new batch names are watched from now on; what an
                // unreadable one of the old batch held is read again with the set-up.
                record_geometry_times(v, w);
                read = w.setup_changed = w.batch_read = true;
            }
        }
        if (read && w.setup_changed && w.prf.unreadable && !any_unreadable_but_profile(w)) {
            // The set-up reads the profile too: a profile that did not read against the sample
            // before may read against the one the changed files describe. Until it does, the
            // set-up stays to be made and nothing is simulated.
            if (reread(v, w.prf, "PRF file", [&] { set_up_again(v); })) w.setup_changed = w.batch_read = false;
        }
        if (read && !any_unreadable(w)) {
            if (w.setup_changed) {
                set_up_again(v);
                w.setup_changed = w.batch_read = false;
            }
            setup_done(v);
            return true;
        }
        if (w.polls >= kPollsPerDay) {
            p.console_write(" ...one day passed, exit");
            return false;
        }
    }
}

namespace {

// The run's Poisson noise switched off, when `hold`, for as long as this lives.
class NoiseHeld {
public:
    NoiseHeld(RunOptions& o, bool hold) : o_(o), noise_(o.poisson_noise) {
        if (hold) o_.poisson_noise = false;
    }
    ~NoiseHeld() { o_.poisson_noise = noise_; }
    NoiseHeld(const NoiseHeld&) = delete;
    NoiseHeld& operator=(const NoiseHeld&) = delete;

private:
    RunOptions& o_;
    bool noise_;
};

// In a pure simulation the simulated spectrum carries its own pile-up: XPILEUP is run on it
// in place of the measured one, which is kept unchanged.
void add_own_pileup(Vlkcom& v) {
    SpectrumSet& ss = v.spectrum_set;
    FArray<float, 1>& keep = v.scratch_buffers.measured_kept;
    for (int g = 1; g <= v.sizing.ngeom(v.isample); ++g) {
        select_spectrum(v, g);
        const int nch = v.geometry_setup.nch(g);
        for (int c = 1; c <= nch; ++c) {
            keep(c) = ss.data(c, g);
            ss.data(c, g) = ss.totspc(c, g);
        }
        XPILEUP(v);
        for (int c = 1; c <= nch; ++c) {
            ss.totspc(c, g) += v.channel_work.pup(c);
            ss.data(c, g) = keep(c);
        }
    }
}

}  // namespace

namespace {

// A simulation-only run evaluates the model over the fitting windows once, as a fit would,
// before its final synthesis over the whole spectra: that sets the first fitted channel of
// every window (the shift above the window's first channel that the resolution and the
// energy spread at its start call for), which the results report and the figure of merit
// of the written spectra use, so that they are those a fit of the same model ends with.
// Nothing of it is kept but the shifts (the final synthesis builds its own tables): no
// random number is drawn, no note is written, and spectra whose spread comes from an
// outside depth program (not run yet) keep theirs.
void window_evaluation(Vlkcom& v) {
    const int ngeom = v.sizing.ngeom(v.isample);
    const GeometrySetup& gs = v.geometry_setup;
    FArray<bool, 1>& recalc = v.fit_flags.recalc;
    bool any = false;
    for (int g = 1; g <= ngeom; ++g) {
        recalc(g) = !gs.is_pixe(g) && !v.spread_setup.depth_prog_on(g) && gs.nroi(g) >= 1;
        if (!recalc(g)) continue;
        any = true;
    }
    if (!any) return;
    const SimulationNotes notes = v.simulation.notes;
    // The surface channels and the straggling tables of the windows, as a fit starts.
    for (int g = 1; g <= ngeom; ++g) {
        if (!recalc(g)) continue;
        select_spectrum(v, g);
        if (!gs.is_sims(g)) XFINMAX(v, g);
        if (v.spread_setup.stragg_state(g) == StragglingState::kStraggling) STRAGGLING(v, g);
    }
    const bool noise = v.run_options.poisson_noise;
    v.run_options.poisson_noise = false;
    INITIALISERECURS(v);
    CALC_NPTS_GAMMA(v);
    float x2 = 0.0f;
    NXRIDODA(v, x2);
    v.run_options.poisson_noise = noise;
    v.simulation.notes = notes;
}

// The warning of element e in spectrum g when the beam energies low .. high at which the
// final synthesis met it reach beyond its table.
void report_table_range(Vlkcom& v, int g, int e, float low, float high) {
    const XsecTableView t = xsec_table_view(v, g, e);
    if (t.n < 1) return;
    const auto point = [](std::span<const float> a, int i) { return a[static_cast<std::size_t>(i)]; };
    const float first = point(t.x, 1), last = point(t.x, t.n);
    const bool below = low < first, above = high > last;
    if (!below && !above) return;
    std::string file = fmt::adjustl_trim(v.xsec_table.nonrut_file(e, g, 1));
    if (file.empty()) file = fmt::adjustl_trim(v.xsec_table.nonrut_file(e, g, 2));
    const auto kev = [](float x) { return fmt::adjustl_trim(fmt::F(x, 14, 1)); };
    std::string text = " Warning: the cross section of " + fmt::trim(v.sample_element.el_name(e)) + " in spectrum " +
                       std::to_string(g) + " (geometry file " + fmt::trim(v.batch_entry.geo_file(v.isample, g)) +
                       ") comes from " + (file.empty() ? std::string("a table") : "file " + file) + ", which covers " +
                       fmt::shortest(first) + " to " + fmt::shortest(last) + " keV; the sample meets the beam at " +
                       kev(low) + " to " + kev(high) + " keV.";
    if (below && t.ratio) {
        text += " Below " + fmt::shortest(first) + " keV the ratio to Rutherford runs in a straight line from its first value, " +
                fmt::shortest(point(t.y, 1)) + ", to 1 at 0 keV.";
    } else if (below) {
        text += " Below " + fmt::shortest(first) + " keV the first value, " + fmt::shortest(point(t.y, 1)) +
                " mb/sr, is taken.";
    }
    if (above) {
        text += " Above " + fmt::shortest(last) + " keV the last " + (t.ratio ? "ratio to Rutherford, " : "value, ") +
                fmt::shortest(point(t.y, t.n)) + (t.ratio ? "" : " mb/sr") + ", is taken.";
    }
    v.platform->message(text);
}

// Beyond its energies a cross-section table is held at its first value below (a ratio to
// Rutherford runs in a straight line to 1 at 0 keV instead) and at its last value above.
// Where the final synthesis met an element beyond either end of its table, the console and
// the log say so once per spectrum and table, naming the file, its range and the beam
// energies reached: the numbers stay as simulated.
void report_xsec_beyond_table(Vlkcom& v) {
    const GeometrySetup& gs = v.geometry_setup;
    for (int g = 1; g <= v.sizing.ngeom(v.isample); ++g) {
        if (gs.is_pixe(g) || gs.is_ndp(g)) continue;
        const SynthesisMemory& m = v.synthesis_memory(g);
        for (int e = 1; e <= static_cast<int>(m.xsec_low.size()); ++e) {
            if (!v.xsec_table.nonrut_on(e, g) || !(m.xsec_low(e) <= m.xsec_high(e))) continue;
            report_table_range(v, g, e, m.xsec_low(e), m.xsec_high(e));
        }
    }
}

}  // namespace

void PARSPEC(Vlkcom& v) {
    // The windows, energy limits and spread tables of the final synthesis (which runs
    // serially); the set-up is done again once the windows are back.
    const int ngeom = v.sizing.ngeom(v.isample);
    const bool fitting = v.run_options.option_number != 0;
    GeometrySetup& gs = v.geometry_setup;
    if (!fitting) window_evaluation(v);
    // What the windows see of the sample, for the result files: the final synthesis opens
    // them to the whole spectrum, whose lowest channels see deeper than any fit did.
    const std::vector<float> probed = probed_depths_of_windows(v);
    // That of the once-scattered particles alone: a double-scattering background is
    // computed below, and what it brings into the windows is taken in once it is.
    std::vector<float> single(probed.size(), std::numeric_limits<float>::infinity());
    for (int g = 1; g <= ngeom; ++g) single[static_cast<std::size_t>(g)] = v.synthesis_memory(g).single_probed_depth;
    struct Saved {
        std::vector<int> lo, hi;
        int shift = 0;
        float chig = 0;
        float emin_fix = 0, emin_geo = 0;
    };
    std::vector<Saved> saved(static_cast<std::size_t>(ngeom) + 1);
    for (int g = 1; g <= ngeom; ++g) {
        if (gs.is_pixe(g)) continue;
        select_spectrum(v, g);
        Saved& s = saved[static_cast<std::size_t>(g)];
        for (int r = 1; r <= gs.nroi(g); ++r) {
            s.lo.push_back(gs.roi_lo(g, r));
            s.hi.push_back(gs.roi_hi(g, r));
            gs.roi_lo(g, r) = 1;
            gs.roi_hi(g, r) = gs.nch(g);
        }
        s.shift = v.synthesis_memory(g).low_shift;
        s.emin_fix = gs.emin_fix(g);
        s.emin_geo = gs.emin_geo(g);
        const WholeSpectrumFloor floor = whole_spectrum_floor(v, g);
        gs.emin_fix(g) = floor.emin_fix;
        gs.emin_geo(g) = floor.emin_geo;
        if (fitting) s.chig = v.spectrum_set.chig(g);
        XFINMAX(v, g);
        if (v.spread_setup.stragg_state(g) == StragglingState::kStraggling) {
            select_spectrum(v, g);
            STRAGGLING(v, g);
            write_simulation_notes(v, v.simulation.notes);
        }
        if (v.ds_setup.ds_on(g) && !gs.is_sims(g)) {
            MOLLAYERM(v);
            refresh_double_scattering(v, g);
        }
        if (v.spread_setup.depth_prog_on(g)) {
            refresh_depth_program(v, g);
            write_simulation_notes(v, v.simulation.notes);
        }
    }
    // From here on the synthesis keeps the partial spectra and the depth-profile output.
    // At output level 2 this one simulation also builds the latent spectra of the chain's
    // model (whose tables the sample then has) and writes them to their dump files, and, at
    // level 3, hands back the physics of every slab per element and isotope (written with
    // the depth profiles and the simulation's notes below).
    SimulationState& sim = v.simulation;
    const int level = v.batch_entry.sample_option(v.isample);
    sim.flag_final = true;
    if (level >= 2) {
        sim.flag_newb = v.partial_spectra.b_ijk.allocated();
        v.latent.latent_dump_on = sim.flag_newb;
        sim.verbosity2_on = true;
        sim.flag_verbose3 = level >= 3;
    }
    // The final synthesis over every spectrum, with the thickness points of the layers of
    // gamma-distributed thickness set from the nominal profile.
    INITIALISERECURS(v);
    CALC_NPTS_GAMMA(v);
    for (int g = 1; g <= ngeom; ++g) {
        v.fit_flags.recalc(g) = true;
        SynthesisMemory& m = v.synthesis_memory(g);
        // The elements of the structure file, the ones that can have tables.
        const int nel = v.sizing.nels;
        if (m.xsec_low.size() != static_cast<std::size_t>(nel)) {
            m.xsec_low.allocate("xsec_low", nel);
            m.xsec_high.allocate("xsec_high", nel);
        }
        m.xsec_low.fill(std::numeric_limits<float>::infinity());
        m.xsec_high.fill(-std::numeric_limits<float>::infinity());
        m.products_front = 0.0f;
        m.products_pass = false;
    }
    // A pure simulation adds its own pile-up to the simulated spectra: their noise is drawn
    // after it, on the spectra as they are written, spectrum by spectrum.
    const bool noise_after_pileup = v.run_options.pure_simulation && v.run_options.poisson_noise;
    {
        const NoiseHeld held(v.run_options, noise_after_pileup);
        float x2 = 0.0f;  // the figure of merit is not used here
        NXRIDODA(v, x2);
    }
    write_simulation_notes(v, v.simulation.notes);
    report_xsec_beyond_table(v);
    check_products_reach_detector(v);
    if (level >= 2) sim.flag_newb = v.latent.latent_dump_on = sim.verbosity2_on = sim.flag_verbose3 = false;
    if (v.run_options.pure_simulation) add_own_pileup(v);
    if (noise_after_pileup)
        for (int g = 1; g <= ngeom; ++g) state_noise(spectrum_evaluation(v, g), v.run_constants);
    for (int g = 1; g <= ngeom; ++g) {
        if (gs.is_pixe(g)) continue;
        const Saved& s = saved[static_cast<std::size_t>(g)];
        for (int r = 1; r <= gs.nroi(g); ++r) {
            gs.roi_lo(g, r) = s.lo[static_cast<std::size_t>(r - 1)];
            gs.roi_hi(g, r) = s.hi[static_cast<std::size_t>(r - 1)];
        }
        // The lowest energies of the windows too: a simulation that follows in the same
        // session (REPEAT mode) probes as deep as a fresh one.
        gs.emin_fix(g) = s.emin_fix;
        gs.emin_geo(g) = s.emin_geo;
        SynthesisMemory& m = v.synthesis_memory(g);
        m.low_shift = s.shift;
        m.probed_depth = probed[static_cast<std::size_t>(g)];
        if (v.ds_setup.ds_on(g) && (gs.is_rbs(g) || gs.is_erda(g) || gs.is_nra(g)))
            m.probed_depth = probed_with_background(spectrum_evaluation(v, g), single[static_cast<std::size_t>(g)]);
        m.fit_lo(1) = gs.roi_lo(g, 1) + s.shift;
        for (int r = 2; r <= gs.nroi(g); ++r) m.fit_lo(r) = std::max(m.fit_lo(1), gs.roi_lo(g, r));
        if (fitting) v.spectrum_set.chig(g) = s.chig;
    }
    setup_done(v);
}

namespace {

// The handshake file of REPEAT mode goes with the run, however the run ends: left behind,
// it would start the next run in REPEAT mode.
class TalkFileRemoval {
public:
    TalkFileRemoval(Platform& p, bool on) : p_(p), on_(on) {}
    ~TalkFileRemoval() {
        if (on_ && std::uncaught_exceptions() > 0) p_.remove_file("talk.w");
    }
    TalkFileRemoval(const TalkFileRemoval&) = delete;
    TalkFileRemoval& operator=(const TalkFileRemoval&) = delete;

private:
    Platform& p_;
    bool on_;
};

}  // namespace

void SINGLE(Vlkcom& v) {
    RunOptions& ro = v.run_options;
    ro.talk_char = read_talk_char();
    const bool repeat = ro.talk_char == 'r';
    const TalkFileRemoval removal(*v.platform, repeat);
    if (repeat) require_one_sample(v);
    for (int s = 1; s <= v.sizing.nspec; ++s) {
        if (ro.sample_switches(s) != 1) continue;
        v.isample = s;
        prepare_sample(v, repeat);
        // Every simulation of a REPEAT session draws its Poisson noise (run option "0p") from
        // the generator's state of the first one, as a session started on the files as they
        // are then draws it.
        const RandomSeeds seeds = v.run_constants;
        RepeatWatch watch;
        if (repeat) record_repeat_times(v, watch);
        for (;;) {
            simulate_and_write(v);
            if (!repeat) break;
            // With the sample's own profile the watched profile is the one the simulation has
            // just written back; that write is not a change to simulate again.
            if (ro.prf_from_batch) watch.prf.time = time_of(v, watch.prf.path);
            if (!wait_for_change(v, watch)) break;
            static_cast<RandomSeeds&>(v.run_constants) = seeds;
        }
        end_sample(v);
    }
    DEALLOC_VARS_SPEC(v);
    v.platform->remove_file("talk.w");
    if (ro.talk_char == 't') {
        std::ofstream("talk.n", std::ios::trunc) << "n\n";
    }
    normal_stop("Simulated spectra in bFxy.DAT (b batch name, x sample number, y geometry number)");
}

}  // namespace vlk
