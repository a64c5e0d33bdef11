// Energy-spread settings: "strag", "f_as", "k_as", "x_as", "s_as", "tschalar", "low_e",
// "bohr", "chu", "wdep", "mdep", "dept", "dperror".
#include <algorithm>
#include <cmath>

#include "toolbox/constants.h"
#include "toolbox/format.h"
#include "toolbox/free_form.h"
#include "toolbox/numerics.h"
#include "input/depth_settings.h"
#include "input/depth_table_completion.h"
#include "input/keyword_context.h"
#include "platform/paths.h"

namespace vlk::keywords {

namespace {

// Reads the geometry-file lines that settle how the energy spread of spectrum c.g is worked out.
// The kw_ functions take one keyword line from the Context and write their choices into
// SpreadSetup and DepthTables. Straggling models, depth programs and depth files share
// stragg_state and the per-element depth_mode, so the order of the lines matters: a later line may
// keep or replace what an earlier one chose. A depth file passes through reading, smoothing,
// optional scaling and completion, in that order.
constexpr int kMaxDepthPoints = 500;
// The largest scale factor of an energy spread: a thousand times the model's spread is
// far beyond any correction a measurement asks for.
constexpr float kMaxFactor = 1000.0f;

int nels(const Context& c) { return c.v.sizing.nels; }

// Does not return, and kw_dept counts on that: it goes on to index the tables with the element
// number, which is 0 for an element it did not find.
[[noreturn]] void not_in_structure(Context& c, const std::string& word) {
    c.stop(" Element " + fmt::pad(word, 5) + " given in input file " + c.name(20) + " is not in the structure file",
           "Please correct this");
}

// Words 3.. of a "wdep"/"mdep" line: sample elements that use the program, then the
// multiplier and the constant of the spread values.
void depth_program_words(Context& c) {
    DepthTables& t = c.v.depth_tables;
    const int g = c.g;
    const std::string wrong = " Something wrong with mult_cte or cte in MDEPTH in geometry file " + c.name(40);
    // State counts the numbers taken so far: 0 awaits the multiplier, 1 the constant, 2 has both.
    // Element words leave it unchanged. In "wdep out.txt Si 1.2 0.5", Si is switched to the
    // program, 1.2 goes to f_depth and 0.5 to cte_depth.
    int state = 0;
    for (int k = 3; k <= c.nw(); ++k) {
        const int i = c.sample_element(c.w(k));
        if (i > 0) {
            t.depth_mode(g, i) = DepthMode::kProgram;
            continue;
        }
        // Once both numbers are in, a further word can only be an element, so one that is not in
        // the sample ends the run under its own name.
        if (state == 2) not_in_structure(c, c.w(k));
        FArray<float, 2>& target = state == 0 ? t.f_depth : t.cte_depth;
        if (!c.number(k, target(g, 1))) c.stop(wrong);
        // The number is read into element 1 and copied to the rest, so one multiplier or constant
        // holds for all elements, named or not.
        for (int e = 2; e <= nels(c); ++e) target(g, e) = target(g, 1);
        // A number directly after the file name means no element was named before it, so the
        // program applies to all of them.
        if (state == 0 && k == 3) {
            for (int e = 1; e <= nels(c); ++e) t.depth_mode(g, e) = DepthMode::kProgram;
        }
        ++state;
    }
}

// Replaces a value equal to a neighbour by the straight line between the neighbours.
void smooth_repeats(FArray<float, 4>& a, int g, int i, int entry, int n) {
    // Works in place, so each point sees its already smoothed left neighbour: 10, 20, 20, 40
    // becomes 10, 15, 20, 40. The first and last points are never changed, and fewer than three
    // points are left alone.
    for (int pass = 0; pass < 2; ++pass) {
        for (int k = 2; k <= n - 1; ++k) {
            const float here = a(g, i, entry, k);
            if (here != a(g, i, entry, k - 1) && here != a(g, i, entry, k + 1)) continue;
            a(g, i, entry, k) = INTERP2PTS(static_cast<float>(k - 1), a(g, i, entry, k - 1),
                                           static_cast<float>(k + 1), a(g, i, entry, k + 1), static_cast<float>(k));
        }
    }
}

// The result file of a DEPTH-type program: 6 header lines, then lines of five numbers of
// which the third is the depth, the fourth the energy and the fifth the spread (FWHM).
void read_depth_file(Context& c, int i, const std::string& file_name) {
    DepthTables& t = c.v.depth_tables;
    const int g = c.g;
    const std::string missing = " DEPTH file " + fmt::pad(file_name, 20) + " given in input file " + c.name(20) +
                                " does not exist";
    auto in = FreeFormReader::open(resolve_input_file(file_name));
    if (!in) c.stop(missing, "Please correct this");
    std::string line;
    for (int k = 0; k < 6; ++k) {
        // A file that ends within its header is reported with the same message as one that does
        // not open.
        if (!in->read_line(line)) c.stop(missing, "Please correct this");
    }
    // The table's own size can be below kMaxDepthPoints, so the smaller of the two bounds the
    // point index; rows beyond it are not read.
    const int limit = static_cast<int>(std::min<std::int64_t>(kMaxDepthPoints, t.depth.ubound(4)));
    int n = 0;
    float skip1 = 0, skip2 = 0, d3 = 0, d1 = 0, fwhm = 0;
    while (n < limit && in->try_read(skip1, skip2, d3, d1, fwhm)) {
        ++n;
        t.depth(g, i, 3, n) = std::fabs(d3);
        t.depth(g, i, 1, n) = d1;
        // Stored as a variance, the square of sigma: a FWHM of 23.55 is a sigma of about 10 and
        // gives about 100.
        t.de_depth(g, i, 2, n) = (fwhm / kFwhmPerSigma) * (fwhm / kFwhmPerSigma);
    }
    t.depth_npts(g, i) = n;
    // Only depth and variance are smoothed; repeated energies in entry 1 stay as read.
    smooth_repeats(t.depth, g, i, 3, n);
    smooth_repeats(t.de_depth, g, i, 2, n);
}

// Completes the table of element i just read for the spectrum being read.
void make_more_depth(Context& c, int i) {
    MAKEMOREDEPTH(c.v, c.g, i);
}

// Depth scale of the result file: d1 + c + f (d - d1), at least 0.001.
void scale_depths(Context& c, int i, float f, float cte) {
    DepthTables& t = c.v.depth_tables;
    const int g = c.g;
    const float d1 = t.depth(g, i, 3, 1);
    for (int n = 2; n <= t.depth_npts(g, i); ++n) {
        // The first depth is the fixed point of the stretch, and the constant shifts the whole
        // scale. With f = 2 and cte = 5, depths 10, 20, 30 become 15, 35, 55. The floor keeps a
        // negative constant from giving a depth of 0 or less.
        t.depth(g, i, 3, n) = std::max(0.001f, cte + d1 + f * (t.depth(g, i, 3, n) - d1));
    }
    t.depth(g, i, 3, 1) = std::max(0.001f, cte + d1);
}

}  // namespace

void kw_strag(Context& c) {
    if (c.lw_starts(2, "gauss")) {
        c.v.spread_setup.stragg_shape(c.g) = StragglingShape::kGaussian;
    } else if (c.lw_starts(2, "gamma")) {
        c.v.spread_setup.stragg_shape(c.g) = StragglingShape::kGamma;
    } else {
        c.not_used("\"" + c.w(2) + "\" is neither \"gauss\" nor \"gamma\"; the straggling stays as it was");
    }
}

void kw_angular_spread(Context& c) {
    SpreadSetup& s = c.v.spread_setup;
    const int g = c.g;
    const std::string_view k = c.keyword->name;
    const bool factor = c.nw() == 2;
    const auto read_factor = [&](float& out) {
        c.input_number(2, out);
        c.check_range(out, 0.0f, kMaxFactor, "angular-spread factor");
    };
    if (k == "f_as") {
        // This keyword switches on all three contributions, and its one factor serves both factor
        // fields.
        s.as_on(g) = s.as_stop_on(g) = s.as_kinem_on(g) = true;
        if (factor) {
            read_factor(s.factor_x_as(g));
            s.factor_s_as(g) = s.factor_x_as(g);
        }
    } else if (k == "k_as" || k == "x_as") {
        (k == "k_as" ? s.as_stop_on(g) : s.as_kinem_on(g)) = true;
        // "k_as" and "x_as" share factor_x_as, so when both lines carry a factor the later one
        // holds.
        if (factor) read_factor(s.factor_x_as(g));
    } else {
        s.as_on(g) = true;
        if (factor) read_factor(s.factor_s_as(g));
    }
}

void kw_tschalar(Context& c) {
    if (c.lw_starts(2, "off")) {
        c.v.spread_setup.tschalar_on(c.g) = false;
    } else if (!c.lw_starts(2, "on")) {
        c.not_used("\"" + c.w(2) + "\" is neither \"on\" nor \"off\"; the Tschalar effect stays on");
    }
}

void kw_low_e(Context& c) {
    c.message(" Low energy correction applied in geometry " + c.name(40));
    bool on = true;
    // Roughness wins over the keyword. The flag is written in either case, so a refused line also
    // clears one set earlier.
    if (c.v.sample.roughness_on) {
        c.message(" Roughness or inclusions in geometry " + c.name(40));
        c.message(" not consistent with low_e option. Low_e disabled.  NOT NOT NOT");
        on = false;
    }
    c.v.spread_setup.flag_lowe(c.g) = on;
}

void kw_straggling_model(Context& c) {
    // Without the convolution the line is passed over before its factor is read, so a malformed
    // factor is not reported.
    if (c.v.run_options.fwhm_convolution == 0) return;
    SpreadSetup& s = c.v.spread_setup;
    DepthTables& t = c.v.depth_tables;
    const int g = c.g;
    if (!c.number(2, s.f_strag(g))) {
        c.stop(" Something wrong with the straggling factor in geometry file " + c.name(40));
    }
    // 0 asks for the model's straggling without a factor; a negative factor scales no
    // spread, and beyond kMaxFactor the variance (factor squared) leaves any sample.
    c.check_range(s.f_strag(g), 0.0f, kMaxFactor, "straggling factor");
    if (s.f_strag(g) > 0.0f) {
        s.stragg_model(g) = c.keyword->name == "bohr" ? StragglingModel::kBohr : StragglingModel::kChuYang;
        s.stragg_state(g) = StragglingState::kStraggling;
        for (int i = 1; i <= nels(c); ++i) {
            DepthMode& mode = t.depth_mode(g, i);
            // Elements already tied to a depth file or program keep that source; the model fills
            // in only the others.
            if (mode != DepthMode::kFile && mode != DepthMode::kProgram) mode = DepthMode::kComputed;
        }
    } else {
        s.stragg_model(g) = StragglingModel::kChuYang;
        s.stragg_state(g) = StragglingState::kDetector;
        // A factor of 0 makes no such exception: elements set by an earlier "dept", "wdep" or
        // "mdep" line are switched to kDetector too.
        for (int i = 1; i <= nels(c); ++i) t.depth_mode(g, i) = DepthMode::kDetector;
    }
}

void kw_depth_program(Context& c) {
    if (c.v.run_options.fwhm_convolution == 0) return;
    SpreadSetup& s = c.v.spread_setup;
    const int g = c.g;
    s.depth_corr_on(g) = true;
    s.depth_prog_on(g) = true;
    // Not indexed by spectrum: one such line in any geometry raises it for the whole run.
    s.depth_corr_any = true;
    if (c.keyword->name == "wdep") s.mdepth_on(g) = true;
    // A straggling model chosen earlier stays in force if this line has words after the file name,
    // since those may give the program to some elements only. After a "chu 1" line, "wdep out.txt
    // Si" keeps kStraggling, while "wdep out.txt" changes to kProgram.
    if (!(s.stragg_state(g) == StragglingState::kStraggling && c.nw() != 2))
        s.stragg_state(g) = StragglingState::kProgram;
    c.v.depth_tables.depth_prog_file(g) = c.w(2);
    if (c.nw() == 2) {
        for (int i = 1; i <= nels(c); ++i) c.v.depth_tables.depth_mode(g, i) = DepthMode::kProgram;
    }
    if (c.nw() >= 3) depth_program_words(c);
    READ_MDEPTH(c.v, c.file.where());
}

void kw_dept(Context& c) {
    // The word count is checked before the convolution switch, so a malformed line is refused even
    // when the convolution is off.
    if (c.nw() < 3) {
        c.stop(" Something wrong with DEPTH correction given in input file " + c.name(20) + ": not enough parameters",
               "Please correct this");
    }
    if (c.nw() > 5) c.refuse_word_count();
    if (c.v.run_options.fwhm_convolution == 0) return;
    SpreadSetup& s = c.v.spread_setup;
    DepthTables& t = c.v.depth_tables;
    const int g = c.g;
    s.depth_corr_on(g) = true;
    s.depth_corr_any = true;
    const int i = c.sample_element(c.w(2));
    if (i == 0) not_in_structure(c, c.w(2));
    t.stragg_file(g, i) = c.w(3);
    t.depth_mode(g, i) = DepthMode::kFile;
    // Taking the larger value raises the state to at least kStraggling without lowering a higher
    // one, which ties this line to the order of the enumerators.
    s.stragg_state(g) = std::max(s.stragg_state(g), StragglingState::kStraggling);
    read_depth_file(c, i, c.w(3));
    if (c.nw() >= 4) {
        const std::string wrong = " Something wrong with mult_cte or cte in DEPTH in geometry file " + c.name(40);
        // Without a fifth word the constant is 0 for the scaling, and the stored cte_depth keeps
        // its earlier value.
        float f = 0.0f, cte = 0.0f;
        if (!c.number(4, f)) c.stop(wrong);
        if (c.nw() == 5 && !c.number(5, cte)) c.stop(wrong);
        t.f_depth(g, i) = f;
        if (c.nw() == 5) t.cte_depth(g, i) = cte;
        scale_depths(c, i, f, cte);
    }
    // Comes after the scaling, so the table is completed from the final depths.
    make_more_depth(c, i);
}

void kw_dperror(Context& c) { c.input_number(2, c.v.spread_setup.dperror(c.g)); }

}  // namespace vlk::keywords
