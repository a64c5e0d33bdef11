/*
 * Writes the IDF document of the current sample as XML. WRITE_IDF opens the output and sends one
 * IdfOut through the root tag, the notes and attributes, the sample and the control section, then
 * closes the root. The sample part lists elements and molecules, the layers with any formula and
 * roughness, the point-by-point profiles read back from their result files, and the spectra.
 * Nesting levels are passed by hand, so each open needs a close with the same level and tag. Units
 * set on the IdfOut serve the values that follow until they are replaced or no_attributes is
 * called.
 */
#include "output/idf/idf_document.h"

#include <vector>

#include "datamodel/file_names.h"
#include "elements/molecule_density.h"
#include "output/idf/idf_sections.h"
#include "output/idf/idf_tags.h"
#include "physics/channels.h"
#include "platform/replace_file.h"
#include "toolbox/format.h"

namespace vlk {

namespace {

// Goes straight to the stream because the tag spans several lines of namespace declarations. It
// leaves the root open; WRITE_IDF closes it at level 0 after the control section.
void write_root(IdfOut& out) {
    std::ostream& u = out.unit();
    u << "<idf \n";
    u << "xmlns:xsi=\"" << kXmlSchemaInstance << "\" \n";
    u << "xmlns=\"" << kIdfNamespace << "\" \n";
    u << "xmlns:idf=\"" << kIdfNamespace << "\" \n";
    u << "xmlns:vlk=\"" << kVlkIdfNamespace << "\" \n";
    u << "xsi:schemaLocation=\"" << kIdfNamespace << " idfv1.xsd " << kVlkIdfNamespace
      << " vlkv1.xsd\">\n";
    out.no_attributes();
}

void write_notes_and_attributes(const Vlkcom& v, IdfOut& out, const std::string& idf_file) {
    const RunConstants& rc = v.run_constants;
    out.open(1, "notes");
    out.text(2, "vlk:batch", v.run_options.batch_file);
    out.close(1, "notes");
    // The clock is read once, so that all six parts of createtime belong to the same moment.
    const LocalTime t = v.platform->now();
    out.open(1, "attributes");
    out.text(2, "idfversion", rc.idf_version);
    out.text(2, "filename", idf_file);
    out.datetime(2, "createtime", t.year, t.month, t.day, t.hour, t.minute, t.second);
    out.text(2, "code", rc.short_name);
    out.text(2, "version", rc.version_text);
    out.text(2, "vlk:version_date", rc.build_date);
    out.text(2, "vlk:rev_date", rc.revision_text);
    out.close(1, "attributes");
}

void write_elements_and_molecules(const Vlkcom& v, IdfOut& out) {
    const int nels = v.sizing.nels;
    const int nmols = v.sizing.nmols;
    out.open(2, "elementsandmolecules");
    out.open(3, "elements");
    out.integer(4, "nelements", nels);
    for (int i = 1; i <= nels; ++i) {
        out.open(4, "element");
        out.text(5, "name", v.sample_element.el_name(i));
        out.close(4, "element");
    }
    out.close(3, "elements");
    // The molecules as the structure file wrote them.
    out.open(3, "molecules");
    out.integer(4, "nmolecules", nmols);
    for (int i = 1; i <= nmols; ++i) {
        out.open(4, "molecule");
        // Layers, formula and inclusions name a molecule through the same function, so their names
        // match this list.
        out.text(5, "name", idf::written_molecule_name(v, i));
        out.units("1e22at/cm3");
        out.real(5, "density", MOLATRHO_FULL(v, i));
        out.no_attributes();
        out.close(4, "molecule");
    }
    out.close(3, "molecules");
    out.close(2, "elementsandmolecules");
}

void write_layer(const Vlkcom& v, IdfOut& out, int j) {
    const Sample& s = v.sample;
    const SampleLayer& sl = v.sample_layer;
    out.open(5, "layer");
    out.units("1e15at/cm2");
    out.real(6, "layerthickness", sl.thick(j));
    // Only roughness code 1 gives a layer a uniformity, taken from the first roughness parameter
    // and marked as a sigma.
    if (s.roughness_on && s.rough_code(1) == 1) {
        out.units("1e15at/cm2", "sigma");
        out.real(6, "uniformity", sl.roughpar(1, j));
        out.count(1);
    }
    out.units("1e22at/cm3");
    out.real(6, "density", DENS(v, j));
    out.no_attributes();
    const std::vector<float> amnt = layer_element_fractions(v, j);
    // Elements are numbered from 1 but the fractions are stored from 0: element 3 is at amnt[2].
    idf::write_layer_elements(
        out, 6, v.sizing.nels, [&](int i) { return v.sample_element.el_name(i); },
        [&](int i) { return amnt[static_cast<std::size_t>(i - 1)]; });
    out.open(6, "layermolecules");
    for (int i = 1; i <= v.sizing.nmols; ++i) {
        // Written as a negated comparison so that a NaN is skipped along with zero and negative
        // concentrations.
        if (!(sl.atconc(i, j) > 0.0f)) continue;
        out.open(7, "layermolecule");
        out.text(8, "name", idf::written_molecule_name(v, i));
        out.units("at%");
        // Stored as a fraction and written in percent: 0.25 becomes 25 at%.
        out.real(8, "concentration", 100.0f * sl.atconc(i, j));
        out.no_attributes();
        out.close(7, "layermolecule");
    }
    out.close(6, "layermolecules");
    if (s.flag_sphere || s.flag_cylinder) {
        out.units("fraction");
        out.real(6, "vlk:inclusionvolumefraction", sl.fvol_sphere(j));
        out.no_attributes();
    }
    out.close(5, "layer");
}

void write_equation_overlays(const Vlkcom& v, IdfOut& out) {
    const Sample& s = v.sample;
    out.open(4, "equationoverlays");
    out.open(5, "vlk:formula");
    // A molecule number outside 1 to nmols writes an empty name instead of indexing past the
    // molecules.
    const bool has_molecule = s.formula_mol >= 1 && s.formula_mol <= v.sizing.nmols;
    out.text(6, "vlk:formulamolecule", has_molecule ? idf::written_molecule_name(v, s.formula_mol) : std::string());
    out.text(6, "vlk:formulafile", s.formula_file);
    out.text(6, "vlk:formulaequation", s.formula_text);
    out.open(6, "vlk:formulaparameters");
    // Rows 1.. of formula_par hold a0, a1, ... in file order; row 0 is the depth t.
    const int nparam = std::min(s.n_formula_vars - 1, kFormulaParams);
    out.units("none");
    for (int p = 1; p <= nparam; ++p) out.real(7, "vlk:formulaparameter", s.formula_par(p, 1));
    out.no_attributes();
    out.close(6, "vlk:formulaparameters");
    out.close(5, "vlk:formula");
    out.close(4, "equationoverlays");
}

void write_inclusions(const Vlkcom& v, IdfOut& out) {
    const Sample& s = v.sample;
    out.open(5, "vlk:inclusions");
    out.text(6, "vlk:inclusiontype", s.flag_sphere ? "sphere" : "cylinder");
    // The material is "void" when the inclusions are flagged so, and also when their molecule
    // number is out of range.
    const bool named = s.incl_mol >= 1 && s.incl_mol <= v.sizing.nmols;
    out.text(6, "vlk:inclusionmaterial",
             s.flag_void_incl || !named ? std::string("void") : idf::written_molecule_name(v, s.incl_mol));
    out.units("nm");
    out.real(6, "vlk:inclusionradius", s.incl_radius);
    // Still in nm, since the units set for the radius hold until the next call of units.
    if (s.flag_cylinder) out.real(6, "vlk:inclusionheight", s.incl_height);
    out.units("none");
    out.real(6, "vlk:inclusionK", s.incl_k);
    out.no_attributes();
    out.close(5, "vlk:inclusions");
}

void write_roughness(const Vlkcom& v, IdfOut& out) {
    const Sample& s = v.sample;
    out.open(4, "roughness");
    if (s.rough_code(1) == 1) {
        // Within code 1, model 4 takes precedence over 6, and 1 is what remains. The three codes
        // are tested independently, so a sample with several of them set gets several
        // vlk:roughnessmodel elements.
        const int model = s.rough_model(4) == 1 ? 4 : s.rough_model(6) == 1 ? 6 : 1;
        out.integer(5, "vlk:roughnessmodel", model);
    }
    if (s.rough_code(2) == 1) out.integer(5, "vlk:roughnessmodel", 2);
    if (s.rough_code(3) == 1) out.integer(5, "vlk:roughnessmodel", s.rough_model(5) == 1 ? 5 : 3);
    if (s.flag_sphere || s.flag_cylinder) write_inclusions(v, out);
    out.close(4, "roughness");
}

// The depth profile of element i from spectrum s, as the final simulation wrote it: 7 header
// lines, then one row a line of depth (1e15 at/cm2), concentration (at%) and depth (nm).
void write_profile_element(const Vlkcom& v, IdfOut& out, int s, int i) {
    const std::string& name = v.geometry_setup.profile_file(s, i);
    // A blank name means that no profile file is known for this spectrum and element, and nothing
    // is written.
    if (fmt::trim(name).empty()) return;
    std::vector<std::vector<float>> rows;
    // The profile comes from disk, so the final tables must have been written before the document.
    // The 7 skipped lines have to agree with the header that profile_lines puts above a
    // three-column profile; an unreadable or empty file leaves the element out.
    if (!idf::read_rows(sample_file_path(v, fmt::adjustl_trim(name)), 3, rows, 7)) return;
    if (rows.empty()) return;
    std::vector<float> depth, conc, depth_nm;
    for (const auto& r : rows) {
        depth.push_back(r[0]);
        conc.push_back(r[1]);
        depth_nm.push_back(r[2]);
    }
    out.open(4, "element");
    out.text(5, "elementname", v.sample_element.el_name(i));
    out.open(5, "pbp");
    idf::write_axis(out, 6, "xaxis", "", "depth", "1e15/cm2");
    idf::write_axis(out, 6, "yaxis", "", "concentration", "at%");
    idf::write_real_array(out, 6, "x", depth);
    idf::write_real_array(out, 6, "y", conc);
    // The second depth axis describes the same points as x, in nm, so vlk:x has as many values as
    // x and y.
    idf::write_axis(out, 6, "vlk:xaxis", "vlk:", "depth", "nm");
    idf::write_real_array(out, 6, "vlk:x", depth_nm);
    out.close(5, "pbp");
    out.integer(5, "vlk:spectrumnumber", s);
    out.close(4, "element");
}

// Point-by-point profiles: those that the final simulation of this run writes, that is for
// the spectra whose technique gives depth profiles (backscattering, recoils, reactions),
// outside transmission geometry, for the elements of the spectrum's technique.
void write_point_by_point(const Vlkcom& v, IdfOut& out) {
    out.open(3, "pointbypointstructure");
    const int ngeom = v.sizing.ngeom(v.isample);
    // Asked for either by the option of the whole run or by that of this sample.
    const bool asked = v.run_options.point_by_point == 1 || v.batch_entry.sample_option(v.isample) > 0;
    const GeometrySetup& gs = v.geometry_setup;
    for (int s = 1; s <= ngeom; ++s) {
        if (!(asked && v.simulation.flag_final && !v.derived_tables.trans_geo(s))) continue;
        if (!(gs.is_rbs(s) || gs.is_erda(s) || gs.is_nra(s))) continue;
        // Starts as an empty range, so that no element is visited if TECHNIQUE_EL leaves the
        // limits alone. The clamps below keep the range within 1 to nels: limits of 0 and nels + 1
        // become 1 and nels.
        int first = 1;
        int last = 0;
        TECHNIQUE_EL(v, s, first, last);
        first = std::max(first, 1);
        last = std::min(last, v.sizing.nels);
        for (int i = first; i <= last; ++i) write_profile_element(v, out, s, i);
    }
    out.close(3, "pointbypointstructure");
}

void write_sample(const Vlkcom& v, IdfOut& out) {
    out.open(1, "sample");
    out.text(2, "description",
             fmt::adjustl_trim(v.batch_entry.structure_file(v.isample)) +
                 " is the structure file that describes the elements present in the sample");
    write_elements_and_molecules(v, out);
    out.open(2, "structure");
    out.open(3, "layeredstructure");
    out.integer(4, "nlayers", v.sample.nlay);
    out.open(4, "layers");
    for (int j = 1; j <= v.sample.nlay; ++j) write_layer(v, out, j);
    out.close(4, "layers");
    if (v.sizing.flag_formula) write_equation_overlays(v, out);
    if (v.sample.roughness_on) write_roughness(v, out);
    out.close(3, "layeredstructure");
    write_point_by_point(v, out);
    out.close(2, "structure");

    out.open(2, "spectra");
    const int ngeom = v.sizing.ngeom(v.isample);
    for (int s = 1; s <= ngeom; ++s) {
        // A spectrum linked to another gets no section of its own; contributing_spectra finds it
        // under the lower-numbered spectrum it links to.
        if (v.batch_entry.link1(v.isample, s) != 0) continue;
        idf::write_spectrum_setup(v, s, out);
        idf::write_spectrum_simulations(v, s, out);
    }
    out.close(2, "spectra");
    out.close(1, "sample");
}

}  // namespace

std::string idf_file_name(const Vlkcom& v) {
    FArray<std::string, 1> fit_names;
    // At least one entry, so that a sample without spectra still hands FILESWR a usable array.
    fit_names.allocate("fit_names", std::max(v.sizing.ngeom(v.isample), 1));
    std::string prf, res, depth;
    FILESWR(v, prf, res, depth, fit_names);
    const std::size_t dot = res.find('.');
    // Keeps the results file's name up to and including its first dot: "a.res" gives "a.idf", and
    // "a.b.res" also gives "a.idf". Without a dot the name is just "idf".
    return (dot == std::string::npos ? std::string() : res.substr(0, dot + 1)) + "idf";
}

void WRITE_IDF(const Vlkcom& v) {
    // No document is written in this mode.
    if (v.stopping_fit.fitsc_mode) return;
    const std::string idf_file = idf_file_name(v);
    replace_file(sample_file_path(v, idf_file), "Cannot write the IDF document ", [&](std::ostream& unit) {
        // Set up before the first section, so a number that is not finite anywhere in the document
        // is reported under the document's name.
        const fmt::FiniteOnly finite(idf_file);
        IdfOut out(unit);
        write_root(out);
        write_notes_and_attributes(v, out, idf_file);
        write_sample(v, out);
        idf::write_control(v, out, idf_file);
        out.close(0, "idf");
        // Must come last, after the root is closed and before the stream goes back to
        // replace_file.
        out.flush();
    });
}

}  // namespace vlk
