#include "control/sample_sizing.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "toolbox/format.h"
#include "input/mcmc_settings.h"
#include "datamodel/alloc_blocks.h"
#include "datamodel/file_names.h"
#include "input/structure_init.h"
#include "input/structure_prescan.h"
#include "input/channel_counts.h"
#include "input/geometry_keywords.h"
#include "input/header_lines.h"
#include "input/missing_files.h"
#include "input/nrp_energies.h"
#include "input/r33_file.h"
#include "input/text_file.h"
#include "input/two_column_file.h"
#include "input/value_limits.h"
#include "input/xsec_files.h"
#include "toolbox/free_form.h"
#include "elements/element_table.h"
#include "elements/installation.h"
#include "platform/run_stop.h"
#include "control/spectrum_selection.h"

namespace vlk {

namespace {

constexpr float kNoRise = 1e25f;
constexpr int kAutoSublayerFactor = 5;

// Element el of spectrum iong names a cross-section file.
bool has_xsec_file(const Vlkcom& v, int el) {
    const std::string& name = v.xsec_table.nonrut_file(el, v.iong, 1);
    return !name.empty() && name.front() != ' ';
}

// The table of element el in spectrum iong: an R33 file or a two-column file.
void read_xsec_table(Vlkcom& v, int el) {
    if (CHECK_R33_ALLOC(v, el)) {
        READ_SIGMA_R33_ALLOC(v, el);
    } else {
        READ_SIGMA_ASCII_ALLOC(v, el);
    }
}

// Grid points that the finest energy step of the table of element el in spectrum iong asks
// for: the energy at which its last rise ends over its smallest rise; 0 without a rise.
int points_for_finest_step(const Vlkcom& v, int el) {
    const int g = v.iong;
    const int n = v.xsec_table.nxnr(el, g);
    if (n < 3) return 0;
    const FArray<float, 3>& x = v.xsec_table.xnr;
    float smallest = kNoRise;
    float last_end = 0.0f;
    for (int j = 2; j <= n; ++j) {
        if (!(x(j, el, g) > x(j - 1, el, g))) continue;
        smallest = std::min(smallest, x(j, el, g) - x(j - 1, el, g));
        last_end = x(j, el, g);
    }
    if (smallest == kNoRise || !(last_end > 0.0f)) return 0;
    // A step so small that the quotient passes the integer range asks for more than any limit.
    const double q = std::trunc(static_cast<double>(last_end / smallest));
    return q >= std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                : static_cast<int>(q);
}

// icross only sizes the equal-step energy grid that tells a lookup where to start its search
// of a table (at the grid point at or below the energy, then upward): a grid coarser than a
// table's finest step makes the searches longer, and every point of the table is still used.
// The line after the limit's message says so, naming the table that asked for more.
void clamp_icross(Vlkcom& v, int el = 0) {
    Sizing& s = v.sizing;
    if (s.icross <= s.icross_limit) return;
    v.platform->console_write(fmt::Line()
                                  .text(" icross was ")
                                  .i(s.icross, 10)
                                  .text(" was corrected to max ")
                                  .i(s.icross_limit, 6)
                                  .str());
    if (el >= 1)
        v.platform->console_write(" The cross-section table " + fmt::adjustl_trim(v.xsec_table.nonrut_file(el, v.iong, 1)) +
                              " is used whole, every point of it: the limit only coarsens the energy grid that "
                              "starts the searches of its lookups");
    s.icross = s.icross_limit;
}

// Spectrum iong with automatic sublayers: its tables decide icross and inlays.
void size_grids_from_tables(Vlkcom& v) {
    Sizing& s = v.sizing;
    s.icross = kAutoSublayerFactor * s.icross_default;
    int total = 0;
    for (int el = 1; el <= s.nels; ++el) {
        if (!has_xsec_file(v, el)) continue;
        read_xsec_table(v, el);
        total += v.xsec_table.nxnr(el, v.iong);
        s.icross = std::max(s.icross, points_for_finest_step(v, el));
        clamp_icross(v, el);
    }
    // A resonance-profiling spectrum needs twice the slabs of its own tables; the doubling
    // is of this spectrum's need, so several such spectra do not double the grid again.
    const int need = s.inlays_default + 2 * total;
    s.inlays = std::max(s.inlays, v.geometry_setup.is_nrp(v.iong) ? 2 * need : need);
}

// Resonance averaging is active for every element that asks for it, except in a depth
// profile; it brings automatic sublayers with it unless they are switched off.
void set_resonance_switches(Vlkcom& v) {
    const int g = v.iong;
    GeometrySetup& gs = v.geometry_setup;
    XsecTable& t = v.xsec_table;
    for (int el = 1; el <= v.sizing.nels; ++el) t.res_active(el, g) = false;
    for (int el = 1; el <= v.sizing.nels; ++el) {
        if (!t.res_request(el, g) || gs.is_sims(g)) continue;
        t.res_active(el, g) = true;
        if (!gs.autol_off(g)) gs.auto_sublayers(g) = true;
    }
}

void size_grids_of_geometry(Vlkcom& v) {
    const int g = v.iong;
    const std::string& name = v.batch_entry.geo_file(v.isample, g);
    {
        std::unique_ptr<TextFile> file = TextFile::open(name);
        if (!file) fatal(geometry_file_problem(v, g, 20));
        IREADGEO_ALLOC_TRUE(v, *file, g);
    }
    if (v.geometry_setup.is_pixe(g)) return;
    set_resonance_switches(v);
    if (v.geometry_setup.auto_sublayers(g)) size_grids_from_tables(v);
}

// f(el) for every element with a cross-section file in every spectrum that is not a
// reaction spectrum, with iong set to that spectrum (and restored afterwards).
template <class F>
void for_each_table_file(Vlkcom& v, F&& f) {
    const int iong = v.iong;
    const int ngeom = v.sizing.ngeom(v.isample);
    for (int g = 1; g <= ngeom; ++g) {
        if (v.geometry_setup.is_nra(g)) continue;
        select_spectrum(v, g);  // the file readers take the spectrum from the state
        for (int el = 1; el <= v.sizing.nels; ++el)
            if (has_xsec_file(v, el)) f(el);
    }
    select_spectrum(v, iong);
}

// The beam energy and its amplitude as line 4 of the geometry file of spectrum g gives them
// to the header reader (beam_line_numbers); 0 and 0 when the file or the line does not (the
// header reader names the fault). A reaction line whose beam is "nn" (thermal neutrons)
// holds no beam energy that a fit moves.
BeamLineNumbers line4_of_geometry(const Vlkcom& v, int g) {
    const std::string& name = v.batch_entry.geo_file(v.isample, g);
    std::unique_ptr<TextFile> file = TextFile::open(name);
    if (!file) return {};
    std::string line;
    for (int n = 1; n <= 4;) {
        if (!file->read_line(line)) return {};
        if (n > 1 && !line.empty() && line.front() == '\\') continue;
        if (n == 3) {
            std::istringstream words(line);
            std::vector<std::string> all;
            for (std::string w; words >> w;) all.push_back(w);
            if (all.size() == 6 && (all[1] == "nn" || all[1] == "Nn" || all[1] == "NN")) return {};
        }
        if (n == 4) return beam_line_numbers(name, line);
        ++n;
    }
    return {};
}

// The most points of a stopping-power grid and of a foil grid that the span of a fitted beam
// energy's reach brings: the step of a run at 2 MeV over a reach to 100 MeV. Every table of a
// material that the synthesis sums from the stopping grids has as many points, in each of
// the annealing's threads, and is filled at every evaluation: a finer grid over a wider
// reach would make each evaluation slower and take hundreds of MB. The cross-section grid
// grows up to ten times its own points: it starts the searches of the tables, whose every
// point is used (the synthesis integrates them point by point), and holds the screening
// factors, which change slowly with the energy; each thread holds 50 values a point of it.
constexpr int kMaxReachGridPoints = 100000;
constexpr int kMaxReachCrossFactor = 10;

}  // namespace

double beam_reach_grid_factor(const Vlkcom& v) {
    const RunOptions& ro = v.run_options;
    // A run that fits nothing, and a REPEAT session, keep their tables (keep_beam_energy_reach).
    if (ro.option_number == 0 || ro.talk_char == 'r') return 1.0;
    double factor = 1.0;
    const GeometrySetup& gs = v.geometry_setup;
    for (int g = 1; g <= v.sizing.ngeom(v.isample); ++g) {
        // PIXE's yields come from its own tables, whose step is fixed.
        if (gs.is_sims(g) || gs.is_pixe(g)) continue;
        const BeamLineNumbers line4 = line4_of_geometry(v, g);
        // A scan's grids span its highest beam energy raised by the offset's amplitude; the
        // other techniques' span the beam energy raised by twice its amplitude (set_energy_grids).
        const bool scan = gs.is_nrp(g);
        const float e0 = scan ? highest_scan_energy(v, g) : line4.energy;
        const float amplitude = line4.amplitude;
        if (!(e0 > 0.0f && e0 <= kMaxBeamEnergy && amplitude > 0.0f)) continue;
        // Within what line 4 accepts; a run at the beam energy alone spans the beam energy.
        factor = std::max(factor, static_cast<double>(beam_energy_top(e0, (scan ? 1.0f : 2.0f) * amplitude)) / e0);
    }
    return factor;
}

namespace {

// The grids of a fit whose beam energy's reach spans `factor` times the beam energy take
// that many times the points, so that their energy step stays that of a run at the beam
// energy (up to the limits above, which the set-up's note on coarse grids then names).
void size_grids_for_beam_reach(Vlkcom& v) {
    const double factor = beam_reach_grid_factor(v);
    if (!(factor > 1.0)) return;
    Sizing& s = v.sizing;
    auto grown = [&](int n, int most) {
        return std::max(n, static_cast<int>(std::min<double>(std::ceil(n * factor), std::max(n, most))));
    };
    s.innstop = grown(s.innstop, kMaxReachGridPoints);
    s.icross = grown(s.icross, std::min(kMaxReachCrossFactor * s.icross, s.icross_limit));
    RunConstants& rc = v.run_constants;
    const int foil = grown(kFoilGridPoints, kMaxReachGridPoints);
    if (foil == rc.nfoil_energies) return;
    // The foil tables, made before their size was known, are still empty.
    rc.nfoil_energies = foil;
    const int ngeom = v.sizing.ngeom(v.isample);
    DetectorSetup& d = v.detector_setup;
    d.deltfoil.allocate("deltfoil", Bounds{0, foil}, ngeom);
    d.tschalar_foil.allocate("tschalar_foil", Bounds{0, foil}, ngeom);
    d.stragg2_foil.allocate("stragg2_foil", Bounds{0, foil}, ngeom);
}

void report_grid_sizes(Vlkcom& v) {
    const Sizing& s = v.sizing;
    if (s.icross != s.icross_default)
        v.platform->console_write(fmt::list("Cross section values: ", s.icross));
    if (s.inlays != s.inlays_default)
        v.platform->console_write(fmt::list("Internal layers: ", s.inlays));
}

}  // namespace

void INONRUT_ALLOC(Vlkcom& v) {
    for_each_table_file(v, [&](int el) {
        complete_xsec_name(v, el);
        read_xsec_table(v, el);
    });
}

void size_internal_grids(Vlkcom& v) {
    const int iong = v.iong;
    const int ngeom = v.sizing.ngeom(v.isample);
    for (int g = 1; g <= ngeom; ++g) {
        select_spectrum(v, g);  // the sizing routines take the spectrum from the state
        size_grids_of_geometry(v);
    }
    select_spectrum(v, iong);
}

void size_grid_for_tables(Vlkcom& v) {
    for_each_table_file(v, [&](int el) {
        v.sizing.icross = std::max(v.sizing.icross, v.xsec_table.nxnr(el, v.iong));
    });
    clamp_icross(v);
}

std::vector<std::string> sizing_summary(const Vlkcom& v) {
    const Sizing& s = v.sizing;
    return {"", ":", ":",
            fmt::Line()
                .text(" Allocated variables based on ")
                .text(" nspec=")
                .i_or_wider(s.nspec, 3)
                .text(" ngeom=")
                .i_or_wider(s.ngeom(v.isample), 3)
                .text(" nmols=")
                .i_or_wider(s.nmols, 2)
                .text(" nels=")
                .i_or_wider(s.nels, 2)
                .str(),
            fmt::Line()
                .text(" nelstot_final=")
                .i_or_wider(s.nelstot_final, 2)
                .text(" inlays=")
                .i_or_wider(s.inlays, 4)
                .text(" icross=")
                .i_or_wider(s.icross, 5)
                .text(" innstop=")
                .i_or_wider(s.innstop, 4)
                .text(" nchcompr_max=")
                .i_or_wider(s.nchcompr_max, 5)
                .str()};
}

void ALLOC_VARS(Vlkcom& v) {
    Sizing& s = v.sizing;
    // The foil grids of a sample start at their own size; a fit's beam-energy reach may grow them.
    v.run_constants.nfoil_energies = kFoilGridPoints;
    ENVVAR(v);
    MAKEMOLS_ALLOC(v);
    s.nelstot_final = s.nels;
    READMS_ALLOC_1(v);
    ALLOC_VARS_1(v);
    BUFFERS(v);
    s.inlays = s.inlays_default;
    s.icross = s.icross_default;
    s.innstop = s.innstop_default;
    READMS_ALLOC_2(v);
    GET_NCH_ORIGINAL(v);
    select_spectrum(v, v.sizing.ngeom(v.isample) + 1);  // past the last spectrum, as the reading loop ends
    INONRUT_ALLOC(v);
    size_internal_grids(v);
    size_grid_for_tables(v);
    size_grids_for_beam_reach(v);
    report_grid_sizes(v);
    CHECK_FLAGNEWB(v);
    ALLOC_VARS_2(v);
    GET_E0_NRP(v);
    select_spectrum(v, v.sizing.ngeom(v.isample) + 1);  // past the last spectrum, as the reading loop ends
    for (const std::string& line : sizing_summary(v)) v.platform->console_write(line);
}

std::string size_and_name_sample(Vlkcom& v) {
    ALLOC_VARS(v);
    INITSTRUCTURE(v);
    return NAMES(v);
}

}  // namespace vlk
