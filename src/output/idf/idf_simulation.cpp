// The "simulations" of a spectrum in the IDF document: the physics used where it differs
// from the spectrum's defaults (cross sections, stopping powers, energy spreads), the
// simulated spectrum beside the measured one, the partial spectra and background parts of
// every spectrum summed into it, and, when the sample asks for them, the per-isotope
// intermediate quantities and the layer spectra that the simulation dumped to files.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "conditioning/pileup.h"
#include "datamodel/file_names.h"
#include "dscatt/double_scattering.h"
#include "output/idf/idf_sections.h"
#include "physics/channels.h"
#include "physics/fitted_stopping.h"
#include "physics/fitted_xsec.h"
#include "platform/paths.h"
#include "toolbox/format.h"
#include "toolbox/free_form.h"

namespace vlk::idf {

namespace {

namespace fs = std::filesystem;

std::string text_of(const std::string& s) { return fmt::adjustl_trim(s); }

// ---- physics ------------------------------------------------------------------------------

void write_xsec_reaction(const Vlkcom& v, IdfOut& out, int j, int k, std::string_view incident) {
    const GeometrySetup& g = v.geometry_setup;
    out.open(10, "reaction");
    // A technique with a fixed target names that element whatever k the caller's loop is at. For
    // the other techniques target_index returns 0, and the element k whose cross section is being
    // written is named instead.
    const int target = target_index(v, j);
    out.text(11, "initialtargetparticle", element_name(v, target != 0 ? target : k));
    out.text(11, "incidentparticle", incident);
    if (g.is_nra(j) || g.is_erda(j) || g.is_ndp(j) || g.is_sims(j)) {
        out.text(11, "exitparticle", exit_particle(v, j));
    }
    // Resonance profiling gets a final particle here although the test above gives it no exit
    // particle, so the two conditions cannot be merged.
    if (g.is_nra(j) || g.is_nrp(j)) out.text(11, "finaltargetparticle", final_target(v, j));
    out.close(10, "reaction");
}

// Used both for the beam's own cross section and for the one applied in double scattering. The
// element names a code instead of holding numbers, so no table accompanies it.
void sigmacalc_override(IdfOut& out) {
    out.open(10, "crosssectionoverride");
    out.open(11, "computercode");
    out.text(12, "name", "SigmaCalc");
    out.close(11, "computercode");
    out.close(10, "crosssectionoverride");
}

// The table of a cross section, every point up to 999 points, every s-th from the first
// beyond (s = n div 500).
void write_xsec_data(const Vlkcom& v, IdfOut& out, int j, int k) {
    const XsecTable& t = v.xsec_table;
    const int n = t.nxnr(k, j);
    // The lower limit of 1 keeps the loop below advancing, since n / 500 is 0 for tables under 500
    // points. With n = 999 the step is 1 and 999 points are written; with n = 1000 it is 2 and
    // points 1, 3, ..., 999 give 500 values.
    const int step = std::max(n / 500, 1);
    std::vector<float> x, y;
    for (int i = 1; i <= n; i += step) {
        x.push_back(t.xnr(i, k, j));
        y.push_back(xsec_point(v, i, k, j));
    }
    out.open(10, "crosssectiondata");
    write_axis(out, 11, "xaxis", "", "energy", "keV");
    // Cross sections of reaction spectra are labelled in millibarn, those of the other techniques
    // with the unit "rr".
    write_axis(out, 11, "yaxis", "", "cross section", v.geometry_setup.is_nra(j) ? "mb" : "rr");
    write_real_array(out, 11, "x", x);
    write_real_array(out, 11, "y", y);
    out.close(10, "crosssectiondata");
}

void write_cross_sections(const Vlkcom& v, int spectrum, IdfOut& out, const std::vector<int>& js) {
    const GeometrySetup& g = v.geometry_setup;
    const XsecTable& t = v.xsec_table;
    const FArray<bool, 3>& sc = v.sigmacalc_table.sigmacalc;
    out.open(8, "crosssections");
    for (int j : js) {
        for (int k = 1; k <= v.sizing.nels; ++k) {
            const std::string& file = t.nonrut_file(k, j, 1);
            // An element with neither a SigmaCalc flag nor a file entry gets no cross section
            // here. The same test guarantees that file is not empty when file.front() is read
            // below, because that branch is reached only with the flag unset.
            if (sc(k, j, 1) || !file.empty()) {
                out.open(9, "crosssection");
                write_xsec_reaction(v, out, j, k, g.ion_name(j, 1));
                // SigmaCalc takes precedence over a file entry. Otherwise the first character of
                // the entry decides: a non-blank one means a file name, which is written as a
                // reference, while a leading blank means there is no name to refer to, so the
                // table in memory is written out point by point.
                if (sc(k, j, 1)) {
                    sigmacalc_override(out);
                } else if (file.front() != ' ') {
                    out.open(10, "crosssectionfile");
                    out.text(11, "filename", file);
                    out.close(10, "crosssectionfile");
                } else {
                    write_xsec_data(v, out, j, k);
                }
                write_linked_numbers(v, spectrum, out, 10, j);
                out.close(9, "crosssection");
            }
            // The third index 2 selects the flag for the second leg, where the ion is ion_name(j,
            // 2). This entry is independent of the one above, so one element can produce two cross
            // sections for the same spectrum, and the note tells them apart.
            if (sc(k, j, 2) && !g.is_rbs(j)) {
                out.open(9, "crosssection");
                out.open(10, "notes");
                out.text(11, "note", "Used only in double scattering calculations");
                out.close(10, "notes");
                write_xsec_reaction(v, out, j, k, g.ion_name(j, 2));
                sigmacalc_override(out);
                write_linked_numbers(v, spectrum, out, 10, j);
                out.close(9, "crosssection");
            }
        }
    }
    out.close(8, "crosssections");
}

void scaling_factor(IdfOut& out, int level, std::string_view tag, float f) {
    // The unit is set before the value it describes and cleared afterwards, so that it is not
    // carried over to the next element. Keep the three calls together and in this order.
    out.units("fraction");
    out.real(level, tag, f);
    out.no_attributes();
}

void write_stopping_override(const Vlkcom& v, int spectrum, IdfOut& out, int j, int k, int leg) {
    const StoppingSet& st = v.stopping_set;
    const GeometrySetup& g = v.geometry_setup;
    const StoppingModel m = st.stop_model(j, leg, k);
    const float scale = st.scalese(j, k, leg);
    // An entry is needed only where the element departs from the spectrum's default. The default
    // model with a scale of 1.05 still passes this test, as does another model with a scale of
    // exactly 1.
    if (m == g.stop_default(j) && scale == 1.0f) return;
    // Stopping powers that come from a file are written with their numbers by write_stopping_data,
    // which write_stopping_powers calls under this same flag.
    if (st.stop_from_file(j, leg, k)) return;
    // When both legs carry the same ion, equal in charge and mass, the entry of leg 1 already
    // names that ion and a second one would repeat it.
    if (leg == 2 && g.z1(j, 1) == g.z1(j, 2) && g.m1(j, 1) == g.m1(j, 2)) return;
    // This range test relies on the order of the StoppingModel enumerators. Only models from
    // kZbl1990 to kGenerator are written as a named computer code, so a model added to the
    // enumeration has to be placed with this in mind.
    if (m < StoppingModel::kZbl1990 || m > StoppingModel::kGenerator) return;
    out.open(9, "stoppingpower");
    out.text(10, "ion", g.ion_name(j, leg));
    out.text(10, "targetelement", element_name(v, k));
    out.open(10, "stoppingpoweroverride");
    write_stopping_code(v, out, 11, m);
    out.close(10, "stoppingpoweroverride");
    // An element with a scale other than 1 that passes the tests above also gets an entry from
    // write_stopping_data on leg 1, or on leg 2 outside RBS. The factor then appears in both.
    if (scale != 1.0f) scaling_factor(out, 10, "vlk:stoppingpowerscalingfactor", scale);
    write_linked_numbers(v, spectrum, out, 10, j);
    out.close(9, "stoppingpower");
}

// A stopping-power table of element or molecule slot e on leg `leg` of spectrum j: the
// user's (energy, stopping) file of the user-table model, the spectrum's own table otherwise.
void write_stopping_data(const Vlkcom& v, int spectrum, IdfOut& out, int j, int e, int leg, std::string_view target_tag,
                         const std::string& target, bool with_scale) {
    const StoppingSet& st = v.stopping_set;
    // The model of this slot decides three things below: where the points come from, which file
    // format is declared, and whether the a1-a8 coefficients and the fit flag follow.
    const bool user_table = st.stop_model(j, leg, e) == StoppingModel::kUserTable;
    const std::string& file = st.stop_file(j, leg, e);
    std::vector<float> x, y;
    if (user_table) {
        std::vector<std::vector<float>> rows;
        // The stored name is trimmed for opening, while the document shows it as stored. If the
        // file cannot be opened, read_rows gives no rows and the entry is still written, with
        // empty x and y arrays.
        read_rows(resolve_input_file(text_of(file)), 2, rows);
        for (const auto& r : rows) {
            x.push_back(r[0]);
            y.push_back(r[1]);
        }
    } else {
        for (int i = 1; i <= v.sizing.innstop; ++i) {
            // The table has a uniform energy grid starting one step above zero: with a step of 10
            // keV the points lie at 10, 20, 30 keV and so on, up to innstop steps.
            x.push_back(static_cast<float>(i) * v.geometry_setup.xnnstop(j));
            y.push_back(stopping_power(v, e, i, j, leg));
        }
    }
    out.open(9, "stoppingpower");
    out.text(10, "ion", v.geometry_setup.ion_name(j, leg));
    out.text(10, target_tag, target);
    out.text(10, "stoppingmode", "total");
    out.open(10, "stoppingpowerdata");
    write_axis(out, 11, "xaxis", "", "energy", "keV");
    write_axis(out, 11, "yaxis", "", "stopping power", "eV/(1e15at/cm2)");
    write_real_array(out, 11, "x", x);
    write_real_array(out, 11, "y", y);
    out.close(10, "stoppingpowerdata");
    out.open(10, "vlk:stoppingpowerfile");
    out.text(11, "vlk:filename", file);
    out.text(11, "vlk:fileformat", user_table ? "(e,s)" : "a1-a8");
    out.close(10, "vlk:stoppingpowerfile");
    if (!user_table) {
        std::vector<float> a(8);
        // Coefficients are numbered from 1 to 8 while the vector starts at 0, hence the shift by
        // one.
        for (int c = 1; c <= 8; ++c) a[static_cast<std::size_t>(c - 1)] = stopping_coefficient(v, j, leg, e, c);
        write_real_array(out, 10, "vlk:a1a8", a);
        // The flag is true for the single slot whose stopping power was fitted. The index is
        // compared with e, so it counts in the same numbering as the slots, molecules included.
        const bool fitted = v.stopping_fit.stop_fitted && e == v.stopping_fit.stop_fit_index;
        out.text(10, "vlk:fit", fitted ? "true" : "false");
    }
    // Molecules are passed with with_scale false, so the scale array is never read for a molecule
    // slot here.
    if (with_scale && st.scalese(j, e, leg) != 1.0f) {
        scaling_factor(out, 10, "vlk:stoppingpowerscalingfactor", st.scalese(j, e, leg));
    }
    write_linked_numbers(v, spectrum, out, 10, j);
    out.close(9, "stoppingpower");
}

void write_stopping_powers(const Vlkcom& v, int spectrum, IdfOut& out, const std::vector<int>& js) {
    const StoppingSet& st = v.stopping_set;
    const GeometrySetup& g = v.geometry_setup;
    out.open(8, "stoppingpowers");
    for (int j : js) {
        // Depth-profile spectra have no stopping-power entries, even when they are among the
        // spectra added into this one.
        if (g.is_sims(j)) continue;
        for (int k = 1; k <= v.sizing.nelstot; ++k) {
            for (int leg = 1; leg <= 2; ++leg) write_stopping_override(v, spectrum, out, j, k, leg);
            for (int leg = 1; leg <= 2; ++leg) {
                // A scaled element is written with its numbers even if its model is a built-in
                // one, since the named code alone would not give the values used.
                const bool data = st.stop_from_file(j, leg, k) || st.scalese(j, k, leg) != 1.0f;
                // Leg 2 is left out for RBS, where the scattered particle is the beam ion itself
                // and leg 1 already holds its table. The molecule loop below applies the same
                // rule.
                if (data && (leg == 1 || !g.is_rbs(j))) {
                    write_stopping_data(v, spectrum, out, j, k, leg, "targetelement", element_name(v, k), true);
                }
            }
        }
        for (int m = 1; m <= v.sizing.nmols; ++m) {
            for (int leg = 1; leg <= 2; ++leg) {
                if (!st.mol_own_stop(j, leg, m) || (leg == 2 && g.is_rbs(j))) continue;
                // Molecule tables share the slot numbering with the elements and follow slot
                // nelstot_final. With nelstot_final = 5, molecule 2 is slot 7. The name, by
                // contrast, is looked up with the plain molecule number m.
                write_stopping_data(v, spectrum, out, j, v.sizing.nelstot_final + m, leg, "targetmolecule",
                                    written_molecule_name(v, m), false);
            }
        }
    }
    out.close(8, "stoppingpowers");
}

void write_spread_override(const Vlkcom& v, IdfOut& out, int j, DepthMode d) {
    const SpreadSetup& s = v.spread_setup;
    const std::string program = depth_program_name(v, j);
    out.open(10, "energyspreadoverride");
    // The last argument switches on the spread effects such as multiple scattering. They are
    // reported only when an outside depth program is on and this element's mode uses it; the
    // internal model passes false.
    write_spread_effects(v, out, 11, j, d, s.depth_prog_on(j) && d >= DepthMode::kFile);
    if (s.depth_prog_on(j) && d >= DepthMode::kProgram) {
        out.open(11, "computercode");
        out.text(12, "name", program);
        out.close(11, "computercode");
    }
    out.text(11, "vlk:stragglingshape", straggling_shape_text(v, j));
    // The file named here belongs to spectrum j as a whole. An element with mode kFile does not
    // reach this function, because write_energy_spreads writes its own file reference instead.
    if (s.depth_prog_on(j) && d >= DepthMode::kFile) {
        out.open(11, "vlk:energyspreadfile");
        out.text(12, "vlk:filename", v.depth_tables.depth_prog_file(j));
        out.text(12, "vlk:fileformat", program);
        out.close(11, "vlk:energyspreadfile");
    }
    out.close(10, "energyspreadoverride");
}

void write_energy_spreads(const Vlkcom& v, int spectrum, IdfOut& out, const std::vector<int>& js) {
    const SpreadSetup& s = v.spread_setup;
    const DepthTables& t = v.depth_tables;
    // In this function g is the number of the spectrum being written, not the geometry set-up that
    // g names elsewhere. It is the reference against which each contributing spectrum j is
    // compared.
    const int g = spectrum;
    const DepthMode r = spectrum_spread_mode(v, g);
    out.open(8, "energyspreads");
    for (int j : js) {
        if (v.geometry_setup.is_sims(j)) continue;
        for (int k = 1; k <= v.sizing.nels; ++k) {
            const DepthMode d = t.depth_mode(j, k);
            // An element is skipped when it has the mode of the whole spectrum and, for modes up
            // to kComputed, also the same straggling factor. If both modes are kComputed but
            // f_strag is 1.2 for j and 1.0 for g, an entry is written. Above kComputed the factor
            // plays no part, so equal modes are enough to skip.
            if (d == r && (d > DepthMode::kComputed || s.f_strag(j) == s.f_strag(g))) continue;
            out.open(9, "energyspread");
            out.text(10, "ion", v.geometry_setup.ion_name(j, 1));
            out.text(10, "targetelement", element_name(v, k));
            if (d == DepthMode::kFile) {
                // The element's own straggling file (keyword "dept").
                const std::string& file = t.stragg_file(j, k);
                out.open(10, "energyspreadfile");
                // An element without a straggling file of its own falls back on the depth-program
                // file of spectrum j.
                out.text(11, "filename", file.empty() ? t.depth_prog_file(j) : file);
                out.text(11, "fileformat", "DEPTH");
                out.close(10, "energyspreadfile");
            } else {
                write_spread_override(v, out, j, d);
            }
            // Below kFile the correction is one factor per spectrum, written only where it differs
            // from that of the reference spectrum. It is the other half of the skip test above:
            // without it an entry made for its factor alone would not show the difference.
            if (d < DepthMode::kFile && s.f_strag(j) != s.f_strag(g)) {
                scaling_factor(out, 10, "vlk:energyspreadscalingfactor", s.f_strag(j));
            }
            // From kFile on the correction belongs to the element and is linear, a factor and an
            // additive constant in keV. A factor of 0 marks it as absent, and then the constant is
            // left out as well.
            if (d >= DepthMode::kFile && t.f_depth(j, k) != 0.0f) {
                scaling_factor(out, 10, "vlk:energyspreadscalingfactor", t.f_depth(j, k));
                out.units("keV");
                out.real(10, "vlk:energyspreadadditiveconstant", t.cte_depth(j, k));
                out.no_attributes();
            }
            write_linked_numbers(v, spectrum, out, 10, j);
            out.close(9, "energyspread");
        }
    }
    out.close(8, "energyspreads");
}

// ---- complex data ---------------------------------------------------------------------------

struct Axis {
    std::string name;
    std::string unit;
};

// One item of a data entry: an integer, a real, a text or nothing.
struct Item {
    enum class Kind { integer, real, text, empty } kind;
    int k = 0;
    float x = 0;
    std::string s;
    // The overloads choose the kind from the argument type. A double fits of(int) and of(float)
    // equally well and does not compile, so callers cast to float, which also settles that the
    // value is written as a real.
    static Item of(int k) { return {Kind::integer, k, 0, {}}; }
    static Item of(float x) { return {Kind::real, 0, x, {}}; }
    static Item of(std::string s) { return {Kind::text, 0, 0, std::move(s)}; }
    static Item none() { return {Kind::empty, 0, 0, {}}; }
};

void write_axes(IdfOut& out, std::string_view tag, const std::vector<Axis>& axes) {
    out.open(8, tag);
    for (const Axis& a : axes) write_axis(out, 9, "axis", "", a.name, a.unit);
    out.close(8, tag);
}

// "complexdata" up to the opening of "dataentries".
void open_complex_data(IdfOut& out, const std::vector<Axis>& x, const std::vector<Axis>& y) {
    // The dimensions and axes fixed here set the layout of the entries that follow: each must hold
    // x.size() + y.size() items, the x columns first, in the order of the axes. Nothing checks
    // this, so callers must build axes and items under the same conditions.
    out.text(7, "datamode", "complex");
    out.open(7, "complexdata");
    out.open(8, "datadimensions");
    out.integer(9, "datadimensionx", static_cast<int>(x.size()));
    out.integer(9, "datadimensiony", static_cast<int>(y.size()));
    out.close(8, "datadimensions");
    write_axes(out, "xaxes", x);
    write_axes(out, "yaxes", y);
    out.open(8, "dataentries");
    std::string columns = "the data entries (";
    for (const std::vector<Axis>* axes : {&x, &y}) {
        // The comma is dropped before the first name, recognised by the opening bracket at the end
        // of the text. Axes channel, energy, data and fit give "the data entries (channel, energy,
        // data, fit)".
        for (const Axis& a : *axes) columns += (columns.back() == '(' ? "" : ", ") + a.name;
    }
    out.context(columns + ")");
}

void close_complex_data(IdfOut& out) {
    // Ends the context that open_complex_data set, so that later elements are not written under
    // the column list of this block. The two functions must be called in pairs.
    out.context({});
    out.close(8, "dataentries");
    out.close(7, "complexdata");
}

void write_entry(IdfOut& out, std::span<const Item> items) {
    out.open(9, "dataentry");
    for (const Item& it : items) {
        switch (it.kind) {
            case Item::Kind::integer: out.integer(10, "dataitem", it.k); break;
            case Item::Kind::real: out.real(10, "dataitem", it.x); break;
            case Item::Kind::text: out.text(10, "dataitem", it.s); break;
            // An empty item still takes its place in the entry. Leaving it out would shift the
            // values after it into the wrong columns.
            case Item::Kind::empty: out.text(10, "dataitem", ""); break;
        }
    }
    out.close(9, "dataentry");
}

void write_entry(IdfOut& out, std::initializer_list<Item> items) {
    // Lets callers pass a braced list, from which a span cannot be built directly. The list lives
    // until the call returns, which is long enough because the entry is written at once.
    write_entry(out, std::span<const Item>(items.begin(), items.size()));
}

// ---- the simulated spectrum -------------------------------------------------------------------

void write_fit_reaction(const Vlkcom& v, int spectrum, IdfOut& out) {
    const GeometrySetup& g = v.geometry_setup;
    const int s = spectrum;
    // Techniques with a definite target and exit particle get the full reaction; for the rest only
    // the incident particle is written.
    const bool full = g.is_erda(s) || g.is_nra(s) || g.is_nrp(s) || g.is_sims(s);
    out.open(7, "reaction");
    if (full) out.text(8, "initialtargetparticle", element_name(v, target_index(v, s)));
    out.text(8, "incidentparticle", g.ion_name(s, 1));
    if (full) {
        const std::string exit = exit_particle(v, s);
        out.text(8, "exitparticle", exit);
        // The exit particle remains the final particle for depth-profile spectra. A recoil
        // spectrum replaces it with the beam ion, and reactions and resonance profiling with the
        // product that final_target finds.
        std::string final_particle = exit;
        if (g.is_erda(s)) {
            final_particle = g.ion_name(s, 1);
        } else if (g.is_nra(s) || g.is_nrp(s)) {
            final_particle = final_target(v, s);
        }
        out.text(8, "finaltargetparticle", final_particle);
    }
    out.close(7, "reaction");
}

void write_pixe_fit(const Vlkcom& v, int spectrum, IdfOut& out) {
    const int s = spectrum;
    open_complex_data(out, {{"element", "none"}, {"line", "none"}},
                      {{"data", "counts"}, {"error", "counts"}, {"fit", "counts"}});
    for (int k = 1; k <= v.sizing.nels; ++k) {
        const PixeDataRecord& d = v.pixe_records.PIXEDATA(s, k);
        const LineRecord& f = v.spectrum_set.PIXEFIT(s, k);
        // Slot 1 holds the K line and slot 9 the L line of an element; the other slots of the
        // records are not written.
        for (int slot : {1, 9}) {
            const std::size_t l = static_cast<std::size_t>(slot);
            // A line is kept if either its measured or its simulated area reaches one count. Areas
            // of 0.4 and 0.7 are skipped, while 0 measured and 3 simulated counts are written, so
            // a simulated line missing from the data stays visible.
            if (!(d.pixe_area[l] >= 1.0 || f[l] >= 1.0)) continue;
            write_entry(out, {Item::of(fmt::adjustl_trim(v.sample_element.el_symbol(k))),
                              Item::of(std::string(slot == 1 ? "K" : "L")),
                              Item::of(static_cast<float>(d.pixe_area[l])),
                              Item::of(static_cast<float>(d.pixe_err[l])), Item::of(static_cast<float>(f[l]))});
        }
    }
    close_complex_data(out);
}

// The measured and simulated spectrum, point by point. The x columns follow the spectrum's
// kind: beam energy for resonance profiling, depth for depth-profile data, channel and its
// energy otherwise; the items of every entry agree with the axes.
void write_spectrum_fit(const Vlkcom& v, int spectrum, IdfOut& out) {
    const GeometrySetup& g = v.geometry_setup;
    const SpectrumSet& sp = v.spectrum_set;
    const FArray<float, 2>& p = v.geo_params.exp_par;
    const int s = spectrum;
    const int n = g.nch(s);
    // The row kind is settled once and drives both the axes and the x value of each entry, which
    // keeps the two in step. Resonance profiling is tested before depth profiling.
    enum class Row { nrp, sims, channel } row = g.is_nrp(s) ? Row::nrp : g.is_sims(s) ? Row::sims : Row::channel;
    const Axis second = row == Row::nrp ? Axis{"energy", "keV"} : row == Row::sims ? Axis{"depth", "nm"} : Axis{"energy", "keV"};
    const Axis first = row == Row::channel ? Axis{"channel", "none"} : Axis{"datapoint", "none"};
    open_complex_data(out, {first, second}, {{"data", "counts"}, {"fit", "counts"}});
    for (int i = 1; i <= n; ++i) {
        float x = 0;
        Item fit = Item::of(sp.totspc(i, s));
        if (row == Row::nrp) {
            x = v.nrp_xsec.e0_nrp(s, i);
        } else if (row == Row::sims) {
            // The stored abscissa is turned into a depth with the gain and offset of the spectrum:
            // a value of 10 with gain 2 and offset 5 becomes 25 nm.
            x = v.nrp_xsec.e0_nrp(s, i) * p(exp_slot::kGain, s) + p(exp_slot::kOffset, s);
            // Where the logarithmic simulation has underflowed there is no meaningful value, so
            // the fit column is left blank instead of showing a number.
            if (sp.sims_log_underflow_flag(i, s)) fit = Item::none();
        } else {
            x = CHANNEL2E(v, spectrum, i);
        }
        write_entry(out, {Item::of(i), Item::of(x), Item::of(sp.data(i, s)), fit});
    }
    close_complex_data(out);
}

void write_fit_simulation(const Vlkcom& v, int spectrum, IdfOut& out) {
    // The "simulation" element closed at the end of this function is not opened here:
    // write_spectrum_simulations opens it before the physics block, so physics and fitted spectrum
    // share one element.
    out.text(7, "simulationtype", "reaction");
    write_fit_reaction(v, spectrum, out);
    if (v.geometry_setup.is_pixe(spectrum)) {
        write_pixe_fit(v, spectrum, out);
    } else {
        write_spectrum_fit(v, spectrum, out);
    }
    out.text(7, "vlk:outputtype", "fit");
    out.integer(7, "vlk:spectrumnumber", spectrum);
    out.close(6, "simulation");
}

// ---- partial spectra ------------------------------------------------------------------------

// A free-form file read from its start after `skip` lines: one record of `columns` values
// after another, up to its end or the first record that cannot be read.
class RecordFile {
public:
    // The buffer gets its final size here because targets_ stores pointers into it; resizing
    // values_ later would leave them dangling. If the file does not open, the targets stay empty
    // and next() returns nullptr at once.
    RecordFile(const fs::path& path, int columns, int skip) : values_(static_cast<std::size_t>(columns)) {
        reader_ = FreeFormReader::open(path);
        if (!reader_) return;
        std::string line;
        // Skipping stops early when the file has fewer lines than the header should have; the
        // first next() then finds no record.
        for (int i = 0; i < skip && reader_->read_line(line); ++i) {}
        for (float& x : values_) targets_.emplace_back(&x);
    }
    bool exists() const { return reader_ != nullptr; }
    // The next record, or nullptr when it cannot be read (the lines it used are consumed).
    const std::vector<float>* next() {
        // The same buffer is refilled by each call, so a returned record is valid only until the
        // next one. A null result does not tell a missing file from an exhausted one; exists()
        // does.
        if (!reader_ || !reader_->try_read_list(targets_)) return nullptr;
        return &values_;
    }

private:
    std::unique_ptr<FreeFormReader> reader_;
    std::vector<float> values_;
    std::vector<FreeFormReader::Target> targets_;
};

void write_partial_simulation(const Vlkcom& v, int spectrum, IdfOut& out, int j) {
    const GeometrySetup& g = v.geometry_setup;
    const SpectrumSet& sp = v.spectrum_set;
    const PileupSetup& pu = v.pileup_setup;
    const int n = g.nch(j);
    float back_sum = 0;
    for (int i = 1; i <= n; ++i) back_sum += sp.back(i, j);
    const bool ds = v.ds_setup.ds_on(j);
    // An RBS spectrum always gets a partial simulation because of its element columns. Any other
    // technique needs a background with a non-zero sum, double scattering, or a pile-up factor
    // above the tiny threshold that stands for none.
    if (!(g.is_rbs(j) || back_sum != 0.0f || ds || pu.pilupfct(j) > 1.0001e-15f)) return;

    // The pile-up and double-scattering spectra that the simulation left in files, one record
    // per channel; a part whose file is missing is left out.
    const std::string pileup_name = text_of(pu.pileup_file(j));
    const bool pileup_on = pu.realtime(j) > 0.0f && pu.pilupfct(j) > 1e-15f && !pileup_name.empty();
    RecordFile pileup(pileup_on ? sample_file_path(v, pileup_name) : fs::path(), 3, pileup_header_lines);
    // The double-scattering cache: a key line, then (channel, counts) per channel.
    RecordFile double_scattering(ds ? sample_file_path(v, ds_cache_name(v, j)) : fs::path(), 2, 1);

    out.open(6, "simulation");
    out.text(7, "simulationtype", "reaction");
    out.open(7, "reaction");
    out.text(8, "incidentparticle", g.ion_name(j, 1));
    out.close(7, "reaction");
    std::vector<Axis> y;
    // The optional columns are declared in this order: elements, three pile-up columns, double
    // scattering, background. The loop below adds its items under the same conditions and in the
    // same order, and a change to one side must be made to the other.
    if (g.is_rbs(j)) {
        for (int k = 1; k <= v.sizing.nels; ++k) y.push_back({element_name(v, k), "counts"});
    }
    if (pileup.exists()) {
        y.push_back({"pileup total", "counts"});
        y.push_back({"pileup gains", "counts"});
        y.push_back({"pileup losses", "counts"});
    }
    if (double_scattering.exists()) y.push_back({"double scattering (unscaled)", "counts"});
    if (back_sum != 0.0f) y.push_back({"total background", "counts"});
    open_complex_data(out, {{"channel", "none"}, {"energy", "keV"}}, y);
    std::vector<Item> items;
    for (int i = 1; i <= n; ++i) {
        items.clear();
        items.push_back(Item::of(i));
        // The channel energy is taken with the number of the spectrum being written, while the
        // counts and the number of channels come from the contributing spectrum j.
        items.push_back(Item::of(CHANNEL2E(v, spectrum, i)));
        if (g.is_rbs(j)) {
            for (int k = 1; k <= v.sizing.nels; ++k) items.push_back(Item::of(v.partial_spectra.partial(k, i, j)));
        }
        if (pileup.exists()) {
            if (const std::vector<float>* r = pileup.next()) {
                for (float x : *r) items.push_back(Item::of(x));
            } else {
                v.platform->console_write(fmt::list(" error in inout_idf with pileup", spectrum, j, 34, i, pileup_name));
                // An unreadable pile-up record is reported and replaced by three zeros, so the
                // entry keeps its width and the later columns stay in place.
                for (int c = 0; c < 3; ++c) items.push_back(Item::of(0.0f));
            }
        }
        if (double_scattering.exists()) {
            const std::vector<float>* r = double_scattering.next();
            // Records are matched to channels by position; the channel number in the record is not
            // compared with i. Once the file runs out, the remaining channels get 0.
            items.push_back(Item::of(r ? (*r)[1] : 0.0f));
        }
        if (back_sum != 0.0f) items.push_back(Item::of(sp.back(i, j)));
        write_entry(out, items);
    }
    close_complex_data(out);
    out.text(7, "vlk:outputtype", "partial");
    out.integer(7, "vlk:spectrumnumber", spectrum);
    out.integer(7, "vlk:linkedfromspectrumnumber", j);
    out.close(6, "simulation");
}

// ---- per-isotope quantities and layer spectra ---------------------------------------------------

const char* const kIsotopeAxes[16][2] = {
    {"real layer number", "none"},
    {"real layer thickness", "1e15at/cm2"},
    {"elemental concentration", "fraction"},
    {"internal layer number", "none"},
    {"internal layer thickness", "1e15at/cm2"},
    {"isotopic concentration", "fraction"},
    {"energy before scatter", "keV"},
    {"energy detected", "keV"},
    {"cross section", "rr"},
    {"yield", "counts"},
    {"energy resolution", "keV"},
    {"energy spread before scatter", "keV"},
    {"yield per areal density unit of isotope", "counts"},
    {"screening correction", "fraction"},
    {"resonance yield correction factor", "fraction"},
    {"angular spread yield correction factor", "fraction"},
};

int nearest(float x) { return static_cast<int>(std::lround(x)); }

std::string dump_name(const Vlkcom& v, int spectrum, char kind, int k, int n) {
    // The letter tells the dumps apart: 'c' for the per-isotope quantities, where n is the
    // isotope, and 'e' for the layer spectra, where n is the layer. The name has to agree with the
    // one the simulation dumped under, or the file is not found.
    return batch_prefix(v) + kind + I3_2_A2(v.isample) + I3_2_A2(spectrum) + I3_2_A2(k) + I3_2_A2(n) + ".dat";
}

void write_isotope_simulation(const Vlkcom& v, int spectrum, IdfOut& out, int k, int iso, const std::string& name) {
    const int s = spectrum;
    const SampleElement& e = v.sample_element;
    out.open(6, "simulation");
    out.text(7, "simulationtype", "reaction");
    out.open(7, "reaction");
    out.text(8, "initialtargetparticle", name);
    out.text(8, "incidentparticle", v.geometry_setup.ion_name(s, 1));
    out.real(8, "vlk:isotopemass", e.MIST(k, iso));
    out.real(8, "vlk:isotopeabundance", e.ABUN(k, iso));
    // The element's kinematic factor plus the isotope's own shift from it.
    out.real(8, "vlk:kinematicfactor", v.derived_tables.recoi(k, s) + v.derived_tables.deltak(k, iso, s));
    out.close(7, "reaction");
    std::vector<Axis> y;
    for (const auto& a : kIsotopeAxes) y.push_back({a[0], a[1]});
    open_complex_data(out, {{"depth at middle of layer", "1e15at/cm2"}}, y);
    // The depth at the middle of each internal layer: half the sum of this layer's and the
    // previous layer's thickness (number 5) added for every record.
    RecordFile dump(sample_file_path(v, dump_name(v, spectrum, 'c', k, iso)), 16, 4);
    float depth = 0;
    float previous = 0;
    std::vector<Item> items;
    while (const std::vector<float>* r = dump.next()) {
        const std::vector<float>& x = *r;
        // The step from one layer's middle to the next is half of each thickness. Thicknesses of
        // 100, 200 and 50 give depths of 50, 200 and 325. The previous thickness starts at 0, so
        // the first depth is half the first layer. If the dump is missing, the loop does not run
        // and the simulation is written without entries.
        depth += 0.5f * (x[4] + previous);
        previous = x[4];
        items.clear();
        items.push_back(Item::of(depth));
        // Values 0 and 3 are the real and internal layer numbers. They are read as reals like the
        // rest of the record and rounded back, so that they appear as integers.
        for (std::size_t c = 0; c < 16; ++c) items.push_back(c == 0 || c == 3 ? Item::of(nearest(x[c])) : Item::of(x[c]));
        write_entry(out, items);
    }
    close_complex_data(out);
    out.text(7, "vlk:outputtype", "extended intermediate calculations");
    out.integer(7, "vlk:spectrumnumber", s);
    out.close(6, "simulation");
}

void write_isotope_quantities(const Vlkcom& v, int spectrum, IdfOut& out) {
    const GeometrySetup& g = v.geometry_setup;
    const SampleElement& e = v.sample_element;
    const int s = spectrum;
    for (int k = 1; k <= v.sizing.nels; ++k) {
        // At most six isotopes of an element are written, even if it has more.
        const int niso = std::min(e.nisot(k), 6);
        for (int iso = 1; iso <= niso; ++iso) {
            // RBS takes every element, but only the isotopes flagged in fsigfact. Reaction and
            // recoil spectra take just the one element the technique is set to, with its isotopes
            // unfiltered.
            const bool by_rbs = v.derived_tables.fsigfact(k, iso, s) && g.is_rbs(s);
            const bool by_nra = k == g.nr_el(s) && g.is_nra(s);
            const bool by_erda = k == g.recoil_el(s) && g.is_erda(s);
            if (!(by_rbs || by_nra || by_erda)) continue;
            std::string name = element_name(v, k);
            const bool reaction_only = !by_rbs && by_nra && !g.is_rbs(s) && !g.is_erda(s);
            // An isotope is named by its rounded mass before the element name: mass 27.977 of Si
            // gives "28Si". The plain name is kept for an element with a single isotope and for
            // pure reaction spectra, where the element is already the chosen target.
            if (!reaction_only && e.nisot(k) != 1) name = std::to_string(nearest(e.MIST(k, iso))) + name;
            write_isotope_simulation(v, spectrum, out, k, iso, name);
        }
    }
}

void write_layer_spectra(const Vlkcom& v, int spectrum, IdfOut& out) {
    const GeometrySetup& g = v.geometry_setup;
    const int s = spectrum;
    for (int k = 1; k <= v.sizing.nels; ++k) {
        if (!(g.is_rbs(s) || (k == g.nr_el(s) && g.is_nra(s)) || (k == g.recoil_el(s) && g.is_erda(s)))) continue;
        for (int l = 1; l <= v.sample.nlay; ++l) {
            // The reader takes the name of the parameter and hides it from this point on, its own
            // initializer included. That is why the number is used as s throughout the loop.
            RecordFile spectrum(sample_file_path(v, dump_name(v, s, 'e', k, l)), 2, 0);
            // A layer without a dump file is passed over entirely, unlike a missing isotope dump,
            // which still produces an element with no entries.
            if (!spectrum.exists()) continue;
            out.open(6, "simulation");
            out.text(7, "simulationtype", "reaction");
            out.open(7, "reaction");
            out.text(8, "initialtargetparticle", element_name(v, k));
            out.text(8, "incidentparticle", g.ion_name(s, 1));
            out.close(7, "reaction");
            open_complex_data(out, {{"channel", "none"}}, {{"yield", "counts"}});
            while (const std::vector<float>* r = spectrum.next()) {
                write_entry(out, {Item::of(nearest((*r)[0])), Item::of((*r)[1])});
            }
            close_complex_data(out);
            out.text(7, "vlk:outputtype", "layer elemental spectra");
            out.integer(7, "vlk:layernumber", l);
            out.integer(7, "vlk:spectrumnumber", s);
            out.close(6, "simulation");
        }
    }
}

}  // namespace

void write_spectrum_simulations(const Vlkcom& v, int spectrum, IdfOut& out) {
    // The list starts with the spectrum itself, followed by the later spectra linked to it. The
    // physics sections and the partial spectra run over the same list, and their linked numbers
    // tell which member an entry came from.
    const std::vector<int> js = contributing_spectra(v, spectrum);
    out.open(5, "simulations");
    out.open(6, "simulation");
    out.open(7, "physics");
    write_cross_sections(v, spectrum, out, js);
    write_stopping_powers(v, spectrum, out, js);
    write_energy_spreads(v, spectrum, out, js);
    out.close(7, "physics");
    write_fit_simulation(v, spectrum, out);
    for (int j : js) write_partial_simulation(v, spectrum, out, j);
    const GeometrySetup& g = v.geometry_setup;
    const int s = spectrum;
    const int option = v.batch_entry.sample_option(v.isample);
    if (g.is_rbs(s) || g.is_erda(s) || g.is_nra(s)) {
        // The options are cumulative: 2 adds the layer spectra, 3 and above the isotope quantities
        // too, and below 2 neither is written. Both cover just the spectrum itself, not the linked
        // ones.
        if (option >= 3) write_isotope_quantities(v, spectrum, out);
        if (option >= 2) write_layer_spectra(v, spectrum, out);
    }
    out.close(5, "simulations");
    // "process" and "spectrum" were opened by write_spectrum_setup, so that function must have run
    // for the same spectrum, on the same output, before this one.
    out.close(4, "process");
    out.integer(4, "vlk:spectrumnumber", s);
    out.close(3, "spectrum");
}

}  // namespace vlk::idf
