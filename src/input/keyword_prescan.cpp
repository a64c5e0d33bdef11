// The sizing pre-scans of the geometry files: the header is passed over, the keyword
// section is walked with the keyword table of the full reader.
#include <memory>
#include <vector>

#include "toolbox/format.h"
#include "toolbox/words.h"
#include "input/channel_counts.h"
#include "input/keyword_context.h"
#include "input/missing_files.h"
#include "elements/element_names.h"
#include "platform/run_stop.h"

namespace vlk {

namespace {

using keywords::Context;
using keywords::Pass;

// pass_header consumes this many lines, so on success the file stands at the keyword section.
// walk_section starts reading from wherever the file is, so a wrong count here would hand header
// lines to the keyword table.
constexpr int kHeaderLines = 9;
constexpr int kParticleLine = 3;

// `width` only goes into the message for a file that does not open. That case ends the run, so the
// callers use the returned pointer without testing it.
std::unique_ptr<TextFile> open_geometry(const Vlkcom& v, int g, int width) {
    const std::string& name = v.batch_entry.geo_file(v.isample, g);
    auto file = TextFile::open(name);
    if (!file) fatal(geometry_file_problem(v, g, width));
    return file;
}

// Reads the header and keeps the words of the particle line; false at an early end.
bool pass_header(Vlkcom& v, TextFile& file, std::vector<std::string>& particles) {
    for (int n = 1; n <= kHeaderLines; ++n) {
        if (!file.read_line(v, n > 1)) return false;
        if (n != kParticleLine) continue;
        PARSE(v);
        // A return of true therefore guarantees exactly two or six words in `particles`, and
        // callers may index the first two without a check.
        if (v.input.nwords != 2 && v.input.nwords != 6) file.fail("Something wrong with ion in/out line in the geometry file");
        particles.clear();
        // The words are copied because six more header lines are read through the same shared
        // input before a caller looks at them.
        for (int k = 1; k <= v.input.nwords; ++k) particles.push_back(v.input.words(k));
    }
    return true;
}

// The detected particle of a two-word particle line is x-rays.
bool detects_x_rays(const std::vector<std::string>& particles) {
    // Only a lone "x" or "X" as the second of two words counts: "4He x" is x-rays, while a
    // six-word line never is.
    return particles.size() == 2 && (particles[1] == "x" || particles[1] == "X");
}

// Whatever the handlers stored before the abandoned line is kept, and the caller goes on with the
// next geometry.
void walk(Context& c) {
    try {
        keywords::walk_section(c);
    } catch (const keywords::AbandonGeometry&) {
        // The full reader stops the run on this line; nothing after it is read.
    }
}

// The defaults that the second pre-scan sets for spectrum g.
void sizing_defaults(Vlkcom& v, int g) {
    // These must be set before the walk of spectrum g, whose handlers may then change them.
    SpreadSetup& s = v.spread_setup;
    s.stragg_shape(g) = StragglingShape::kGaussian;
    s.as_on(g) = s.as_stop_on(g) = s.as_kinem_on(g) = false;
    s.factor_x_as(g) = s.factor_s_as(g) = 1.0f;
    s.flag_lowe(g) = false;
    s.depth_corr_on(g) = s.depth_prog_on(g) = s.mdepth_on(g) = false;
    GeometrySetup& gs = v.geometry_setup;
    gs.res_conv_none(g) = gs.res_conv_all(g) = false;
    gs.auto_sublayers(g) = gs.autol_off_nrp(g) = gs.autol_off(g) = false;
    gs.is_erda(g) = gs.is_rbs(g) = gs.is_nra(g) = gs.is_ndp(g) = false;
    gs.is_sims(g) = gs.is_nrp(g) = gs.is_pixe(g) = false;
    for (int i = 1; i <= v.sizing.nels; ++i) {
        v.xsec_table.nores_flag(i, g) = false;
        v.xsec_table.res_request(i, g) = false;
        v.ds_tables.calc_ds(g, i) = 1;
    }
    v.pileup_setup.lld_fixed(g) = v.pileup_setup.lld_set(g) = false;
    DsSetup& ds = v.ds_setup;
    ds.ds_on(g) = false;
    ds.screen_code(g) = Screening::kAndersen;
    ds.ds_ms_thin(g) = ds.ds_path_cutoff(g) = ds.ds_particle_loss(g) = ds.ds_scaled(g) = false;
    ds.ds_read_file(g) = false;
    ds.ds_co(g) = 1.5f;
    ds.ds_corr(g) = 1.0f;
    DetectorSetup& d = v.detector_setup;
    for (int j = 1; j <= v.run_constants.maxfoillay; ++j) d.nelsfoil(g, j) = 0;
    d.foil_on(g) = d.nil_on(g) = d.dead_on(g) = d.active_on(g) = false;
    d.factornil(g) = 1.0f;
    v.pileup_setup.pilupfct(g) = 0.0f;
    // This switch has no spectrum index, so each call clears it for the whole run.
    v.stopping_fit.fitsc_mode = false;
}

}  // namespace

bool IREADGEO_ALLOC(Vlkcom& v, TextFile& file, std::string& code) {
    std::vector<std::string> particles;
    // Set before the header is read, so an early end still leaves the caller a defined code.
    code = "NON";
    if (!pass_header(v, file, particles)) return false;
    if (detects_x_rays(particles)) code = "PIX";
    return true;
}

bool IREADGEO_ALLOC_TRUE(Vlkcom& v, TextFile& file, int g) {
    std::vector<std::string> particles;
    if (!pass_header(v, file, particles)) return false;
    GeometrySetup& gs = v.geometry_setup;
    // These two flags take precedence over the particle line. sizing_defaults clears both, so in
    // READMS_ALLOC_2 they can only be set here if GET_NCH_ORIGINAL_IONG has set them in between.
    if (gs.is_sims(g) || gs.is_nrp(g)) return true;
    if (particles.size() == 6) {
        gs.is_nra(g) = false;
        return true;
    }
    if (detects_x_rays(particles)) {
        gs.is_pixe(g) = true;
    } else if (standard_particle_name(particles[0]) == standard_particle_name(particles[1])) {
        gs.is_rbs(g) = true;
    } else {
        gs.is_erda(g) = true;
    }
    gs.is_nra(g) = false;
    return true;
}

void READMS_ALLOC_1(Vlkcom& v) {
    const int ngeom = v.sizing.ngeom(v.isample);
    // Allocated before the first walk, since this pass runs the handlers of the "molfit" and
    // "molstop" lines.
    v.geometry_setup.nmols_stop.allocate("nmols_stop", ngeom);
    for (int g = 1; g <= ngeom; ++g) {
        auto file = open_geometry(v, g, 20);
        std::string code;
        // A header that ends early leaves no keyword section to walk, so the geometry is skipped
        // and the others still count.
        if (!IREADGEO_ALLOC(v, *file, code)) continue;
        Context c(v, *file, Pass::sizing1, g);
        // Must precede the walk, because a foil line gives layers in a PIXE spectrum.
        c.pixe = code == "PIX";
        walk(c);
    }
}

void READMS_ALLOC_2(Vlkcom& v) {
    const int ngeom = v.sizing.ngeom(v.isample);
    for (int g = 1; g <= ngeom; ++g) {
        // Cleared for every geometry up front, so entries from an earlier call do not survive in a
        // geometry that is skipped below or names no cross-section file.
        for (int el = 1; el <= v.sizing.nels; ++el) {
            v.xsec_table.nonrut_on(el, g) = false;
            v.xsec_table.nonrut_file(el, g, 1).clear();
            v.xsec_table.nonrut_file(el, g, 2).clear();
            v.xsec_table.nonrut_line(el, g) = 0;
        }
    }
    for (int g = 1; g <= ngeom; ++g) {
        sizing_defaults(v, g);
        // Keep this between the defaults and the header read: the defaults would overwrite flags
        // set earlier, and the header read tests them.
        GET_NCH_ORIGINAL_IONG(v, g);
        auto file = open_geometry(v, g, 12);
        if (!IREADGEO_ALLOC_TRUE(v, *file, g)) continue;
        Context c(v, *file, Pass::sizing2, g);
        c.pixe = v.geometry_setup.is_pixe(g);
        walk(c);
    }
}

}  // namespace vlk
