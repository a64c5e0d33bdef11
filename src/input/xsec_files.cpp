#include "input/xsec_files.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "datamodel/file_names.h"
#include "datamodel/input_places.h"
#include "toolbox/format.h"
#include "toolbox/free_form.h"
#include "toolbox/numerics.h"
#include "toolbox/words.h"
#include "input/r33_file.h"
#include "input/text_file.h"
#include "input/two_column_file.h"
#include "input/xsec_names.h"
#include "platform/paths.h"
#include "platform/replace_file.h"
#include "platform/run_stop.h"

namespace vlk {

namespace xsec_names {

std::string file(const Vlkcom& v, int i) {
    return fmt::trim(v.xsec_table.nonrut_file(i, v.iong, 1));
}

std::string geometry(const Vlkcom& v) {
    return fmt::trim(v.batch_entry.geo_file(v.isample, v.iong));
}

void missing(const Vlkcom& v, int i) {
    std::string message = " Non-Rutherford file " + file(v, i) + " in " + geometry(v) + " is missing";
    const int line = v.xsec_table.nonrut_line(i, v.iong);
    if (line > 0) message += " (line " + std::to_string(line) + ")";
    fatal(message);
}

}  // namespace xsec_names

namespace {

// ---- Function form ----------------------------------------------------------------------

// line 0: the file could not be opened.
[[noreturn]] void no_function_params(const Vlkcom& v, int i, int line) {
    const std::string name = xsec_names::file(v, i);
    std::string message = " Non-Rutherford file " + name + " in " + xsec_names::geometry(v) +
                          " does not have the required function params";
    if (line > 0) message += " (file " + name + ", line " + std::to_string(line) + ")";
    fatal(message);
}

void read_parameter(Vlkcom& v, int i, FreeFormReader& r, int k) {
    float value = 0, lower = 0, upper = 0;
    int fit = 0;
    const int before = r.line_number();
    const bool read = r.try_read(value, lower, upper, fit);
    // "1,5 0.5 2.0 0" is refused as a decimal comma, naming the word.
    r.refuse_comma_number();
    if (!read) {
        // At the end of the file, the line that is not there.
        no_function_params(v, i, r.line_number() == before ? before + 1 : r.line_number());
    }
    if (k <= 2 && value < 0) {
        v.platform->console_write("vals_sigma_function 1 and 2 must be positive");
        value = 0;
        lower = 0;
    }
    FArray<float, 3>& vals = v.geo_params.vals_sigma_function;
    vals(v.iong, k, 1) = value;
    vals(v.iong, k, 2) = lower;
    vals(v.iong, k, 3) = upper;
    v.xsec_fit.change_sigma_function(v.iong, k) = fit;
}

// ---- Table: order and equal energies --------------------------------------------------

// Sorts points 1..n by energy, values (and per-point fit switches of a three-column file)
// travelling with their energies.
void sort_points(Vlkcom& v, int i, bool with_fit_switches) {
    XsecTable& t = v.xsec_table;
    XsecWork& w = v.xsec_work;
    const int g = v.iong;
    const int n = t.nxnr(i, g);
    if (n < 2) return;
    for (int k = 1; k <= n; ++k) {
        w.ds_pair_work(k) = k;
        w.aux_xnr(k) = t.xnr(k, i, g);
        w.aux_ynr(k) = t.ynr(k, i, g);
    }
    SHELL(n, w.aux_xnr.flat(), w.ds_pair_work.flat());
    std::vector<int> fit;
    if (with_fit_switches)
        for (int k = 1; k <= n; ++k) fit.push_back(v.xsec_fit.change_sigma_function(g, k));
    for (int k = 1; k <= n; ++k) {
        const int from = w.ds_pair_work(k);
        t.xnr(k, i, g) = w.aux_xnr(from);
        t.ynr(k, i, g) = w.aux_ynr(from);
        if (with_fit_switches)
            v.xsec_fit.change_sigma_function(g, k) = fit[static_cast<std::size_t>(from - 1)];
    }
}

[[noreturn]] void cannot_separate(const Vlkcom& v, int i, float energy) {
    fatal(" Non-Rutherford file " + xsec_names::file(v, i) + ": points of equal energy " +
          fmt::adjustl_trim(fmt::list(energy)) + " keV cannot be moved apart");
}

// Point k-1 (equal to point k and k+1) lowered by a millionth; not past point k-2: when
// that one lies within a millionth, a tenth of the way down to it.
float lowered(const Vlkcom& v, int i, const FArray<float, 3>& x, int k) {
    const int g = v.iong;
    const float e = x(k - 1, i, g);
    const float below = k >= 3 ? x(k - 2, i, g) : 0.0f;
    float to = e * 0.999999f;
    if (k >= 3 && to <= below) to = e - 0.1f * (e - below);
    // The step may be too small to change a single-precision number: one step down.
    if (to == e) to = std::nextafter(e, below);
    if (k >= 3 && to <= below) cannot_separate(v, i, e);
    return to;
}

// Point k (equal to point k-1, below point k+1) raised by a millionth, or a tenth of the
// way up to point k+1 when that is less.
float raised(const Vlkcom& v, int i, const FArray<float, 3>& x, int k) {
    const int g = v.iong;
    const float e = x(k, i, g);
    const float above = x(k + 1, i, g);
    float to = e + std::min(1e-6f * e, 0.1f * (above - e));
    if (to == e) to = std::nextafter(e, above);
    if (to >= above) cannot_separate(v, i, e);
    return to;
}

// Moves point k, whose energy equals that of point k-1, or point k-1 itself, so that the
// two differ; the order of the table is kept.
void separate(const Vlkcom& v, int i, FArray<float, 3>& x, int k, int n) {
    const int g = v.iong;
    float& e = x(k, i, g);
    if (e <= 0) cannot_separate(v, i, e);
    if (k == n) {
        const float before = e;
        e *= 1.000001f;
        if (e == before) cannot_separate(v, i, before);
    } else if (x(k + 1, i, g) == e) {
        x(k - 1, i, g) = lowered(v, i, x, k);
    } else {
        e = raised(v, i, x, k);
    }
}

// Passes over the sorted table until no two neighbours have the same energy.
void separate_equal_energies(Vlkcom& v, int i) {
    FArray<float, 3>& x = v.xsec_table.xnr;
    const int g = v.iong;
    const int n = v.xsec_table.nxnr(i, g);
    bool moved = true;
    while (moved && n >= 2) {
        moved = false;
        for (int k = 2; k <= n; ++k) {
            if (x(k, i, g) != x(k - 1, i, g)) continue;
            separate(v, i, x, k, n);
            moved = true;
        }
        if (moved) v.platform->message(" Sorted file " + fmt::pad(xsec_names::file(v, i), 40));
    }
}

// A detector angle that rounds to the whole degree of a table passes without a word: tables
// are made for whole degrees, and the nearest one is the one to take.
constexpr float kTableAngleTolerance = 0.5f;

// The angle of an R33 file against the spectrum's: the file's "Theta:" is the laboratory
// angle of the particle it was measured or computed for, the scattered ion in
// backscattering, the recoil in recoil detection, the detected product in a reaction: the
// angle of the spectrum's detector (line 7 of the geometry file, held in radians by now).
// A resonance-profiling or NDP spectrum (the yield of a reaction whose products are counted
// whatever their direction, or isotropic) and a depth profile are not compared. The values
// are taken as they stand: the run says so.
void warn_other_angle(Vlkcom& v, int i, const R33Theta& theta) {
    const int g = v.iong;
    const GeometrySetup& gs = v.geometry_setup;
    if (!(gs.is_rbs(g) || gs.is_erda(g) || gs.is_nra(g)) || gs.is_ndp(g) || gs.is_nrp(g) || gs.is_sims(g)) return;
    if (!std::isfinite(theta.degrees)) return;
    const float file_angle = std::fabs(theta.degrees);
    const float detector = std::fabs(v.geo_params.exp_par(exp_slot::kScatteringAngle, g)) * 180.0f / v.run_constants.pi;
    if (!(std::fabs(file_angle - detector) > kTableAngleTolerance)) return;
    const auto degrees = [](float a) { return fmt::adjustl_trim(fmt::F(a, 14, 1)); };
    v.platform->message(" Warning: the cross section of " + fmt::trim(v.sample_element.el_name(i)) + " in spectrum " +
                        std::to_string(g) + " (geometry file " + xsec_names::geometry(v) + ") comes from file " +
                        xsec_names::file(v, i) + ", whose \"Theta:\" (line " + std::to_string(theta.line) +
                        ") is " + degrees(file_angle) + " degrees, while the detector of the spectrum stands at " +
                        degrees(detector) + " degrees (" + header_line_where(v, g, geo_header::kAngles) +
                        "). The values are taken as they stand, those of " + degrees(file_angle) +
                        " degrees: a cross section with resonances changes with the angle.");
}

}  // namespace

bool CHECK_FUNCTION_DATA(Vlkcom& v, int i) {
    std::unique_ptr<TextFile> file = TextFile::open(xsec_names::file(v, i));
    if (!file) xsec_names::missing(v, i);
    if (!file->read_line(v)) return false;
    STANDARD_A132(v);
    PARSE(v);
    return v.input.nwords >= 1 && v.input.words(1).find("function") != std::string::npos;
}

void READ_SIGMA_FUNCTION(Vlkcom& v, int i) {
    std::unique_ptr<FreeFormReader> r =
        FreeFormReader::open(resolve_input_file(xsec_names::file(v, i)));
    if (!r) no_function_params(v, i, 0);
    std::string line;
    if (!r->read_line(line)) no_function_params(v, i, 1);
    for (int k = 1; k <= 3; ++k) read_parameter(v, i, *r, k);
    FArray<float, 3>& vals = v.geo_params.vals_sigma_function;
    if (vals(v.iong, 3, 1) < 0) {
        v.platform->console_write("vals_sigma_function 3 corrected");
        vals(v.iong, 3, 1) = std::max(vals(v.iong, 3, 1), -0.5f * vals(v.iong, 2, 1));
    }
}

void read_sigma_table(Vlkcom& v, int i) {
    XsecTable& t = v.xsec_table;
    const int g = v.iong;
    t.xnr(0, i, g) = 0;
    t.ynr(0, i, g) = v.geometry_setup.is_rbs(g) || v.geometry_setup.is_erda(g) ? 1.0f : 0.0f;
    int columns = 0;
    if (CHECK_R33(v, i))
        warn_other_angle(v, i, READ_SIGMA_R33(v, i));
    else
        columns = read_two_column_table(v, i);
    if (t.nxnr(i, g) < 1) {
        fatal(" Non-Rutherford file " + xsec_names::file(v, i) + " in " + xsec_names::geometry(v) +
              " has no cross-section points");
    }
    sort_points(v, i, columns == 3);
    separate_equal_energies(v, i);
}

void write_converted_table(const Vlkcom& v, int i) {
    std::vector<std::string> lines;
    for (int k = 1; k <= v.xsec_table.nxnr(i, v.iong); ++k) {
        lines.push_back(fmt::Line()
                            .e(v.xsec_table.xnr(k, i, v.iong), 11, 5)
                            .x(1)
                            .e(v.xsec_table.ynr(k, i, v.iong), 11, 5)
                            .str());
    }
    write_table_file(sample_file_path(v, converted_table_name(v, i)), lines);
}

void activate_resonance_averaging(Vlkcom& v, int i) { activate_resonance_averaging(v, i, v.iong); }

void activate_resonance_averaging(Vlkcom& v, int i, int g) {
    if (v.xsec_table.nores_flag(i, g) || v.geometry_setup.is_sims(g)) return;
    v.xsec_table.res_active(i, g) = true;
    v.geometry_setup.rough_geo_on(g) = true;
    if (!v.geometry_setup.autol_off(g)) v.geometry_setup.auto_sublayers(g) = true;
}

void write_table_file(const std::filesystem::path& path, const std::vector<std::string>& lines) {
    replace_file(path, "Cannot write the cross-section table ", lines);
}

void complete_xsec_name(Vlkcom& v, int i) {
    std::string& name = v.xsec_table.nonrut_file(i, v.iong, 1);
    const std::string folder = fmt::adjustl_trim(v.xsec_table.path_sigma(v.iong));
    if (name.find_first_of("\\/") != std::string::npos || folder.empty()) return;
    const std::string file = fmt::adjustl_trim(name);
    if (folder.size() + file.size() > static_cast<std::size_t>(kLineLength)) {
        fatal(" The following path and non-Rutherford cross section file have together more "
              "than 132 chars, the max.\n" +
              fmt::pad(v.xsec_table.path_sigma(v.iong), 78) + "\n" + fmt::pad(name, 78));
    }
    name = folder + file;
}

std::string converted_table_name(const Vlkcom& v, int i) {
    return "x" + I3_2_A2(v.isample) + I3_2_A2(v.iong) + I3_2_A2(i) + ".dat";
}

}  // namespace vlk
