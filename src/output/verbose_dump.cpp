/*
 * Formats one VerboseTable as a diagnostic text file and writes it. The file name is rebuilt from
 * the table's spectrum, element and isotope both for the heading and for the path, so the two
 * agree as long as v is unchanged between the calls. All lines are ready before replace_file is
 * called.
 */
#include "output/verbose_dump.h"

#include "datamodel/file_names.h"
#include "platform/replace_file.h"
#include "toolbox/format.h"

namespace vlk {

namespace {

// The first four names head the fields written one by one in each row; the rest head the physics
// values, then the corrections. A change in either order must be made here too.
constexpr const char* kColumns =
    "layer thickness concentra. int_lay  thickness   amount_isot  e_scatter    e_detected     "
    "sigma      yield         FWHM        d_FWHM       yield/Nt      screen    res_corr    "
    "ms_corr";

}  // namespace

// The sample number comes from v, not from the arguments, so v.isample must still be the sample
// the table belongs to.
std::string verbose_dump_name(const Vlkcom& v, int g, int k, int i) {
    return batch_prefix(v) + "c" + I3_2_A2(v.isample) + I3_2_A2(g) + I3_2_A2(k) + I3_2_A2(i) +
           ".dat";
}

ResultLines verbose_dump_lines(const Vlkcom& v, const VerboseTable& t) {
    const std::string name = verbose_dump_name(v, t.spectrum, t.element, t.isotope);
    ResultLines out;
    WRITE_TIME_NOW(v, out, fmt::pad(name, 16));
    out.push_back(fmt::Line().text("Element: ").pad(t.element_name, 5).text(" isotope mass: ")
                      .e(t.mass, 11, 5).text(" isotope abundance: ").e(t.abundance, 11, 5)
                      .text(" K: ").f(t.kinematic_factor, 7, 5).str());
    out.emplace_back();
    out.emplace_back(kColumns);
    for (const VerboseTable::Row& r : t.rows) {
        fmt::Line row;
        row.i(r.layer, 3).x(1).e(r.layer_thick, 11, 4).x(1).e(r.concentration, 11, 4);
        row.x(1).i(r.point, 4);
        for (const float x : r.physics) row.x(1).e(x, 12, 6);
        for (const float x : r.corrections) row.x(1).e(x, 11, 4);
        row.x(1);
        out.push_back(std::move(row).str());
    }
    return out;
}

void write_verbose_dump(const Vlkcom& v, const VerboseTable& t) {
    const ResultLines lines = verbose_dump_lines(v, t);
    replace_file(verbose_dump_name(v, t.spectrum, t.element, t.isotope), "Could not write the diagnostic file ", lines);
}

}  // namespace vlk
