#include "input/measured_spectra.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "datamodel/input_places.h"
#include "toolbox/fixed_fields.h"
#include "toolbox/format.h"
#include "toolbox/free_form.h"
#include "toolbox/channel_compression.h"
#include "input/channel_counts.h"
#include "input/missing_files.h"
#include "input/nrp_energies.h"
#include "input/parameter_limits.h"
#include "input/pixe_fit_files.h"
#include "input/spectrum_file.h"
#include "input/text_file.h"
#include "input/value_limits.h"
#include "platform/paths.h"
#include "platform/run_stop.h"

namespace vlk {

namespace {

// ---- Plain text layouts: reads of k numbers, one after the other --------------------------

enum class Header { none, skip, pnl, length };
enum class Keep { all, last, none };  // the numbers of a read that become channels

struct ReadGroup {
    int reads = 0;
    int per_read = 0;
    Keep keep = Keep::all;
};

struct PlainLayout {
    Header header = Header::none;
    int skip = 0;  // lines skipped first (Header::skip) or after line 1 (Header::pnl)
    ReadGroup first;
    ReadGroup second;
};

std::optional<PlainLayout> plain_layout(int code) {
    const Header none = Header::none, skip = Header::skip;
    switch (code) {
        case 0: return PlainLayout{none, 0, {512, 1, Keep::all}, {}};
        case 3: return PlainLayout{skip, 13, {512, 1, Keep::all}, {}};
        case 4: return PlainLayout{none, 0, {128, 8, Keep::all}, {}};
        case 5: return PlainLayout{none, 0, {512, 2, Keep::last}, {}};
        case 6: return PlainLayout{none, 0, {1024, 1, Keep::all}, {}};
        case 7: return PlainLayout{none, 0, {256, 4, Keep::all}, {}};
        case 8: return PlainLayout{skip, 13, {1024, 1, Keep::all}, {}};
        case 9:
        case 13: return PlainLayout{skip, 13, {256, 2, Keep::last}, {}};
        case 10: return PlainLayout{none, 0, {64, 4, Keep::all}, {}};
        case 11: return PlainLayout{none, 0, {2048, 2, Keep::last}, {}};
        case 16: return PlainLayout{Header::pnl, 4, {1024, 2, Keep::last}, {}};
        // 512 header lines, each beginning with a number.
        case 18: return PlainLayout{none, 0, {512, 1, Keep::none}, {512, 2, Keep::last}};
        case 19: return PlainLayout{none, 0, {1024, 2, Keep::last}, {}};
        case 20: return PlainLayout{Header::length, 0, {128, 3, Keep::last}, {}};
        // 1022 channels: 102 lines of 10 and one of 2.
        case 21: return PlainLayout{skip, 10, {102, 10, Keep::all}, {1, 2, Keep::all}};
        case 24: return PlainLayout{Header::length, 0, {512, 3, Keep::last}, {}};
        case 25: return PlainLayout{none, 0, {512, 4, Keep::all}, {}};
        case 29: return PlainLayout{none, 0, {64, 16, Keep::all}, {}};
        case 30: return PlainLayout{none, 0, {256, 1, Keep::all}, {}};
        case 31: return PlainLayout{none, 0, {32768, 1, Keep::all}, {}};
        default: return std::nullopt;
    }
}

// Values whose sign carries no meaning of counts: normalised XRBS spectra and linear depth
// profiles may hold background-subtracted values below 0. The yield of an excitation curve
// is a count of gammas or particles, never below 0.
bool negatives_allowed(int code) { return code == 2 || code == 34; }

std::string ends_early(const FreeFormReader& in) {
    return "the file ends at line " + std::to_string(in.failure_line() - 1) +
           " before its layout is complete";
}

// n whole lines passed over; false (after the data-file problem) when the file ends first.
bool skip_lines(SpectrumFile& f, FreeFormReader& in, int n) {
    std::string line;
    for (int k = 0; k < n; ++k) {
        if (!in.read_line(line)) {
            f.problem("the file ends at line " + std::to_string(in.line_number()) +
                      " inside its header of " + std::to_string(n) + " lines");
            return false;
        }
    }
    return true;
}

bool read_header(SpectrumFile& f, FreeFormReader& in, const PlainLayout& layout) {
    switch (layout.header) {
        case Header::none:
            return true;
        case Header::skip:
            return skip_lines(f, in, layout.skip);
        case Header::pnl: {  // the real time in characters 38 to 43 of line 1
            std::string line;
            if (!in.read_line(line)) {
                f.problem("the file is empty");
                return false;
            }
            f.v.pileup_setup.realtime(f.g) =
                static_cast<float>(read_fixed_int(line, 38, 6, fmt::adjustl_trim(f.name()), 1));
            return skip_lines(f, in, layout.skip);
        }
        case Header::length: {  // the header's length, its own line included
            int n = 0;
            in.read(n);
            return skip_lines(f, in, std::max(n - 1, 0));
        }
    }
    return true;
}

// One group of reads into channels c, c+1, ...; false when the file ended first.
bool read_group(SpectrumFile& f, FreeFormReader& in, const ReadGroup& group, int& c) {
    std::array<float, 16> values{};
    std::vector<FreeFormReader::Target> targets;
    for (int k = 0; k < group.per_read; ++k) targets.emplace_back(&values[static_cast<std::size_t>(k)]);
    for (int r = 0; r < group.reads; ++r) {
        values.fill(0.0f);
        switch (in.read_list_outcome(targets)) {
            case FreeFormReader::Outcome::ok: break;
            case FreeFormReader::Outcome::end_of_file: f.problem(ends_early(in)); return false;
            case FreeFormReader::Outcome::bad_value: f.bad_value(in);
        }
        if (group.per_read == 1 && group.keep == Keep::all) refuse_second_number(f, in);
        if (group.keep == Keep::all) {
            for (int k = 0; k < group.per_read; ++k) f.store(c++, values[static_cast<std::size_t>(k)], in.line_number());
        } else if (group.keep == Keep::last) {
            f.store(c++, values[static_cast<std::size_t>(group.per_read - 1)], in.line_number());
        }
    }
    return true;
}

void read_plain(SpectrumFile& f, FreeFormReader& in, const PlainLayout& layout) {
    if (!read_header(f, in, layout)) return;
    int c = 1;
    if (!read_group(f, in, layout.first, c)) return;
    read_group(f, in, layout.second, c);
}

// ---- Layouts read to the end of their file ------------------------------------------------

// Reads of `per_read` numbers to the end of the list; the last number of each read is the value
// of the next channel, the first (of pairs) its abscissa in `x` when given. Returns the
// number of values read; at most `limit`.
int read_list(SpectrumFile& f, FreeFormReader& in, int per_read, int limit, FArray<float, 2>* x) {
    const int capacity = f.capacity();
    const int x_capacity = x ? static_cast<int>(x->ubound(2)) : 0;
    float a = 0.0f, b = 0.0f;
    int n = 0;
    while (n < limit) {
        a = b = 0.0f;
        if (!read_list_record(f, in, per_read, a, b)) break;
        if (n == capacity || (x && n == x_capacity)) {
            f.problem("the file holds more values than were counted when the sample was sized");
            break;
        }
        ++n;
        f.store(n, b, in.line_number());
        if (x && f.v.geometry_setup.is_nrp(f.g)) check_nrp_beam_energy(f.name(), in.record_line(), a);
        if (x) (*x)(f.g, n) = a;
    }
    return n;
}

// Layout 12: two columns, the counts in the second, as many lines as the file has.
void read_counted_pairs(SpectrumFile& f, FreeFormReader& in) {
    f.v.geometry_setup.nch_orig(f.g) = read_list(f, in, 2, kLayout12MaxChannels, nullptr);
}

// Layouts 32 to 34: beam energy (or depth) and yield per point.
void read_point_list(SpectrumFile& f, FreeFormReader& in, int code) {
    GeometrySetup& gs = f.v.geometry_setup;
    const int g = f.g;
    gs.is_nrp(g) = code == 32;
    gs.is_sims(g) = code != 32;
    gs.sims_log(g) = code == 33;
    const int n = read_list(f, in, 2, std::numeric_limits<int>::max(), &f.v.nrp_xsec.e0_nrp);
    gs.nch_orig(g) = n;
    float emax = -std::numeric_limits<float>::max();
    for (int i = 1; i <= n; ++i) emax = std::max(emax, f.v.nrp_xsec.e0_nrp(g, i));
    gs.emaxnrp(g) = emax;
    if (n == 0) f.problem("the file holds no points");
}

// Layout 35: one value per read, as many as the file has; counted first, then read.
void read_counted_column(SpectrumFile& f, std::unique_ptr<FreeFormReader> in) {
    int n = 0;
    float unused = 0.0f, x = 0.0f;
    while (read_list_record(f, *in, 1, unused, x)) ++n;
    f.v.geometry_setup.nch_orig(f.g) = n;
    in = FreeFormReader::open(f.path());
    if (!in) {
        f.problem("the file can no longer be opened");
        return;
    }
    const int read = read_list(f, *in, 1, n, nullptr);
    if (read < n) f.problem("the file changed while it was read");
    f.v.geometry_setup.nch_orig(f.g) = read;
}

// ---- One spectrum ---------------------------------------------------------------------------

// A background is counts added to the simulated spectrum: a negative count would lower the
// simulation below what the sample gives, and a count beyond the largest of a measured
// channel would make the figure of merit infinite. Both end the run, naming the line.
void check_background_count(Vlkcom& v, const FreeFormReader& in, int g, int i) {
    const float x = v.spectrum_set.back(i, g);
    const float scale = v.ds_setup.ds_corr(g);
    const float scaled = x * scale;
    if (x >= 0.0f && x <= kMaxCount && std::isfinite(scaled) && std::fabs(scaled) <= kMaxCount) return;
    std::string what = "the background count " + fmt::shortest(x) + " of channel " + std::to_string(i);
    if (!(x >= 0.0f && x <= kMaxCount)) {
        what += " is not between 0 and " + fmt::shortest(kMaxCount);
    } else {
        what += " times the scaling factor " + fmt::shortest(scale) + " is not between 0 and " +
                fmt::shortest(kMaxCount);
    }
    fatal(*v.platform, "Error reading " + in.file_name() + ", line " + std::to_string(in.line_number()) + ": " +
                           what + " (counts of the second column, added to the simulated spectrum)");
}

// The background file of spectrum g cannot give its counts: ends the run with the file, why,
// and the line of the geometry file that names it.
[[noreturn]] void background_unread(Vlkcom& v, int g, const std::string& why) {
    fatal(*v.platform, " Problem with background file " + fmt::adjustl_trim(v.ds_setup.ds_file(g)) + " of geometry " +
                           fmt::trim(v.batch_entry.geo_file(v.isample, g)) + ": " + why + " (named on the \"ds\" line, " +
                           geometry_line_where(v, g, v.ds_setup.ds_file_line(g)) + "). Please correct this");
}

// Background file of spectrum g: nch(g) pairs, the counts in the second column, already
// in compressed channels, scaled by ds_corr. A "ds" line without a file (said not used when
// it was read) leaves no background. A named file that cannot give every channel ends the
// run, naming it, why, and the line of the geometry file that names it: a simulation or fit
// without the background asked for would look like one with it.
void read_background(Vlkcom& v, int g) {
    const std::string name = fmt::adjustl_trim(v.ds_setup.ds_file(g));
    const int n = v.geometry_setup.nch(g);
    FArray<float, 2>& back = v.spectrum_set.back;
    if (name.empty()) {
        v.platform->message(fmt::Line()
                                .text(" Problem with background file ")
                                .a(name, 20)
                                .text(" in geometry ")
                                .pad(v.batch_entry.geo_file(v.isample, g), 20)
                                .text(" Background is zero")
                                .str());
        for (int i = 1; i <= n; ++i) back(i, g) = 0.0f;
        return;
    }
    if (const std::string why = why_unreadable(name); !why.empty()) background_unread(v, g, "the file " + why);
    std::unique_ptr<FreeFormReader> in = FreeFormReader::open(resolve_input_file(name));
    if (!in) background_unread(v, g, "the file cannot be read");
    for (int i = 1; i <= n; ++i) {
        float first = 0.0f;
        const FreeFormReader::Outcome outcome = in->read_outcome(first, back(i, g));
        if (outcome == FreeFormReader::Outcome::end_of_file) {
            background_unread(v, g, "the file ends after " + std::to_string(i - 1) + " of the " + std::to_string(n) +
                                        " channels of the spectrum (a line of two numbers per channel)");
        }
        if (outcome != FreeFormReader::Outcome::ok) {
            background_unread(v, g, "line " + std::to_string(in->failure_line()) + ": " + in->failure_reason());
        }
        check_background_count(v, *in, g, i);
    }
    const float scale = v.ds_setup.ds_corr(g);
    if (scale != 1.0f) {
        for (int i = 1; i <= n; ++i) back(i, g) *= scale;
    }
}

void read_layout(SpectrumFile& f, int code) {
    GeometrySetup& gs = f.v.geometry_setup;
    if (code < 0 || code > 35) {
        f.problem("its layout code " + std::to_string(code) + " is not one of 0 to 35");
        return;
    }
    if (code == 17) {
        f.v.platform->console_write("Format 17 - PNL binary - not implemented");
        if (f.v.run_options.option_number != 0) f.problem("layout 17 (PNL binary) cannot be read");
        return;
    }
    if (const std::string absent = data_file_absence(f.v, f.g); !absent.empty()) {
        f.unreadable(absent);
        return;
    }
    if (code == 14 || code == 15 || code == 22 || code == 23) {
        read_binary_records(f, code);
        return;
    }
    if (code == 1 || code == 2 || code == 27) {
        read_xrbs(f, code);
        return;
    }
    std::unique_ptr<FreeFormReader> in = FreeFormReader::open(f.path());
    if (!in) fatal(*f.v.platform, "The data file " + fmt::adjustl_trim(f.name()) + " cannot be opened");
    if (const std::optional<PlainLayout> layout = plain_layout(code)) {
        gs.nch_orig(f.g) = layout_channel_count(code);
        read_plain(f, *in, *layout);
        if (code == 4) {  // live and real time stay in channels 1 and 2 as well
            f.v.pileup_setup.livetime(f.g) = f.v.spectrum_set.dataorig(1, f.g);
            f.v.pileup_setup.realtime(f.g) = f.v.spectrum_set.dataorig(2, f.g);
        }
    } else if (code == 12) {
        read_counted_pairs(f, *in);
    } else if (code == 35) {
        read_counted_column(f, std::move(in));
    } else {
        read_point_list(f, *in, code);
    }
}

// PIXE fit outputs (layouts 26 and 28): line yields instead of channels.
void read_pixe_fit(Vlkcom& v, int g, int code) {
    SpectrumFile f(v, g, false);
    std::unique_ptr<TextFile> file;
    const std::string absent = data_file_absence(v, g);
    if (absent.empty()) file = TextFile::open(fmt::adjustl_trim(f.name()));
    if (!file) {
        for (int e = 1; e <= v.sizing.nels; ++e) v.pixe_records.PIXEDATA(g, e) = PixeDataRecord{};
        f.unreadable(absent.empty() ? "the file cannot be read" : absent);
        f.warn_if_failed();
        return;
    }
    if (code == 26) {
        READPIXE_AXIL(v, g, *file);
    } else {
        READPIXE_GUPIX_NORMAL(v, g, *file);
    }
}

// Real time from channel 1 where the layout holds none; times that cannot be right switch
// the pile-up correction of the spectrum off.
void check_times(Vlkcom& v, int g) {
    PileupSetup& p = v.pileup_setup;
    const bool has_channels = v.spectrum_set.dataorig.ubound(1) >= 1;
    if (p.realtime(g) == 0.0f && has_channels) p.realtime(g) = v.spectrum_set.dataorig(1, g);
    const char* problem = nullptr;
    if (p.realtime(g) == 0.0f || p.livetime(g) > p.realtime(g)) {
        problem = " has a problem with real/livetime";
    } else if (p.livetime(g) > 0.0f && p.livetime(g) / p.realtime(g) < 0.5f) {
        problem = " has too much deadtime";
    }
    if (!problem) return;
    v.platform->message(
        fmt::Line().text(" File ").pad(v.geometry_setup.data_file(g), 30).text(problem).str());
    p.pilupfct(g) = 0.0f;
    p.livetime(g) = 0.0f;
    p.realtime(g) = 0.0f;
}

// Counts so large that a group of them sums beyond the single-precision range are no
// spectrum either.
void check_sums(SpectrumFile& f, std::span<const float> data, int factor) {
    for (int j = 0; j < static_cast<int>(data.size()); ++j) {
        if (std::isfinite(data[static_cast<std::size_t>(j)])) continue;
        fatal(*f.v.platform, "Error reading " + fmt::adjustl_trim(f.name()) + ": the counts of channels " +
                                 std::to_string(j * factor + 1) + " to " + std::to_string((j + 1) * factor) +
                                 " sum beyond the range of single-precision numbers");
    }
}

// The channels above the whole groups of a summed spectrum are left out: said, naming
// them, so that a signal there is not lost without a word.
void say_channels_left_out(Vlkcom& v, SpectrumFile& f, int n_in, int factor, int n) {
    const int used = factor * n;
    if (n_in <= used) return;
    const GeometrySetup& gs = v.geometry_setup;
    const bool points = gs.is_nrp(f.g) || gs.is_sims(f.g);
    const char* unit = points ? "point" : "channel";
    const std::string left = used + 1 == n_in ? std::string(unit) + " " + std::to_string(n_in)
                                              : std::string(unit) + "s " + std::to_string(used + 1) + " to " +
                                                    std::to_string(n_in);
    v.platform->message(" Warning: the data file " + fmt::adjustl_trim(f.name()) + " (geometry " +
                        fmt::trim(v.batch_entry.geo_file(v.isample, f.g)) + ") holds " + std::to_string(n_in) + " " +
                        unit + "s, " + (points ? "averaged" : "summed") + " by " + std::to_string(factor) + " into " +
                        std::to_string(n) + " " + unit + "s: " + left + ", above the last whole group of " +
                        std::to_string(factor) + "," + (used + 1 == n_in ? " is" : " are") + " left out");
}

// Channels at the head of a layout that hold the measuring times, not counts: layout 4
// holds the live and the real time in channels 1 and 2, and a layout without a time of its
// own holds the real time in channel 1 (check_times). The layouts with a time in their
// header hold counts from channel 1 on, and so do the points of scans and profiles.
int time_channels(int code) {
    switch (code) {
        case 4: return 2;
        case 1: case 14: case 15: case 16: case 22: case 23: case 27:  // a time in the header
        case 26: case 28:                                               // PIXE line yields
        case 32: case 33: case 34:                                      // points
            return 0;
        default: return 1;
    }
}

// The beam energies (or depths) of a scan's or profile's points as the file gives them, and
// how many of them each of its points averages: the simulation of an averaged point is the
// mean of the simulations of its file points.
void keep_file_points(Vlkcom& v, int g, int n_in, int factor) {
    NrpXsec& x = v.nrp_xsec;
    const int n = std::min(n_in, static_cast<int>(x.e0_nrp_file.ubound(2)));
    for (int i = 1; i <= n; ++i) x.e0_nrp_file(g, i) = x.e0_nrp(g, i);
    x.points_averaged(g) = std::max(factor, 1);
}

// data(1..nch) from dataorig: copied, or summed in groups of the spectrum's factor (the
// smallest that brings its channels within the count wanted); resonance and depth profiles
// hold group means of their yields and of their beam energies or depths. A summed channel
// holds counts only: the times at the head of the file stay out of the first group (they
// stay in dataorig, where the times are read).
void compress(Vlkcom& v, SpectrumFile& f) {
    const int g = f.g;
    const GeometrySetup& gs = v.geometry_setup;
    const int n = gs.nch(g), n_in = gs.nch_orig(g);
    v.geometry_setup.head_time_channels(g) = 0;
    if (n <= 0) return;
    const std::span<float> data = v.spectrum_set.data.column(g).first(static_cast<std::size_t>(n));
    const std::span<const float> orig =
        v.spectrum_set.dataorig.column(g).first(static_cast<std::size_t>(std::max(n_in, 0)));
    if (n_in < n) {
        f.problem("it gives " + std::to_string(n_in) + " channels, fewer than the " + std::to_string(n) +
                  " counted when the sample was sized");
    }
    const bool points = gs.is_nrp(g) || gs.is_sims(g);
    if (n == n_in) {
        if (points) keep_file_points(v, g, n_in, 1);
        std::copy(orig.begin(), orig.end(), data.begin());
        return;
    }
    int factor = grouping_factor(v, g);
    // A file that gives fewer channels than were counted sums what it has.
    if (n_in < factor * n) factor = n_in / n;
    if (points) keep_file_points(v, g, n_in, factor);
    compress_channels(orig, factor, data);
    if (const int times = time_channels(v.batch_entry.data_format_code(g)); factor > 1 && times > 0) {
        data[0] = 0.0f;
        for (int k = times; k < factor; ++k) data[0] += orig[static_cast<std::size_t>(k)];
        // The simulation of the first summed channel leaves the same file channels out.
        v.geometry_setup.head_time_channels(g) = std::min(times, factor);
    }
    if (factor >= 1) say_channels_left_out(v, f, n_in, factor, n);
    v.spectrum_set.icmprfct = factor;
    check_sums(f, data, factor);
    if (factor == 0 || !(gs.is_nrp(g) || gs.is_sims(g))) return;
    FArray<float, 2>& e0 = v.nrp_xsec.e0_nrp;
    for (int j = 1; j <= n; ++j) {
        float sum = 0.0f;
        for (int k = 1; k <= factor; ++k) sum += e0(g, (j - 1) * factor + k);
        e0(g, j) = sum / static_cast<float>(factor);
        data[static_cast<std::size_t>(j - 1)] /= static_cast<float>(factor);
    }
}

// Layout 33 compares logarithms; a channel of 0 has none and is left out of the fit. The
// simulation rewrites the underflow flag with its own; the data's stays apart.
void take_logarithms(Vlkcom& v, int g) {
    SpectrumSet& s = v.spectrum_set;
    for (int j = 1; j <= v.geometry_setup.nch(g); ++j) {
        const bool zero = s.data(j, g) == 0.0f;
        s.sims_log_underflow_flag(j, g) = zero;
        s.sims_data_no_log(j, g) = zero;
        if (!zero) s.data(j, g) = std::log(s.data(j, g));
    }
}

void read_spectrum(Vlkcom& v, int g) {
    SpectrumSet& s = v.spectrum_set;
    GeometrySetup& gs = v.geometry_setup;
    const int code = v.batch_entry.data_format_code(g);
    for (int j = 1; j <= static_cast<int>(s.dataorig.ubound(1)); ++j) s.dataorig(j, g) = 0.0f;
    for (int j = 1; j <= gs.nch(g); ++j) s.back(j, g) = 0.0f;
    if (v.ds_setup.ds_read_file(g)) read_background(v, g);
    v.pileup_setup.realtime(g) = 0.0f;
    if (code == 26 || code == 28) {
        read_pixe_fit(v, g, code);
        return;
    }
    SpectrumFile f(v, g, negatives_allowed(code), code != 33 && code != 34);
    read_layout(f, code);
    f.warn_if_failed();
    // An excitation curve or a depth profile holds points, not channels: its first point is
    // no real time, and it has no pile-up to correct.
    if (!gs.is_nrp(g) && !gs.is_sims(g)) check_times(v, g);
    compress(v, f);
    f.warn_if_failed();
    // A background file gives the counts of whole summed channels. Summed channel 1 holds the
    // file channels after the measuring times only, in the data and in the simulation: it
    // takes their share of its background line, as every simulated count leaves the times'
    // channels out.
    if (v.ds_setup.ds_read_file(g) && gs.head_time_channels(g) > 0 && gs.summing_factor(g) > 1) {
        const int sf = gs.summing_factor(g);
        s.back(1, g) *= static_cast<float>(sf - gs.head_time_channels(g)) / static_cast<float>(sf);
    }
    if (gs.is_sims(g) && gs.sims_log(g)) take_logarithms(v, g);
    if (v.ds_setup.ds_on(g)) {
        for (int j = 1; j <= gs.nch(g); ++j) s.back_ds(j, g) = s.back(j, g);
    }
}

}  // namespace

void READDATA(Vlkcom& v) {
    const int ngeom = v.sizing.ngeom(v.isample);
    for (int g = 1; g <= ngeom; ++g) read_spectrum(v, g);
    CHANGPAR(v);
}

}  // namespace vlk
