#include "physics/sigmacalc.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "toolbox/format.h"
#include "toolbox/numerics.h"
#include "toolbox/input_words.h"
#include "input/xsec_files.h"
#include "elements/installation.h"
#include "physics/xsec_tables.h"
#include "physics/table_reach.h"
#include "platform/paths.h"
#include "toolbox/constants.h"

namespace vlk {

namespace {

constexpr int kMaxAngles = 50;

// The text after `tag` on the next line that holds it, up to `close` or the end of the
// line; false at the end of the file.
bool find_tag(FreeFormReader& in, const std::string& tag, std::string& text) {
    const std::string close = "</" + tag.substr(1);
    std::string line;
    while (in.read_line(line)) {
        line = fmt::first(line, kLineLength);
        const std::size_t at = line.find(tag);
        if (at == std::string::npos) continue;
        text = line.substr(at + tag.size());
        const std::size_t end = text.find(close);
        if (end != std::string::npos) text.resize(end);
        return true;
    }
    return false;
}

template <class... T>
bool numbers_in(const std::string& text, T&... values) {
    // Whether the text reads as the numbers; what does not is said by the reader's status.
    auto in = FreeFormReader::from_text("", text);
    in->read_quietly();
    return in->try_read(values...);
}

bool ascending(const std::vector<float>& a) {
    for (std::size_t k = 1; k < a.size(); ++k)
        if (!(a[k] > a[k - 1])) return false;
    return true;
}

// A row of `count` numbers after a first one; false when it cannot be read.
bool read_row(FreeFormReader& in, float& first, int count, float* rest) {
    std::vector<FreeFormReader::Target> targets;
    targets.reserve(static_cast<std::size_t>(count) + 1);
    targets.emplace_back(&first);
    for (int k = 0; k < count; ++k) targets.emplace_back(rest + k);
    return in.try_read_list(targets);
}

}  // namespace

namespace {

// read_sigmacalc, with the range checked against e0 when `check_range`.
SigmacalcStatus read_table(FreeFormReader& in, bool check_range, float e0, float e_cut, int max_rows,
                           SigmacalcData& out) {
    // What does not read is said by the status, never by ending the run from inside a row.
    in.read_quietly();
    out = SigmacalcData{};
    std::string text;
    if (!find_tag(in, "<EnergyRange>", text)) return SigmacalcStatus::problem;
    out.has_range = numbers_in(text, out.emin, out.emax);
    if (check_range && out.has_range && (e0 < out.emin || e0 > out.emax)) return SigmacalcStatus::outside_range;
    if (!find_tag(in, "<AnglesNumber>", text) || !numbers_in(text, out.nangles))
        return SigmacalcStatus::problem;
    if (out.nangles > kMaxAngles) return SigmacalcStatus::too_many_angles;
    if (out.nangles < 1) return SigmacalcStatus::problem;
    int nenergies = 0;
    if (!find_tag(in, "<EnergiesNumber>", text) || !numbers_in(text, nenergies))
        return SigmacalcStatus::problem;
    if (!find_tag(in, "<Data>", text)) return SigmacalcStatus::problem;

    const int na = out.nangles;
    out.angles.resize(static_cast<std::size_t>(na));
    float placeholder = 0;
    if (!read_row(in, placeholder, na, out.angles.data())) return SigmacalcStatus::problem;
    if (!ascending(out.angles)) return SigmacalcStatus::angles_not_ascending;

    std::vector<float> row(static_cast<std::size_t>(na));
    int before_line = 0;
    for (int r = 1; r <= nenergies; ++r) {
        float energy = 0;
        if (!read_row(in, energy, na, row.data())) return SigmacalcStatus::problem;
        if (r > max_rows) return SigmacalcStatus::too_many_rows;
        if (!out.energies.empty() && !(energy > out.energies.back())) {
            out.out_of_order = energy;
            out.out_of_order_line = in.record_line();
            out.before_out_of_order = out.energies.back();
            out.before_out_of_order_line = before_line;
            return SigmacalcStatus::energies_not_ascending;
        }
        before_line = in.record_line();
        out.energies.push_back(energy);
        out.ratios.insert(out.ratios.end(), row.begin(), row.end());
        if (energy > e_cut) break;
    }
    return SigmacalcStatus::ok;
}

}  // namespace

SigmacalcStatus read_sigmacalc(FreeFormReader& in, float e0, float e_cut, int max_rows, SigmacalcData& out) {
    return read_table(in, true, e0, e_cut, max_rows, out);
}

SigmacalcStatus read_sigmacalc_rows(FreeFormReader& in, float e_cut, int max_rows, SigmacalcData& out) {
    return read_table(in, false, 0.0f, e_cut, max_rows, out);
}

namespace {

std::string trimmed(const std::string& s) { return fmt::trim(s); }

std::filesystem::path sigmacalc_path(const Vlkcom& v, const std::string& name) {
    const std::string& folder = v.installation.install_path;
    if (folder.empty() || folder.front() == ' ') return resolve_input_file(name);
    return install_file(v, "sigmacalc/" + name);
}

void not_used(Vlkcom& v, const std::string& what) {
    v.platform->message(what);
    v.platform->message(" It will not be used");
}

// The message of a file that is refused; nothing for the silent cases.
void report(Vlkcom& v, SigmacalcStatus status, const std::string& name, int max_rows, const SigmacalcData& d = {}) {
    const std::string geo = v.batch_entry.geo_file(v.isample, v.iong);
    const std::string head = " SigmaCalc file " + trimmed(name) + " from geo file " + trimmed(geo);
    switch (status) {
        case SigmacalcStatus::problem: not_used(v, head + " has some problem"); break;
        case SigmacalcStatus::too_many_angles:
            not_used(v, " SigmaCalc file " + fmt::pad(name, 25) + " from geo file " +
                            fmt::pad(geo, 20) + " has more than 50 angles");
            break;
        case SigmacalcStatus::angles_not_ascending:
            not_used(v, head + " has angles that do not ascend");
            break;
        case SigmacalcStatus::energies_not_ascending:
            not_used(v, head + " has energies that do not ascend: " + fmt::shortest(d.out_of_order) + " keV on line " +
                            std::to_string(d.out_of_order_line) + " follows " + fmt::shortest(d.before_out_of_order) +
                            " keV on line " + std::to_string(d.before_out_of_order_line));
            break;
        case SigmacalcStatus::too_many_rows:
            not_used(v, head + " has more energies than the tables hold (" +
                            std::to_string(max_rows) + ")");
            break;
        case SigmacalcStatus::ok:
        case SigmacalcStatus::outside_range: break;
    }
}

// The whole energy-angle table into the element's SigmaCalc record.
void keep_table(Vlkcom& v, int iel, int leg, const SigmacalcData& d) {
    SigmacalcTable& t = v.sigmacalc_table;
    const int g = v.iong;
    const int na = d.nangles;
    const int ne = static_cast<int>(d.energies.size());
    t.sigmacalc_nangles(iel, g, leg) = na;
    t.sigmacalc_nenergies(iel, g, leg) = ne;
    for (int k = 1; k <= na; ++k) t.xa_sc(k, iel, g, leg) = d.angles[static_cast<std::size_t>(k - 1)];
    for (int r = 1; r <= ne; ++r) {
        t.xe_sc(r, iel, g, leg) = d.energies[static_cast<std::size_t>(r - 1)];
        for (int k = 1; k <= na; ++k)
            t.y_sc(k, r, iel, g, leg) = d.ratios[static_cast<std::size_t>((r - 1) * na + k - 1)];
    }
}

// Leg 1: the element's tabulated cross section at the scattering angle, its resonance
// switches and its working tables.
void use_as_element_table(Vlkcom& v, int iel, const SigmacalcData& d, float theta) {
    XsecTable& t = v.xsec_table;
    const int g = v.iong;
    const int ne = static_cast<int>(d.energies.size());
    t.nxnr(iel, g) = ne;
    t.xnr(0, iel, g) = 0;
    t.ynr(0, iel, g) = 1;
    const std::span<const float> angles(d.angles);
    const auto na = static_cast<std::size_t>(d.nangles);
    for (int r = 1; r <= ne; ++r) {
        t.xnr(r, iel, g) = d.energies[static_cast<std::size_t>(r - 1)];
        const std::span<const float> row(d.ratios.data() + static_cast<std::size_t>(r - 1) * na, na);
        t.ynr(r, iel, g) = sigmacalc_ratio_at_angle(angles, row, theta);
    }
    t.nonrut_on(iel, g) = true;
    // The derived tables interpolate it again at the model's angle (physics/angle_xsec.h).
    t.angle_converted(iel, g) = true;
    activate_resonance_averaging(v, iel);
    for (int k = 1; k <= 3; ++k) t.nonrut_form(iel, g, k) = true;
    MAKE_NONRUTCS(v, iel, g);
}

}  // namespace

float sigmacalc_ratio_at_angle(std::span<const float> angles, std::span<const float> row, float theta) {
    const int na = static_cast<int>(angles.size());
    if (na == 1) return row[0];
    const auto at = [](int i) { return static_cast<std::size_t>(i); };
    int k = 0;
    for (; k + 2 < na; ++k)
        if (angles[at(k)] <= theta && theta <= angles[at(k + 1)]) break;
    std::array<float, kMaxAngles> b{}, c{}, d{};
    const auto n = at(na);
    int ierr = 0;
    ISPL2D(na - 1, angles, row, 1, std::span(b).first(n), std::span(c).first(n), std::span(d).first(n), ierr);
    const float h = theta - angles[at(k)];
    if (ierr == 0) return row[at(k)] + h * (b[at(k)] + h * (c[at(k)] + h * d[at(k)]));
    return INTERP2PTS(angles[at(k)], row[at(k)], angles[at(k + 1)], row[at(k + 1)], theta);
}

float sigmacalc_angle(const SigmacalcTable& t, int iel, int g, float theta_rad) {
    const int na = t.sigmacalc_nangles(iel, g, 1);
    const float theta = std::abs(theta_rad) / kDegToRad;
    return std::clamp(theta, t.xa_sc(1, iel, g, 1), t.xa_sc(na, iel, g, 1));
}

namespace {

// The scattering angle of spectrum g (degrees) held to the table's angles, or a value below 0
// when it lies beyond them.
float angle_in_table(const Vlkcom& v, const SigmacalcData& d) {
    // The angle went from degrees to radians and back: a tabulated end angle may come back
    // a rounding step beyond itself.
    constexpr float kAngleRounding = 1e-4f;
    const float theta = std::abs(v.geo_params.exp_par(exp_slot::kScatteringAngle, v.iong)) / kDegToRad;
    if (theta > d.angles.back() + kAngleRounding || theta < d.angles.front() - kAngleRounding) return -1.0f;
    return std::clamp(theta, d.angles.front(), d.angles.back());
}

// The beam energies at which a run takes the table (its rows read to e_cut = e0 + 3 FWHM at
// each), from the rows of a read to the top of the reach and beyond: within the declared
// range and the rows, and below the energy at which the rows up to the cut outgrow the
// tables.
TableSpan sigmacalc_span(const SigmacalcData& d, float three_fwhm, int max_rows) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    TableSpan s{d.energies.empty() ? kInf : d.energies.front(), d.energies.empty() ? -kInf : d.energies.back()};
    if (d.has_range) {
        s.lo = std::max(s.lo, d.emin);
        s.hi = std::min(s.hi, d.emax);
    }
    if (max_rows >= 1 && std::ssize(d.energies) > max_rows) {
        const float e = d.energies[static_cast<std::size_t>(max_rows - 1)] - three_fwhm;
        s.hi = std::min(s.hi, std::nextafter(e, -kInf));
    }
    return s;
}

// The table kept as element iel's, leg `leg`, with the angle theta (degrees) in its range.
void take_table(Vlkcom& v, int iel, int leg, const SigmacalcData& d, float theta) {
    v.sigmacalc_table.sigmacalc(iel, v.iong, leg) = true;
    keep_table(v, iel, leg, d);
    if (leg == 1) use_as_element_table(v, iel, d, theta);
}

// A fit of the beam energy over `reach`: the table is taken or left as at the beam energy of
// line 4, and the fit keeps to the energies at which a run does the same.
void check_over_reach(Vlkcom& v, int iel, int leg, const std::filesystem::path& path, const std::string& name,
                      const BeamReach& reach, int max_rows) {
    const float three_fwhm = 3 * v.geo_params.exp_par(exp_slot::kFwhm, v.iong);
    auto open = [&] { return FreeFormReader::open(path); };
    std::unique_ptr<FreeFormReader> in = open();
    if (!in) {
        report(v, SigmacalcStatus::problem, name, max_rows);
        return;
    }
    // What a run at line 4's energy reads, and says.
    SigmacalcData d;
    const SigmacalcStatus status = read_sigmacalc(*in, reach.x, reach.x + three_fwhm, max_rows, d);
    const bool energy_fault = status == SigmacalcStatus::ok || status == SigmacalcStatus::outside_range ||
                              status == SigmacalcStatus::too_many_rows;
    if (!energy_fault) {
        report(v, status, name, max_rows);
        return;
    }
    // Every row up to the top of the reach and the first beyond it.
    in = open();
    SigmacalcData all;
    if (!in || read_sigmacalc_rows(*in, reach.hi + three_fwhm, std::numeric_limits<int>::max(), all) !=
                   SigmacalcStatus::ok) {
        report(v, status, name, max_rows);
        return;
    }
    const float theta = angle_in_table(v, all);
    if (theta < 0.0f) return;  // no run of the angle takes it
    const TableSpan span = sigmacalc_span(all, three_fwhm, max_rows);
    const bool taken = span.lo <= reach.x && reach.x <= span.hi;
    if (!taken) report(v, status, name, max_rows);
    keep_reach_to_table(v, v.iong, reach, span, taken, "SigmaCalc table " + fmt::trim(name));
    if (!taken) return;
    // The rows the top of the kept reach needs, within what the tables hold.
    const float top = v.geo_params.xparx(v.iong, exp_slot::kBeamEnergy, 2);
    in = open();
    if (!in || read_sigmacalc_rows(*in, top + three_fwhm, max_rows, d) != SigmacalcStatus::ok) return;
    take_table(v, iel, leg, d, theta);
}

}  // namespace

void CHECK_SIGMACALC(Vlkcom& v, int iel, int leg) {
    SigmacalcTable& t = v.sigmacalc_table;
    const int g = v.iong;
    t.sigmacalc(iel, g, leg) = false;
    const std::string name = "SigmaCalc_" + trimmed(v.geometry_setup.ion_name(g, leg)) +
                             trimmed(v.sample_element.el_name(iel)) + ".dat";
    t.sigmacalc_name(iel, g, leg) = fmt::first(name, 25);

    const std::filesystem::path path = sigmacalc_path(v, name);
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return;
    const int max_rows = std::min(v.run_constants.maxnr, v.sizing.icross);
    const BeamReach reach = fitted_beam_reach(v, g);
    if (reach.fitted) {
        check_over_reach(v, iel, leg, path, name, reach, max_rows);
        return;
    }
    std::unique_ptr<FreeFormReader> in = FreeFormReader::open(path);
    if (!in) {
        report(v, SigmacalcStatus::problem, name, max_rows);
        return;
    }
    const float e0 = v.geo_params.exp_par(exp_slot::kBeamEnergy, g);
    const float e_cut = e0 + 3 * v.geo_params.exp_par(exp_slot::kFwhm, g);
    SigmacalcData d;
    const SigmacalcStatus status = read_sigmacalc(*in, e0, e_cut, max_rows, d);
    if (status != SigmacalcStatus::ok) {
        report(v, status, name, max_rows, d);
        return;
    }
    if (d.energies.empty() || e0 > d.energies.back() || e0 < d.energies.front()) return;
    const float theta = angle_in_table(v, d);
    if (theta < 0.0f) return;
    take_table(v, iel, leg, d, theta);
}

}  // namespace vlk
