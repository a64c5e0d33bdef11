/*
 * Gives the sections of the IDF document their shared pieces. One group picks the spectra that
 * belong together and reads numeric rows back from text files; another turns the technique, spread
 * and straggling settings into the words the document uses; the last writes small groups of tags
 * that recur. The functions keep no state: they read the shared data and write only through the
 * IdfOut they are given.
 */
#include <fstream>
#include <memory>

#include "output/idf/idf_sections.h"
#include "platform/ascii.h"
#include "toolbox/format.h"
#include "toolbox/free_form.h"

namespace vlk::idf {

std::vector<int> contributing_spectra(const Vlkcom& v, int spectrum) {
    std::vector<int> js;
    const int ngeom = v.sizing.ngeom(v.isample);
    // The search starts at the spectrum itself, which is taken whatever its link says, and goes
    // upwards only. With four spectra of which the third links to 1, a call for 1 gives {1, 3}. A
    // number above ngeom gives an empty list.
    for (int j = spectrum; j <= ngeom; ++j) {
        if (j == spectrum || v.batch_entry.link1(v.isample, j) == spectrum) js.push_back(j);
    }
    return js;
}

bool parse_row(std::string_view line, int columns, std::vector<float>& row) {
    // The row gets its final size before the targets take the addresses of its elements; resizing
    // it between here and the read would leave them dangling.
    row.assign(static_cast<std::size_t>(columns), 0.0f);
    std::vector<FreeFormReader::Target> targets;
    for (float& x : row) targets.emplace_back(&x);
    auto reader = FreeFormReader::from_text("row", std::string(line));
    return reader->try_read_list(targets);
}

bool read_rows(const std::filesystem::path& path, int columns,
               std::vector<std::vector<float>>& rows, int skip_lines) {
    rows.clear();
    std::error_code ec;
    // Opening a directory as a stream can succeed on some platforms, so it is ruled out first.
    if (std::filesystem::is_directory(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string line;
    for (int i = 0; i < skip_lines; ++i) {
        // A file that ends within its header still counts as read, with no rows; callers that need
        // data must test rows as well as the result.
        if (!std::getline(in, line)) return true;
    }
    std::vector<float> row;
    while (std::getline(in, line)) {
        // The first line that does not parse ends the table. The rows before it are kept and the
        // result is still true.
        if (!parse_row(line, columns, row)) break;
        rows.push_back(row);
    }
    return true;
}

std::string element_name(const Vlkcom& v, int k) {
    const FArray<std::string, 1>& names = v.sample_element.el_name;
    // An index outside the names, such as the 0 that target_index returns for a technique without
    // a target element, gives an empty name.
    if (!names.allocated() || k < names.lbound(1) || k > names.ubound(1)) return {};
    return names(k);
}

namespace {

// The first technique flag of spectrum j that is set, in the order ERDA, RBS, NRA, NDP,
// PIXE, NRP, SIMS; 0 when none is.
int technique_code(const Vlkcom& v, int j) {
    const GeometrySetup& g = v.geometry_setup;
    if (g.is_erda(j)) return 1;
    if (g.is_rbs(j)) return 2;
    if (g.is_nra(j)) return 3;
    if (g.is_ndp(j)) return 4;
    if (g.is_pixe(j)) return 5;
    if (g.is_nrp(j)) return 6;
    if (g.is_sims(j)) return 7;
    return 0;
}

}  // namespace

std::string idf_technique(const Vlkcom& v, int j) {
    // Indexed by technique_code, so the order must follow its codes 0 to 7. Codes 4 (NDP) and 7
    // (SIMS) become "other" here, while vlk_technique keeps their own names.
    static constexpr const char* names[] = {"other", "ERDA", "RBS", "NRA", "other", "PIXE", "NRP", "other"};
    return names[technique_code(v, j)];
}

std::string vlk_technique(const Vlkcom& v, int j) {
    static constexpr const char* names[] = {"none", "ERDA", "RBS", "NRA", "NDP", "PIXE", "NRP", "SIMS"};
    return names[technique_code(v, j)];
}

int target_index(const Vlkcom& v, int j) {
    const GeometrySetup& g = v.geometry_setup;
    if (g.is_erda(j)) return g.recoil_el(j);
    if (g.is_nra(j) || g.is_nrp(j)) return g.nr_el(j);
    if (g.is_sims(j)) return g.sims_el(j);
    return 0;
}

std::string exit_particle(const Vlkcom& v, int j) {
    const GeometrySetup& g = v.geometry_setup;
    if (g.is_erda(j)) return element_name(v, g.recoil_el(j));
    if (g.is_nra(j) || g.is_nrp(j)) return g.reaction_name(j, 5);
    if (g.is_sims(j)) return element_name(v, g.sims_el(j));
    return {};
}

std::string final_target(const Vlkcom& v, int j) {
    // Entry 5 is the exit particle, as in exit_particle. When it equals entry 3 the answer is
    // entry 4, and the other way round; when it equals neither, its own name is returned.
    const FArray<std::string, 2>& r = v.geometry_setup.reaction_name;
    if (r(j, 5) == r(j, 3)) return r(j, 4);
    if (r(j, 5) == r(j, 4)) return r(j, 3);
    return r(j, 5);
}

DepthMode spectrum_spread_mode(const Vlkcom& v, int j) {
    const SpreadSetup& s = v.spread_setup;
    switch (s.stragg_state(j)) {
        case StragglingState::kNone: return DepthMode::kNone;
        case StragglingState::kDetector: return DepthMode::kDetector;
        case StragglingState::kStraggling: return DepthMode::kComputed;
        case StragglingState::kProgram:
            // Either depth program being switched on is enough for kProgram; with both off the
            // state maps to kFile.
            return s.mdepth_on(j) || s.depth_prog_on(j) ? DepthMode::kProgram : DepthMode::kFile;
    }
    return DepthMode::kNone;
}

std::string straggling_text(const Vlkcom& v, int j, DepthMode d) {
    const SpreadSetup& s = v.spread_setup;
    // Relies on the order of the DepthMode enumerators: whatever is declared before kComputed has
    // no straggling to name.
    if (d < DepthMode::kComputed) return "none";
    if (d == DepthMode::kComputed) {
        const StragglingModel m = s.stragg_model(j);
        return m == StragglingModel::kBohr ? "Bohr" : m == StragglingModel::kChuYang ? "Yang" : "other";
    }
    const std::string& kind = s.md_stragg_kind(j);
    // Only the first letter counts, in either case: "bohr" and "B" both give Bohr. An empty kind
    // becomes a blank and ends as "other".
    const char c = kind.empty() ? ' ' : ascii_upper(kind[0]);
    return c == 'B' ? "Bohr" : c == 'C' ? "Yang" : "other";
}

std::string straggling_shape_text(const Vlkcom& v, int j) {
    const StragglingShape shape = v.spread_setup.stragg_shape(j);
    return shape == StragglingShape::kGaussian ? "Gaussian" : shape == StragglingShape::kGamma ? "gamma" : "other";
}

std::string depth_program_name(const Vlkcom& v, int j) {
    return v.spread_setup.mdepth_on(j) ? "WDEPTH" : "MDEPTH";
}

void write_spread_effects(const Vlkcom& v, IdfOut& out, int level, int j, DepthMode d, bool effects) {
    // One flag answers for multiple scattering, Doppler, beam spread and both geometric effects.
    // Straggling follows the mode d instead, and the Tschalar effect has its own switch, which
    // counts only from kStraggling upwards in the order of the states.
    const std::string flag = effects ? "true" : "false";
    out.text(level, "energylossstraggling", straggling_text(v, j, d));
    out.text(level, "multiplescattering", flag);
    out.text(level, "Dopplereffect", flag);
    out.text(level, "beamangularspread", flag);
    out.open(level, "geometricspread");
    out.text(level + 1, "beamsize", flag);
    out.text(level + 1, "detectoraperture", flag);
    out.close(level, "geometricspread");
    const bool tschalar =
        v.spread_setup.tschalar_on(j) && v.spread_setup.stragg_state(j) >= StragglingState::kStraggling;
    out.text(level, "Tschalareffect", tschalar ? "true" : "false");
}

void write_stopping_code(const Vlkcom& v, IdfOut& out, int level, StoppingModel model) {
    out.open(level, "computercode");
    out.text(level + 1, "name", stopping_model_name(v, model));
    out.text(level + 1, "version", stopping_model_version(v, model));
    out.close(level, "computercode");
}

void write_linked_numbers(const Vlkcom&, int spectrum, IdfOut& out, int level, int j) {
    out.integer(level, "vlk:spectrumnumber", spectrum);
    out.integer(level, "vlk:linkedfromspectrumnumber", j);
}

// The prefix goes on the inner tags only, so the outer tag must already carry its own: "vlk:xaxis"
// with "vlk:" holds vlk:axisname and vlk:axisunit.
void write_axis(IdfOut& out, int level, std::string_view tag, std::string_view prefix,
                std::string_view name, std::string_view unit) {
    out.open(level, tag);
    out.text(level + 1, std::string(prefix) + "axisname", name);
    out.text(level + 1, std::string(prefix) + "axisunit", unit);
    out.close(level, tag);
}

void write_real_array(IdfOut& out, int level, std::string_view tag, const std::vector<float>& values) {
    out.open(level, tag);
    out.reals(values);
    out.close(level, tag);
}

}  // namespace vlk::idf
