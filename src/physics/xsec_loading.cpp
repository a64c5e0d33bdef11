#include "physics/xsec_loading.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "toolbox/format.h"
#include "toolbox/number_text.h"
#include "toolbox/words.h"
#include "datamodel/calibration_scale.h"
#include "datamodel/input_places.h"
#include "input/text_file.h"
#include "input/xsec_files.h"
#include "input/value_limits.h"
#include "elements/installation.h"
#include "physics/angle_xsec.h"
#include "physics/energy_limits.h"
#include "physics/sigmacalc.h"
#include "physics/table_reach.h"
#include "physics/xsec_conversions.h"
#include "physics/xsec_tables.h"
#include "platform/run_stop.h"

namespace vlk {

namespace {

bool has_file(const std::string& name) { return !name.empty() && name.front() != ' '; }

void activate_requested_resonances(Vlkcom& v) {
    const int g = v.iong;
    XsecTable& t = v.xsec_table;
    GeometrySetup& gs = v.geometry_setup;
    for (int i = 1; i <= v.sizing.nels; ++i) t.res_active(i, g) = false;
    if (gs.is_sims(g)) return;
    for (int i = 1; i <= v.sizing.nels; ++i) {
        if (!t.res_request(i, g)) continue;
        t.res_active(i, g) = true;
        if (!gs.autol_off(g)) gs.auto_sublayers(g) = true;
    }
}

// Highest and lowest energies of the particle a reaction sends to the detector: the highest
// at the beam energy read raised by its fit margin and at the scattering angle, within the
// fit's amplitude, where the product is fastest.
void reaction_exit_grid(Vlkcom& v, float e0, float emax) {
    const int g = v.iong;
    GeometrySetup& gs = v.geometry_setup;
    const FArray<float, 2>& p = v.geo_params.exp_par;
    // In the data file's channels, so that summing them leaves the grid as it is.
    const float gain = file_gain(v, g);
    const float a = std::max(gs.xcmprfct(g), 1.0f);
    const float c = v.geo_params.chpar(exp_slot::kBeamEnergy, g);
    const float e = beam_energy_top(e0, c) / 1000;
    const float u = fastest_reaction_anra(v, g) * std::sqrt(e);
    const float s = u + std::sqrt(std::max(0.0f, u * u + gs.bnra(g) + gs.cnra(g) * e));
    float high = 1000 * s * s;
    if (gs.qnra(g) >= 0) high = std::max(high, 1000 * gs.bnra(g));
    high = std::max(high + 2 * gain, 3 * gain);
    const float low = std::max(0.0f, p(exp_slot::kQuadratic, g) / (a * a) + gain + p(exp_slot::kOffset, g));
    if (low > high) {
        // The calibration puts the whole spectrum above what the reaction can send.
        fatal("Bug in NRA routine - inonrut\n The energy calibration (file " +
              header_line_where(v, g, geo_header::kCalibration) + ") puts channel 1 at " + fmt::shortest(low) +
              " keV, above the " + fmt::shortest(high) + " keV that the detected particle of the reaction can reach");
    }
    gs.onnstop(g) = low;
    gs.cnnstop(g) = (high - low) / static_cast<float>(v.sizing.innstop);
    gs.emax_inout(g, 1) = emax;
    gs.emax_inout(g, 2) = v.detector_setup.emaxfoil(g);
}

// Steps of the cross-section grid (icross steps) and of the stopping grids (innstop).
// e0 is the beam energy without its fit margin.
void set_energy_grids(Vlkcom& v, float e0) {
    const int g = v.iong;
    GeometrySetup& gs = v.geometry_setup;
    const FArray<float, 2>& p = v.geo_params.exp_par;
    const float gain = file_gain(v, g), fwhm = p(exp_slot::kFwhm, g);
    const float c = v.geo_params.chpar(exp_slot::kBeamEnergy, g);
    const float icross = static_cast<float>(v.sizing.icross);
    const float innstop = static_cast<float>(v.sizing.innstop);
    // What a run at the top of the reach uses, within what line 4 accepts.
    const float emax = beam_energy_top(e0, 2 * c) + gain + 2 * fwhm;
    if (gs.is_rbs(g) || gs.is_erda(g)) {
        gs.xnnstop(g) = emax / innstop;
        gs.scross(g) = emax / icross;
    } else if (gs.is_nra(g)) {
        gs.xnnstop(g) = emax / innstop;
        const int r = gs.nr_el(g);
        const bool ndp_without_file =
            gs.is_ndp(g) && !(r >= 1 && has_file(v.xsec_table.nonrut_file(r, g, 1)));
        gs.scross(g) = ndp_without_file ? 0.05f / icross : emax / icross;
        reaction_exit_grid(v, e0, emax);
    } else if (gs.is_nrp(g)) {
        const float enrp = beam_energy_top(gs.emaxnrp(g), c) + gain + 2 * fwhm;
        gs.scross(g) = enrp / icross;
        gs.xnnstop(g) = enrp / innstop;
        gs.emax_inout(g, 1) = enrp;
    }
}

void fill_grid(FArray<float, 3>& a, int i, int g, int top, float value) {
    for (int j = 0; j <= top; ++j) a(i, j, g) = value;
}

// An element with a file of its own: the function form or a table.
void load_file(Vlkcom& v, int i) {
    const int g = v.iong;
    v.xsec_table.nonrut_on(i, g) = true;
    if (v.geometry_setup.is_erda(g)) {
        v.geometry_setup.xnr_fit_on(g) = false;
        v.geometry_setup.xnr_fit_on2(g) = false;
    }
    complete_xsec_name(v, i);
    const bool function = CHECK_FUNCTION_DATA(v, i);
    v.geo_params.flag_function_data(g) = function;
    if (function)
        READ_SIGMA_FUNCTION(v, i);
    else
        READ_SIGMA_DATA(v, i);
}

// An element without a file: a SigmaCalc table when one was found, else the Rutherford
// cross section with its screening.
void sigmacalc_or_rutherford(Vlkcom& v, int i, bool sigmacalc) {
    const int g = v.iong;
    const int top = v.sizing.icross;
    XsecTable& t = v.xsec_table;
    GeometrySetup& gs = v.geometry_setup;
    if (sigmacalc) {
        if (gs.is_erda(g)) {
            gs.xnr_fit_on(g) = false;
            gs.xnr_fit_on2(g) = false;
        }
        fill_grid(t.screenin, i, g, top, 1);
        return;
    }
    if (v.ds_setup.ds_on(g)) fill_grid(t.nonrutcs_ds, i, g, top, 1);
    if (v.ds_setup.screen_code(g) == Screening::kNone) {
        fill_grid(t.screenin, i, g, top, 1);
        fill_grid(t.nonrutcs, i, g, top, 1);
    } else if (gs.is_rbs(g) || gs.is_erda(g)) {
        fill_grid(t.nonrutcs, i, g, top, 1);
        CALC_SCREENING(v, i);
    }
}

// Neutron depth profiling without a file: the cross section (mb/sr) given on the
// geometry's beam-energy line holds for every neutron energy. The reaction synthesis looks
// cross sections up in the table points, not in the grid: the constant is written as a
// flat table from 0 to 1 keV (its last value holds above), which puts it on the whole grid
// as well.
void constant_ndp_table(Vlkcom& v, int i, float sigma) {
    const int g = v.iong;
    XsecTable& t = v.xsec_table;
    t.nonrut_on(i, g) = true;
    t.nxnr(i, g) = 2;
    t.xnr(1, i, g) = 0;
    t.ynr(1, i, g) = sigma;
    t.xnr(2, i, g) = 1;
    t.ynr(2, i, g) = sigma;
    MAKE_NONRUTCS(v, i, g);
}

void load_without_file(Vlkcom& v, int i) {
    const int g = v.iong;
    const int top = v.sizing.icross;
    XsecTable& t = v.xsec_table;
    const GeometrySetup& gs = v.geometry_setup;
    if (gs.is_nra(g) && gs.is_ndp(g)) {
        constant_ndp_table(v, i, gs.ndp_energy(g));
    } else if (gs.is_nra(g) || gs.is_nrp(g)) {
        fill_grid(t.nonrutcs, i, g, top, 1);
    } else if (gs.is_sims(g)) {
        t.nxnr(i, g) = 2;
        t.xnr(1, i, g) = 0;
        t.ynr(1, i, g) = 1;
        t.xnr(2, i, g) = 1;
        t.ynr(2, i, g) = 1;
    } else if (gs.is_rbs(g)) {
        CHECK_SIGMACALC(v, i, 1);
        sigmacalc_or_rutherford(v, i, v.sigmacalc_table.sigmacalc(i, g, 1));
    } else if (gs.is_erda(g)) {
        CHECK_SIGMACALC(v, i, 1);
        if (v.ds_setup.ds_on(g) && !v.ds_setup.ds_from_file(g)) CHECK_SIGMACALC(v, i, 2);
        sigmacalc_or_rutherford(v, i, v.sigmacalc_table.sigmacalc(i, g, 1));
    } else {
        sigmacalc_or_rutherford(v, i, false);
    }
}

void report_resonances(Vlkcom& v) {
    const int g = v.iong;
    if (v.geometry_setup.is_sims(g)) return;
    for (int i = 1; i <= v.sizing.nels; ++i) {
        if (!v.xsec_table.res_active(i, g)) continue;
        v.platform->message(" Resonance calculation for " + fmt::pad(v.sample_element.el_name(i), 5) +
                            " from geometry " + fmt::pad(v.batch_entry.geo_file(v.isample, g), 20));
    }
}

// The values of element i's table before the conversions that depend on the scattering
// angle, when there are any: the derived tables convert them again at the model's angle
// (physics/angle_xsec.h).
void keep_values_before_angle_conversions(Vlkcom& v, int i) {
    XsecTable& t = v.xsec_table;
    const int g = v.iong;
    t.angle_converted(i, g) = !t.nonrut_form(i, g, 2) || converts_mb_to_ratio(v, i, g);
    if (!t.angle_converted(i, g)) return;
    for (int p = 0; p <= t.nxnr(i, g); ++p) t.ynr_read(p, i, g) = t.ynr(p, i, g);
}

// The beam energy raised by its fit margin while the cross sections are loaded.
class RaisedBeamEnergy {
public:
    explicit RaisedBeamEnergy(Vlkcom& v)
        : energy_(v.geo_params.exp_par(exp_slot::kBeamEnergy, v.iong)),
          margin_(v.geo_params.chpar(exp_slot::kBeamEnergy, v.iong)) {
        original_ = energy_;
        energy_ = original_ + margin_;
    }
    // Put back as it was: e0 + margin - margin is not e0 when the margin is far larger.
    ~RaisedBeamEnergy() { energy_ = original_; }
    RaisedBeamEnergy(const RaisedBeamEnergy&) = delete;
    RaisedBeamEnergy& operator=(const RaisedBeamEnergy&) = delete;
    float original() const { return original_; }

private:
    float& energy_;
    float margin_;
    float original_ = 0;
};

}  // namespace

void READ_SIGMA_DATA(Vlkcom& v, int i) {
    read_sigma_table(v, i);
    const XsecTable& t = v.xsec_table;
    const int g = v.iong;
    if (!t.nonrut_form(i, g, 1)) TOTAL2DIFF_NONRUTCS(v, i);
    keep_values_before_angle_conversions(v, i);
    if (!t.nonrut_form(i, g, 2)) CM2LAB_NONRUTCS(v, i);
    if (converts_mb_to_ratio(v, i, g)) MB2RR(v, i);
    if (!t.nonrut_form(i, g, 1) || !t.nonrut_form(i, g, 2) || !t.nonrut_form(i, g, 3))
        write_converted_table(v, i);
    activate_resonance_averaging(v, i);
    MAKE_NONRUTCS(v, i, g);
}

void INONRUT(Vlkcom& v) {
    const int g = v.iong;
    activate_requested_resonances(v);
    v.simulation.spread_ready = true;
    RaisedBeamEnergy beam(v);
    set_energy_grids(v, beam.original());
    if (v.geometry_setup.f_ebsfiles(g)) CHECK_EBSFILE(v);
    v.xsec_table.builtin_reaction_kind(g) = 0;
    for (int i = 1; i <= v.sizing.nels; ++i) {
        for (int k = 1; k <= 3; ++k) v.xsec_table.nonrut_form(i, g, k) = true;
        v.xsec_table.angle_converted(i, g) = false;
        if (has_file(v.xsec_table.nonrut_file(i, g, 1)))
            load_file(v, i);
        else
            load_without_file(v, i);
    }
    report_resonances(v);
}

namespace {

// The folder of the EBS lists and of the files they name: "sigmacalc" in the installation
// folder, or the current folder when none is set.
std::string ebs_folder(const Vlkcom& v) {
    std::string folder = fmt::trim(v.installation.install_path);
    if (folder.empty() || folder.front() == ' ') return "";
    if (folder.back() != '/' && folder.back() != '\\') folder += '/';
    return folder + "sigmacalc/";
}

float list_number(const TextFile& list, const std::string& word) {
    float value = 0;
    if (number_text::parse_real(word, 0, value) != number_text::Status::ok)
        list.fail("\"" + word + "\" is not a number");
    return value;
}

// A line of the list that names a table for the spectrum's beam: its line number, element
// (lower case), file and the beam energies it serves.
struct EbsLine {
    int line = 0;
    std::string element, file;
    float emin = 0.0f, emax = 0.0f;
};

// One line of the list: beam particle, element, file, lowest and highest beam energy. The
// line names the table of each element of the sample that has none yet when it serves the
// beam energy e0. A line for the spectrum's beam is added to `lines`.
void apply_ebs_line(Vlkcom& v, const TextFile& list, const std::string& folder, const std::string& original,
                    float e0, std::vector<EbsLine>& lines) {
    const int g = v.iong;
    const std::string beam = fmt::to_lower(fmt::trim(v.geometry_setup.ion_name(g, 1)));
    const float emin = list_number(list, v.input.words(4));
    const float emax = list_number(list, v.input.words(5));
    if (v.input.words(1) != beam) return;
    // The file name keeps its letter case: file systems may tell the cases apart.
    v.input.input_line = original;
    PARSE(v);
    const std::string file = v.input.words(3);
    v.input.input_line = fmt::to_lower(original);
    PARSE(v);
    lines.push_back({list.line_number(), v.input.words(2), file, emin, emax});
    if (!(emin <= e0 && e0 <= emax)) return;
    for (int i = 1; i <= v.sizing.nels; ++i) {
        std::string& name = v.xsec_table.nonrut_file(i, g, 1);
        if (has_file(name) || fmt::to_lower(fmt::trim(v.sample_element.el_name(i))) != v.input.words(2))
            continue;
        const bool own_folder = file.find_first_of("\\/") != std::string::npos;
        name = fmt::first(own_folder ? file : folder + file, kLineLength);
        v.platform->message(" Cross section of " + v.input.words(1) + " in " + v.input.words(2) +
                            " in file " + fmt::trim(name) + " from file " +
                            fmt::trim(v.xsec_table.ebs_file(g)));
    }
}

// A fit of the beam energy over `reach` keeps, for each element i that had no table before
// the list was read (`listed(i)`), to the energies at which a run takes the same line of
// the list as at line 4's energy: within the chosen line's energies, and outside those of
// every line before it for the element (the first line that serves an energy names the
// table); outside those of every line for the element when none was chosen.
void keep_reach_to_list(Vlkcom& v, const std::vector<bool>& listed, const std::vector<EbsLine>& lines) {
    const int g = v.iong;
    const std::string list = fmt::trim(v.xsec_table.ebs_file(g));
    for (int i = 1; i <= v.sizing.nels; ++i) {
        if (!listed[static_cast<std::size_t>(i)]) continue;
        const std::string element = fmt::to_lower(fmt::trim(v.sample_element.el_name(i)));
        for (const EbsLine& l : lines) {
            if (l.element != element) continue;
            const BeamReach reach = fitted_beam_reach(v, g);
            const bool taken = l.emin <= reach.x && reach.x <= l.emax;
            keep_reach_to_table(v, g, reach, TableSpan{l.emin, l.emax}, taken,
                                "cross-section table " + l.file + " (" + list + ", line " + std::to_string(l.line) + ")");
            if (taken) break;
        }
    }
}

}  // namespace

void CHECK_EBSFILE(Vlkcom& v) {
    const std::string folder = ebs_folder(v);
    std::unique_ptr<TextFile> list =
        TextFile::open(folder + fmt::trim(v.xsec_table.ebs_file(v.iong)));
    if (!list) return;
    // A fit of the beam energy takes the tables that serve line 4's energy, and keeps to
    // where they serve; a run of one energy takes those that serve it.
    const BeamReach reach = fitted_beam_reach(v, v.iong);
    const float e0 = reach.fitted ? reach.x : v.geo_params.exp_par(exp_slot::kBeamEnergy, v.iong);
    std::vector<bool> listed(static_cast<std::size_t>(v.sizing.nels) + 1, false);
    for (int i = 1; i <= v.sizing.nels; ++i)
        listed[static_cast<std::size_t>(i)] = !has_file(v.xsec_table.nonrut_file(i, v.iong, 1));
    std::vector<EbsLine> lines;
    std::string line;
    while (list->read_line(line)) {
        line = fmt::first(line, kLineLength);
        v.input.input_line = fmt::to_lower(line);
        PARSE(v);
        if (v.input.nwords < 5) continue;
        apply_ebs_line(v, *list, folder, line, e0, lines);
    }
    if (reach.fitted) keep_reach_to_list(v, listed, lines);
}

}  // namespace vlk
