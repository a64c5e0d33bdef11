#include "input/channel_counts.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "toolbox/channel_compression.h"
#include "toolbox/format.h"
#include "toolbox/free_form.h"
#include "datamodel/calibration_scale.h"
#include "input/header_lines.h"
#include "input/missing_files.h"
#include "input/spectrum_file.h"
#include "input/text_file.h"
#include "platform/paths.h"
#include "platform/run_stop.h"

namespace vlk {

namespace {

// Points of the data file of spectrum g: records of `values` numbers to the end of its
// list, at most `limit`. A file that cannot be opened holds none; a line that does not
// read stops the run here, before the spectrum is sized by the rows above it.
int count_points(Vlkcom& v, int g, int values, int limit = std::numeric_limits<int>::max()) {
    SpectrumFile f(v, g, true);
    auto in = FreeFormReader::open(f.path());
    if (!in) return 0;
    int n = 0;
    float x = 0.0f, y = 0.0f;
    while (n < limit && read_list_record(f, *in, values, x, y)) ++n;
    return n;
}

// Layout 4: live and real time head the data file; a measurement with more live than real
// time, or with less than half of it, has no usable times.
void read_measuring_times(Vlkcom& v, int g) {
    auto in = FreeFormReader::open(resolve_input_file(v.geometry_setup.data_file(g)));
    if (!in) return;
    float& live = v.pileup_setup.livetime(g);
    float& real = v.pileup_setup.realtime(g);
    if (!in->try_read(live, real)) return;
    if (live > real || (live > 0.0f && live / real < 0.5f)) {
        live = 0.0f;
        real = 0.0f;
    }
}

// The resonance-profiling and depth-profile spectra share one numbering.
void number_profile_spectrum(Vlkcom& v, int g) {
    v.sizing.nrp_ndepth += 1;
    v.geometry_setup.pointer_nrp_iong(g) = v.sizing.nrp_ndepth;
}

// The power of two next to a wanted channel count d >= 1: 2^trunc(log2 d + 0.1), in single
// precision, so that a count a little below a power of two rounds up to it.
int power_of_two(int d) {
    const float k = std::trunc(std::log(static_cast<float>(d)) / std::log(2.0f) + 0.1f);
    return static_cast<int>(std::trunc(std::pow(2.0f, k) + 0.5f));
}

// The same, saying each correction on the console.
int valid_wanted_count(Vlkcom& v, int g, int d, int n) {
    const std::string name = fmt::pad(v.batch_entry.geo_file(v.isample, g), 20);
    if (d > n) {
        v.platform->console_write(fmt::Line().text(" Too many channels in geometry ").text(name)
                                      .text(" were corrected to ").i(n, 5).str());
    }
    const int p = corrected_wanted_count(d, n);
    if (p != std::min(d, n)) {
        v.platform->console_write(fmt::Line().text("Channels in geometry ").text(name)
                                      .text(" were corrected to smaller power of 2:").i(p, 5).str());
    }
    return p;
}

void compress(Vlkcom& v, int g) {
    GeometrySetup& gs = v.geometry_setup;
    const int n = gs.nch_orig(g);
    const bool profile = gs.is_nrp(g) || gs.is_sims(g);
    if (gs.data_format2(g) != 0) gs.data_format2(g) = valid_wanted_count(v, g, gs.data_format2(g), n);
    const int target = wanted_channels(v, g);
    // No limit set (0, as in a state the control file has not filled) compresses nothing.
    // Otherwise the channels are summed by the smallest factor that brings them within the
    // limit: 2000 channels at most 1024 are summed by 2 into 1000, not cut to their first
    // 1024. Resonance and depth profiles average their points by the same factor; their
    // calibration is not one of energies, and keeps the factor 1.
    const int f = summing_factor(n, target);
    gs.nch(g) = n / f;
    gs.xcmprfct(g) = profile ? 1.0f : static_cast<float>(f);
}

// A spectrum that the pre-read leaves without channels (its data file missing, empty or
// unreadable; a layout that sets no count) has nothing to index. A fitting run has nothing
// to fit and stops. A simulation-only run of a counted layout (12, 35) simulates over the
// wanted channel count of the format line when the geometry gives one; the profile layouts
// take their beam energies or depths from the data file and cannot go on without it. A
// data file that does not exist or cannot be read is refused as such, naming the line of
// the batch file that names it.
void refuse_no_channels(Vlkcom& v, int g, int code) {
    GeometrySetup& gs = v.geometry_setup;
    const int wanted = gs.data_format2(g);
    const bool counted = code == 12 || code == 35;
    if (v.run_options.option_number == 0 && counted && wanted > 0) {
        gs.nch_orig(g) = wanted;
        return;
    }
    const std::string geo = fmt::trim(v.batch_entry.geo_file(v.isample, g));
    const std::string data = fmt::adjustl_trim(gs.data_file(g));
    // A file that is not there is a name to correct in the batch file, not a spectrum to
    // simulate without data.
    if (const std::string absent = data_file_absence(v, g); !absent.empty()) {
        fatal(*v.platform, " Problem with data file " + data + " of geometry " + geo + " (layout " +
                               std::to_string(code) + "): " + absent + ". Please correct this");
    }
    std::string why = "it gives no channels";
    if (v.run_options.option_number != 0) {
        why += ", so there is nothing to fit";
    } else if (counted) {
        why += "; to simulate without measured data, give the channel count as the second number "
               "of the first line of " + geo;
    }
    fatal(*v.platform, " Problem with data file " + data + " of geometry " + geo +
                           " (layout " + std::to_string(code) + "): " + why + ". Please correct this");
}

}  // namespace

int corrected_wanted_count(int d, int n) {
    d = std::min(d, n);
    return d > 0 ? power_of_two(d) : 0;
}

int wanted_channels(const Vlkcom& v, int g) {
    const GeometrySetup& gs = v.geometry_setup;
    const int d = gs.data_format2(g);
    // The header read stores the format line's count again as written: it is corrected here
    // as the pre-read corrected it (a corrected count stays as it is).
    return d != 0 ? corrected_wanted_count(d, gs.nch_orig(g)) : v.run_options.max_channels;
}

int least_apart_count(int n) {
    // The corrected count rises with the written one, and so does the number of averaged
    // points, so the first count that keeps two apart is the least.
    for (int d = 1; d <= n; ++d)
        if (n / summing_factor(n, corrected_wanted_count(d, n)) >= 2) return d;
    return 0;
}

int grouping_factor(const Vlkcom& v, int g) {
    const GeometrySetup& gs = v.geometry_setup;
    if (gs.is_nrp(g) || gs.is_sims(g)) return summing_factor(gs.nch_orig(g), wanted_channels(v, g));
    return gs.summing_factor(g);
}

int layout_channel_count(int code) {
    static constexpr int kCounts[36] = {
        512,  512,  512, 512, 1024, 512, 1024, 1024, 1024, 256,  256, 2048,
        0,    256,  512, 1024, 1024, -1, 512,  1024, 128,  1024, 2048, 2048,
        512,  2048, 0,   1024, 0,    1024, 256, 32768, 0,  0,    0,   0};
    if (code < 0 || code > 35) return -1;
    return kCounts[code];
}

void GET_NCH_ORIGINAL_IONG(Vlkcom& v, int g) {
    GeometrySetup& gs = v.geometry_setup;
    gs.data_file(g) = v.batch_entry.entry_name(v.isample, g);
    v.pileup_setup.realtime(g) = 0.0f;
    const std::string& geo = v.batch_entry.geo_file(v.isample, g);
    auto file = TextFile::open(geo);
    if (!file) {
        v.platform->message(geometry_file_problem(v, g, 20));
        return;
    }
    GeoHeaderLines h(v, *file, g);
    read_format_line(h);
    file.reset();

    const int code = v.batch_entry.data_format_code(g);
    const int fixed = layout_channel_count(code);
    if (fixed > 0) gs.nch_orig(g) = fixed;
    switch (code) {
        case 4:
            read_measuring_times(v, g);
            break;
        case 17:
            v.platform->message("Format 17 - PNL binary - not implemented");
            break;
        case 26:
        case 28:  // PIXE fit results: no channels
            gs.nch_orig(g) = 0;
            gs.xcmprfct(g) = 1.0f;
            gs.nch(g) = 0;
            return;
        case 32:
        case 33:
        case 34:
            number_profile_spectrum(v, g);
            if (code == 32) {
                gs.is_nrp(g) = true;
            } else {
                gs.is_sims(g) = true;
            }
            gs.nch_orig(g) = count_points(v, g, 2);
            v.sizing.nrp_ne0 = std::max(v.sizing.nrp_ne0, gs.nch_orig(g));
            break;
        case 12:  // pairs to the end of the file
            gs.nch_orig(g) = count_points(v, g, 2, kLayout12MaxChannels);
            break;
        case 35:
            gs.nch_orig(g) = count_points(v, g, 1);
            break;
        default:
            break;
    }
    if (gs.nch_orig(g) <= 0) refuse_no_channels(v, g, code);
    compress(v, g);
}

void GET_NCH_ORIGINAL(Vlkcom& v) {
    Sizing& s = v.sizing;
    s.nchcompr_max = 0;
    s.nch_original = 0;
    s.nch_synthesis_max = 0;
    s.nrp_ne0 = 0;
    s.nrp_ndepth = 0;
    const int ngeom = s.ngeom(v.isample);
    for (int g = 1; g <= ngeom; ++g) {
        GET_NCH_ORIGINAL_IONG(v, g);
        s.nchcompr_max = std::max(s.nchcompr_max, v.geometry_setup.nch(g));
        s.nch_original = std::max(s.nch_original, v.geometry_setup.nch_orig(g));
        s.nch_synthesis_max = std::max(s.nch_synthesis_max, v.geometry_setup.summed_file_channels(g));
    }
}

}  // namespace vlk
