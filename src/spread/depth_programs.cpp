/*
 * Runs one of two external depth programs for the elements of a spectrum whose depth mode asks for
 * it, and turns the output into their spread tables. For such an element the input files are
 * written, old results are removed, the program is run and two result files are read back. The
 * first result file fixes the row count depth_npts, which bounds the reading of the second, so
 * that order must stay. The table is then put into falling energy, repaired, scaled and completed
 * before the next element starts. refresh_depth_program wraps this for one spectrum: it renews the
 * generation of the tables, runs the program and rebuilds the derived tables last.
 */
#include "spread/depth_programs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "depth/depth_energies.h"
#include "depth/depth_grid.h"
#include "elements/data_files.h"
#include "elements/molecule_density.h"
#include "input/depth_table_completion.h"
#include "physics/channels.h"
#include "physics/derived_tables.h"
#include "platform/replace_file.h"
#include "platform/run_stop.h"
#include "spread/angular_spread_tables.h"
#include "toolbox/constants.h"
#include "toolbox/format.h"
#include "toolbox/numerics.h"
#include "toolbox/words.h"

namespace vlk {

namespace fs = std::filesystem;

namespace {

// Upper bound on the table rows read from a result file; read_spread_rows lowers it to
// v.sizing.inlays where that is smaller.
constexpr int kMaxRows = 500;
constexpr int kEntries = 10;        // element entries of a layer block and of the absorber
constexpr int kHeaderWidth = 107;   // header lines of the first program's parameter file
constexpr int kMaxLayerCount = 99;  // what the I2 field of the layer count holds
constexpr int kMaxPasses = 1000;    // falling-energy passes; one pass is enough but for ties

// ---- Names ---------------------------------------------------------------------------------

// One program's folder and the name of a file in it, as text (the form written into the
// files for the program) and as a path.
struct ProgramFolder {
    std::string base;    // P, absolute, without a trailing separator
    std::string folder;  // P/mdepth or P/wdepth
    std::string name(const std::string& tail) const { return folder + "/" + tail; }
};

// Does not return, so the callers need no value or exit path after it.
[[noreturn]] void refuse(const std::string& what) {
    fatal(" The folder of the depth programs cannot be used: " + what);
}

// A name that a fixed field of the files would cut is refused.
const std::string& fitting(const std::string& name, int width) {
    // A name of exactly `width` bytes still passes.
    if (static_cast<int>(name.size()) > width) {
        refuse(name + " is longer than its " + std::to_string(width) + "-character field");
    }
    // The reference is the argument itself. A caller that passes a temporary must copy the result
    // or use it within the same expression, as the callers here do.
    return name;
}

// Builds the absolute folder of one program from the depth_prog_dir setting. The checks come first
// because the names made from it are written into line-based files, where a control character such
// as a newline would split an entry.
ProgramFolder program_folder(const Vlkcom& v, const char* sub) {
    const std::string given = fmt::adjustl_trim(v.spread_setup.depth_prog_dir);
    for (char c : given) {
        // Without the cast, bytes of 0x80 and above are negative where char is signed and would
        // count as below 0x20, so a name with accented letters would be refused.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) refuse("its name \"" + given + "\" holds control characters");
    }
    if (given.empty()) refuse("the settings file names no folder");
    std::error_code ec;
    // A relative name is taken against the current directory, and "." and ".." are resolved in the
    // text alone, without following links. The error code is tested before `base` is used.
    std::string base = fs::absolute(fs::path(given), ec).lexically_normal().string();
    if (ec) refuse(given + ": " + ec.message());
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return {base, base + "/" + sub};
}

// ---- Text of the written files ---------------------------------------------------------------

std::string header(std::string_view text) { return fmt::pad(text, kHeaderWidth); }

std::string symbol_of(const Vlkcom& v, int m) { return fmt::adjustl_trim(CAP(v.sample_element.el_symbol(m))); }

// Mean step x (micrometres) of the depth programs: the grid's areal depth over the mean
// density of the sample, shared by `divisions` steps.
float depth_step(const Vlkcom& v, int g, int divisions) {
    // The mean density weights each layer by its thickness: layers of thickness 1000 and 3000 with
    // densities 2 and 4 give (2000 + 12000) / 4000 = 3.5. A grid depth of 7000 in 200 divisions
    // then gives 7000 / 3.5 / 1000 / 200 = 0.01 micrometres.
    double num = 0.0, den = 0.0;
    for (int k = 1; k <= v.sample.nlay; ++k) {
        num += static_cast<double>(DENS(v, k)) * layer_thickness(v, k);
        den += layer_thickness(v, k);
    }
    const float rho = den > 0.0 ? static_cast<float>(num / den) : 0.0f;
    // The negated test also catches a density that is not a number. A sample without thickness or
    // a grid without divisions gets a step of 0 instead of a division by zero.
    if (!(rho > 0.0f) || divisions <= 0) return 0.0f;
    return v.depth_slab.grid_total_depth(g) / rho / 1000.0f / static_cast<float>(divisions);
}

// Thickness of layer k in micrometres.
float layer_microns(const Vlkcom& v, int k) {
    // Areal thickness over density over 1000, the same conversion as in depth_step; a layer
    // without density has thickness 0.
    const float d = DENS(v, k);
    return d > 0.0f ? layer_thickness(v, k) / d / 1000.0f : 0.0f;
}

struct Entry {
    std::string symbol;
    int z = 0;
    float mass = 0.0f;
    float abundance = 0.0f;
};

// The entries of layer k: elements of one atomic number share the first one's entry.
std::vector<Entry> layer_entries(const Vlkcom& v, int k) {
    std::vector<Entry> entries;
    for (int m = 1; m <= v.sizing.nels; ++m) {
        const float a = v.depth_slab.amnt(m, k);
        // Leaves out elements that are absent from the layer; the negated form drops a NaN amount
        // too.
        if (!(a > 0.0f)) continue;
        const int z = v.sample_element.z2(m);
        auto same = std::find_if(entries.begin(), entries.end(), [z](const Entry& e) { return e.z == z; });
        if (same != entries.end()) {
            // Only the amount is added: symbol and mass stay those of the element met first.
            // Amounts of 0.2 and 0.3 for one atomic number become a single entry of 0.5.
            same->abundance += a;
            continue;
        }
        // The mass is rounded to a whole number here, although layer_block writes it with five
        // decimals.
        Entry e{symbol_of(v, m), z, std::round(v.sample_element.m(m)), a};
        if (e.symbol.empty()) fatal("Something wrong in subroutine MDEPTH in straggling");
        entries.push_back(e);
    }
    return entries;
}

// Fills the unused places from entry `from` on, three lines each, so that a block has the same
// length whatever the number of elements. With `from` at kEntries + 1 nothing is written.
void empty_entries(std::ostream& out, int from) {
    for (int h = from; h <= kEntries; ++h) out << "0\n0.00000\n0.00000\n";
}

// One layer as a head line and kEntries entries of three lines, 1 + 3 * 10 = 31 lines in all. Keep
// this length equal to that of empty_layer_block.
void layer_block(std::ostream& out, const Vlkcom& v, int k) {
    const std::vector<Entry> entries = layer_entries(v, k);
    // The count on the head line and the loop below share this number, so the count agrees with
    // the filled entries that follow.
    const int n = std::min(static_cast<int>(entries.size()), kEntries);
    out << fmt::F(0.0, 8, 5) << ' ' << fmt::F(DENS(v, k), 8, 5) << ' ' << fmt::F(layer_microns(v, k), 10, 5) << ' '
        << fmt::I(n, 2) << '\n';
    for (int h = 0; h < n; ++h) {
        const Entry& e = entries[static_cast<std::size_t>(h)];
        out << fmt::first(e.symbol, 2) << '\n' << fmt::F(e.mass, 9, 5) << '\n' << fmt::F(e.abundance, 8, 6) << '\n';
    }
    empty_entries(out, n + 1);
}

// A placeholder of the same 31 lines as layer_block, with zero density, thickness and element
// count.
void empty_layer_block(std::ostream& out) {
    out << fmt::F(0.0, 8, 5) << ' ' << fmt::F(0.0, 8, 5) << ' ' << fmt::F(0.0, 10, 5) << ' ' << fmt::I(0, 2) << '\n';
    empty_entries(out, 1);
}

// The layer count of the parameter file: the announced count, or the true one when the
// sample has more layers and the field holds it.
int announced_layers(const Vlkcom& v) {
    const int nlay = v.sample.nlay;
    if (nlay > kMaxLayerCount) {
        fatal(" The depth program MDEPTH takes at most " + std::to_string(kMaxLayerCount) + " layers; the sample has " +
              std::to_string(nlay));
    }
    // With 4 layers and an announced 10 the result is 10, and the writer adds six empty blocks;
    // with 12 layers it is 12 and no block is added.
    return std::max(nlay, v.spread_setup.md_nlayers);
}

// Writes pairs of a padded heading line and its values in fixed-width fields. The order of the
// lines, the field widths and the constant number of absorber and layer lines make up the format,
// so a value cannot be added or dropped on its own.
void write_mdepth_parameters(std::ostream& out, const Vlkcom& v, int g, int iel, float x, const ProgramFolder& f) {
    const SpreadSetup& s = v.spread_setup;
    const auto& p = v.geo_params.exp_par;
    out << header("z1    m1    z2    m2   E0") << '\n';
    out << fmt::I(s.md_int4(g), 2) << ' ' << fmt::I(s.md_int3(g), 3) << ' ' << fmt::I(s.md_int2(g), 2) << ' '
        << fmt::I(s.md_int1(g), 3) << ' ' << fmt::F(s.md_e0(g), 9, 2) << '\n';
    out << header("alpha    theta    f0    d   r") << '\n';
    out << fmt::F(s.md_alpha(g), 6, 3) << ' ' << fmt::F(s.md_theta(g), 7, 3) << ' ' << fmt::F(s.md_f0(g), 10, 5) << ' '
        << fmt::F(s.md_d_s(g), 8, 3) << ' ' << fmt::F(s.md_bwidth(g), 8, 4) << '\n';
    out << header("ss    x    jj    depthmax") << '\n';
    const int foil_elements = v.detector_setup.nelsfoil(g, 1);
    out << fmt::F(s.md_slwidth(g), 8, 4) << ' ' << fmt::F(x, 10, 6) << ' ' << fmt::I(foil_elements, 2) << ' '
        << fmt::F(s.md_depthmax(g), 7, 1) << '\n';
    out << header("rag        raa") << '\n';
    out << fmt::F(s.md_rag(g), 8, 5) << ' ' << fmt::F(s.md_raa(g), 8, 5) << " \n";
    out << header("elements in the absorber and  their abundance (in 2x10 line)") << '\n';
    // Ten entries of two lines whatever the foil holds, the 2x10 lines that the heading announces;
    // unused places are zeros.
    for (int l = 1; l <= kEntries; ++l) {
        if (l <= foil_elements) {
            out << fmt::pad(CAP(v.foil_tables.foil_symbol(l, g)), 2) << '\n'
                << fmt::F(v.foil_tables.cpfoil(l, g, 1), 7, 5) << '\n';
        } else {
            out << "0\n0.00000\n";
        }
    }
    out << header("Sample description (for 10 layers): density in g/cm3 and in 1E22 at/cm3, thickness, number of "
                  "the elements")
        << '\n';
    out << header("Chemical symbol, mass and abundance (in 10 x 31 line)") << '\n';
    const int layers = announced_layers(v);
    out << fmt::I(layers, 2) << '\n';
    for (int k = 1; k <= v.sample.nlay; ++k) layer_block(out, v, k);
    // Makes the number of blocks equal to the count written above when more layers are announced
    // than the sample has.
    for (int k = v.sample.nlay + 1; k <= layers; ++k) empty_layer_block(out);
    out << header("energy calibration of the detector: kev/ch and E0, mass of the \"target element\" and its "
                  "abundance")
        << '\n';
    // Gain and offset come from the spectrum's calibration; the mass, a whole number, is that of
    // element iel, the one this run is made for.
    out << fmt::F(p(exp_slot::kGain, g), 10, 5) << ' ' << fmt::F(p(exp_slot::kOffset, g), 8, 2) << ' '
        << fmt::I(std::lround(v.sample_element.m(iel)), 3) << ' ' << fmt::F(s.md_abundance(g), 8, 6) << '\n';
    out << header("Q-value, dose, solid angle of the detector, nlt") << '\n';
    out << fmt::F(s.md_q(g), 9, 4) << ' ' << fmt::F(0.0, 2, 1) << ' ' << fmt::F(0.0, 2, 1) << ' '
        << fmt::I(s.md_int5(g), 2) << '\n';
    out << header("target, chz, len") << '\n';
    out << fmt::pad(CAP(v.sample_element.el_symbol(iel)), 2) << " 0 0\n";
    out << header("path for parameters, levels, spectra, results") << '\n';
    // The names end in a slash, and the 78-character limit is checked with that slash included.
    for (const char* sub : {"par/", "lev/", "spe/", "res/"}) out << fitting(f.name(sub), 78) << '\n';
    out << header("inhomogeneity of the absorber foil, temperature, threshold energy") << '\n';
    out << fmt::F(s.md_inh(g), 10, 5) << ' ' << fmt::F(s.md_t(g), 5, 1) << ' ' << fmt::F(s.md_thr(g), 6, 1) << '\n';
    out << header("parameters for the energy resolution of the detection system (5)") << '\n';
    // Of the five resolution parameters only the first is set, so the detector resolution handed
    // over does not vary with energy.
    out << fmt::F(p(exp_slot::kFwhm, g), 7, 2) << " 0.0 0.0 0.0 0.0\n";
    out << header("leng, hossz") << '\n';
    out << fmt::F(s.md_blen(g), 8, 4) << ' ' << fmt::F(s.md_sllen(g), 8, 4) << " \n";
    out << header("position of the detector, shape of the beam, shape of the detector, Chu or Bohr straggling") << '\n';
    // Four one-character codes run together without separators; the padding to one character keeps
    // the later codes in place when one is empty.
    out << fmt::pad(s.md_code(g), 1) << fmt::pad(s.md_beam_shape(g), 1) << fmt::pad(s.md_slit_shape(g), 1)
        << fmt::pad(s.md_stragg_kind(g), 1) << '\n';
    out << header("beta0, asb, fwhm, er, dkr,bes") << '\n';
    out << "0.0 " << fmt::F(s.md_as(g), 7, 4) << " 0.0 0.0 0.0 " << fmt::F(s.md_bes(g), 6, 3) << '\n';
}

// Writes each string as one line; an empty string gives an empty line, which the answers for the
// first program rely on.
void write_lines(const fs::path& path, const std::vector<std::string>& lines) {
    replace_file(path, " Could not write the file for the depth program ", [&](std::ostream& out) {
        for (const std::string& l : lines) out << l << '\n';
    });
}

// ---- The second program's files -------------------------------------------------------------

std::string area_and_density(float angstrom, float per_cm3) {
    return "A=" + fmt::E(angstrom, 14, 7) + "\nN=" + fmt::E(per_cm3, 14, 7);
}

// The absorber for the second program: thickness and density, then one line per element with its
// fraction.
void write_wdepth_foil(std::ostream& out, const Vlkcom& v, int g) {
    const SpreadSetup& s = v.spread_setup;
    // Without a foil the file is still written, with a single blank as its content, because the
    // program's input names this file in either case.
    if (!v.detector_setup.foil_on(g)) {
        out << ' ' << '\n';
        return;
    }
    // The factor 1e4 turns micrometres into angstroms, so a foil of 0.05 becomes 500; the density
    // is in units of 1e22 atoms per cm3.
    out << area_and_density(s.md_f0(g) * 1e4f, s.md_raa(g) * 1e22f) << '\n';
    for (int h = 1; h <= v.detector_setup.nelsfoil(g, 1); ++h) {
        out << fmt::adjustl_trim(CAP(v.foil_tables.foil_symbol(h, g))) << "#," << fmt::F(v.foil_tables.cpfoil(h, g, 1), 8, 6)
            << '\n';
    }
}

// The layer structure for the second program. Unlike layer_entries it does not merge elements of
// one atomic number, so separate isotopes keep their own lines.
void write_wdepth_layers(std::ostream& out, const Vlkcom& v) {
    const SampleElement& e = v.sample_element;
    for (int k = 1; k <= v.sample.nlay; ++k) {
        out << area_and_density(layer_microns(v, k) * 1e4f, DENS(v, k) * 1e22f) << '\n';
        for (int m = 1; m <= v.sizing.nels; ++m) {
            const float a = v.depth_slab.amnt(m, k);
            if (!(a > 0.0f)) continue;
            // An element flagged as an isotope goes by its edited full name, any other by its
            // symbol followed by "#".
            const std::string name = e.flag_isotope(m) ? fmt::adjustl_trim(FULLNAME_EDIT(e.el_name(m)))
                                                       : fmt::adjustl_trim(e.el_symbol(m)) + "#";
            out << name << ',' << fmt::F(a, 8, 6) << '\n';
        }
        // A line holding one blank closes the block of a layer.
        out << ' ' << '\n';
    }
}

// Writes the parameters as a label line followed by a value line, with a few lines that stand
// alone. Labels are kept letter for letter, including their odd spellings, since they are part of
// the text the program is given.
void write_wdepth_parameters(std::ostream& out, const Vlkcom& v, int g, int iel, float x) {
    const SpreadSetup& s = v.spread_setup;
    const auto& p = v.geo_params.exp_par;
    const auto pair = [&out](std::string_view label, const std::string& value) { out << label << '\n' << value << '\n'; };
    // Both shapes end in two numbers: a circle repeats its width, a rectangle gives width and
    // length. Any other code writes nothing at all, not even the label.
    const auto shape = [&](const std::string& kind, std::string_view label, float width, float length) {
        if (kind == "C") {
            out << label << "\ncircular\n" << fmt::E(width, 12, 5) << '\n' << fmt::E(width, 12, 5) << '\n';
        } else if (kind == "R") {
            out << label << "\nrectangular\n" << fmt::E(width, 12, 5) << '\n' << fmt::E(length, 12, 5) << '\n';
        }
    };
    pair("atomic number of the incident ion", fmt::I(s.md_int4(g), 2));
    pair("charge state of the incident ion", "1");
    pair("mass number of the incident ion", fmt::I(s.md_int3(g), 3));
    pair("energy of the incident beam", fmt::F(s.md_e0(g), 10, 2));
    pair("incident angle (angle between the incident beam and surface of the sample)", fmt::F(s.md_alpha(g), 6, 3));
    pair("dose (microC)", "1");
    shape(s.md_beam_shape(g), "shape of the slit", s.md_bwidth(g), s.md_blen(g));
    pair("beam energy spread [keV]", fmt::F(s.md_bes(g), 7, 3));
    pair("angular spread of the incident beam [deg]", fmt::F(s.md_as(g), 8, 4));
    out << "Please, define the layer structure of the sample in a separate file\n";
    pair("Sample temperature [K]", fmt::F(s.md_t(g), 6, 1));
    pair("Thickness of a monolayer [at/cm2] (0 for amorf sample); In this case the iteration step will be this value!",
         "0");
    pair("atomic number of the emitted ion", fmt::I(s.md_int2(g), 2));
    pair("charge state of the emitted ion", "1");
    pair("mass number of the emitted ion", fmt::I(s.md_int1(g), 3));
    pair("scattering angle (angle between the incident beam and thedirection of the detector)",
         fmt::F(s.md_theta(g), 8, 3));
    pair("detector - target distance", fmt::F(s.md_d_s(g), 8, 3));
    shape(s.md_slit_shape(g), "shape of the detector diaphragm", s.md_slwidth(g), s.md_sllen(g));
    // The two codes exclude each other; with any other code the entry is left out.
    if (s.md_code(g) == "I") pair("position of the detector", "IBM");
    if (s.md_code(g) == "C") pair("position of the detector", "Cornell");
    out << "Please, define the layer structure of the absorbens in a separate file\n";
    pair("Inhomogeneity [micron]", fmt::F(s.md_inh(g), 10, 5));
    out << "Energy calibration of the detector (linear)\n";
    pair("keV/ch", fmt::F(p(exp_slot::kGain, g), 10, 5));
    pair("E0", fmt::F(p(exp_slot::kOffset, g), 10, 2));
    out << "the detector resolution = a0 + a1 * E^a2 + a3 * E^a4  , where E is the energy of the detected ion "
           "[keV]\n";
    // With a1 and a3 at 0 the formula above reduces to a0, a resolution that is the same at all
    // energies, as in the first program's file.
    pair("a0", fmt::F(p(exp_slot::kFwhm, g), 7, 2));
    pair("a1", "0");
    pair("a2", "1");
    pair("a3", "0");
    pair("a4", "1");
    pair("Symbol of the target element", fmt::pad(v.sample_element.el_symbol(iel), 2));
    pair("Its mass number", fmt::I(std::lround(v.sample_element.m(iel)), 3));
    pair("Isotopic abundance", fmt::F(s.md_abundance(g), 8, 6));
    pair("Q-value for ground state", fmt::F(s.md_q(g), 10, 4));
    pair("Excitation level", fmt::I(s.md_int5(g), 3));
    pair("Resonance energy [keV]", "4260");
    pair("Resonance width [keV]", "20");
    pair("Minimum energy [keV]", "4190");
    pair("Maximum energy [keV]", "4350");
    pair("Energy step [keV]", "10");
    pair("Iteration step [micron]", fmt::F(x, 10, 6));
    pair("Max. depth [micron]", fmt::F(s.md_depthmax(g), 7, 1));
    pair("Threshold energy [keV]", fmt::F(s.md_thr(g), 6, 1));
    pair("corr.X [at/cm2]", "0");
    pair("Beam energy and angular spread", "true");
    pair("Energy straggling (Bohr)", "true");
    const std::string kind = s.md_stragg_kind(g);
    // Code C switches both corrections on and B switches both off. For another code the two
    // entries are omitted.
    if (kind == "B" || kind == "C") {
        const std::string chu = kind == "C" ? "true" : "false";
        pair(std::string("Chu") + '\x60' + "s correction for Bohr straggling", chu);
        pair(std::string("Yang") + '\x60' + "s correction for straggling", chu);
    }
    // Lines that depend on neither spectrum nor sample, written in this order after the variable
    // part. The empty and one-blank strings are lines of their own. A comma lost between two
    // strings would join them into one line without a compiler error and shift the rest.
    static const char* const kFixed[] = {
        "Multiple scattering", "true", "Doppler effect", "true", "Geometrical contribution", "true",
        "Energy spread of the detector", "true", "No energy spread at all", "false",
        "All the energy spread contributions", "true", "Stopping correction; recommended : true", "true",
        "Kinematic correction for magnetic spectrograph in the scattering plane", "false", "perpendicular plane",
        "false", "Theta min. [deg]", "10", "Theta max. [deg] ", "10", "Alfa min. [deg] ", "0", "Step  [deg]", "1",
        "Depth (multipled by iteration step): x1", "0", "x2", "2", "x3", "4", "x4", "6",
        "use ZBL 2003 stopping powers from files", "FALSE", "File details for stopping powers", "0",
        "Elastic Scattering cross section: Rutherford", "TRUE", "File details for Elastic Scattering", "0",
        "ERD cross section: Rutherford", "TRUE", "File details for ERD", "0", "NRA cross section: Constant", "FALSE",
        "", "File details for NRA", "0", " ", " ", "screening function for Rutherford cross section",
        "L'Ecuer screening", "iteration length for simulation", "1e17", "simulate only one isotop", "FALSE"};
    for (const char* line : kFixed) out << line << '\n';
}

// ---- Running ----------------------------------------------------------------------------------

[[noreturn]] void problem(Vlkcom& v, int g, const char* program) {
    // Names the geometry file of the current sample and spectrum first, since the fatal text that
    // follows does not say which input is meant.
    v.platform->message(std::string(" Problem with ") + program + " option given in input file " +
                        fmt::pad(v.batch_entry.geo_file(v.isample, g), 40));
    fatal("Please correct this");
}

// Old results must be gone before the run: if the program ended with status 0 but wrote nothing,
// the tables of an earlier element or run would be read as new.
void remove_result(Vlkcom& v, const fs::path& file) {
    if (!v.platform->remove_file(file)) fatal(" Could not remove the old result file " + file.string() + " of the depth program");
}

// Checks that the program exists before starting it, so that a missing installation gets its own
// message rather than a failed exit status.
void run(Vlkcom& v, const std::string& program, const std::vector<std::string>& arguments, const fs::path& folder) {
    if (!v.platform->file_exists(program)) {
        fatal(" The depth program " + program + " is not installed; install it or remove the depth-program keyword");
    }
    // The program's own name comes first in the argument list, as is usual for argv.
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const int status = v.platform->run_program(argv, folder);
    if (status != 0) fatal(" The depth program " + program + " failed (exit status " + std::to_string(status) + ")");
}

// Reads both result files into element iel's table, then checks and completes it.
void read_results(Vlkcom& v, int g, int iel, const char* program, const fs::path& first, int first_headers,
                  const fs::path& second, float equal_step, float rise_step) {
    {
        auto in = FreeFormReader::open(first);
        // Only missing header lines count as a failure here. The result is an optional, so a table
        // of zero rows still tests as true and goes on.
        if (!in || !read_spread_rows(v, g, iel, *in, first_headers)) problem(v, g, program);
    }
    {
        auto in = FreeFormReader::open(second);
        // Must follow the first file: its reader loops to the depth_npts that read_spread_rows has
        // just set.
        if (!in || !read_angle_rows(v, g, iel, *in, 7)) problem(v, g, program);
    }
    // The energies are put in order and the repeats repaired before MAKEMOREDEPTH works on the
    // table.
    check_read_table(v, g, iel, equal_step, rise_step);
    MAKEMOREDEPTH(v, g, iel);
    const SpreadSetup& s = v.spread_setup;
    // Three independent switches: none, one or several of the angular contributions may be worked
    // out, in this order and on the completed table.
    if (s.as_stop_on(g)) KINEM_ANGULAR_SPREAD(v, g, iel);
    if (s.as_kinem_on(g)) XSECTION_ANGULAR_SPREAD(v, g, iel);
    if (s.as_on(g)) STOPPING_ANGULAR_SPREAD(v, g, iel);
}

bool finite_row(const std::array<float, 15>& r) {
    return std::all_of(r.begin(), r.end(), [](float x) { return std::isfinite(x); });
}

// One falling-energy pass over rows 2..n; true when it changed a row.
bool falling_pass(DepthTables& t, int g, int iel, int n, float equal_step, float rise_step) {
    bool changed = false;
    for (int j = 2; j <= n; ++j) {
        // Row j - 1 may have been lowered a moment ago, so a correction carries on down the table
        // within one pass. With steps 0.05 and 0.02 the energies 2000, 2000, 1999.98 become 2000,
        // 1999.95, 1999.93.
        const float prev = t.depth(g, iel, 1, j - 1);
        float& e = t.depth(g, iel, 1, j);
        if (e < prev) continue;
        // A tie is lowered by equal_step and a rise by rise_step, both measured from the row above
        // and not from the row's own value.
        float lower = prev - (e == prev ? equal_step : rise_step);
        // Where the step is lost in the value's precision, the next value below it.
        if (!(lower < prev)) lower = std::nextafter(prev, -INFINITY);
        e = lower;
        changed = true;
    }
    return changed;
}

// The same straight line through rows j-1 and j+1 for a repeated value of column `at`.
template <class At>
void interpolate_repeats(const DepthTables& t, int g, int iel, int j, At at) {
    // The neighbours' energies must differ for the line to have a slope, which is why the falling
    // passes run before this.
    const float e0 = t.depth(g, iel, 1, j - 1), e1 = t.depth(g, iel, 1, j), e2 = t.depth(g, iel, 1, j + 1);
    float& y = at(j);
    // Comparison is exact. At energies 2000, 1990, 1980 the values 4, 4, 6 become 4, 5, 6. The
    // loop goes down the table, so row j - 1 is already the repaired one.
    if (y == at(j - 1) || y == at(j + 1)) y = INTERP2PTS(e0, at(j - 1), e2, at(j + 1), e1);
}

// Stretches a column about its first row by f and shifts it by c, with 0.001 as the lowest result.
// With f = 2 and c = 1 the values 4, 6 become 5 and 1 + 4 + 2 * 2 = 9.
template <class At>
void scale_column(int n, float f, float c, At at) {
    // Kept as a copy because the other rows are measured from the unshifted first value.
    const float first = at(1);
    for (int j = 2; j <= n; ++j) at(j) = std::max(0.001f, c + first + (at(j) - first) * f);
    at(1) = std::max(0.001f, first + c);
}

// The first program for element iel; x is the call's mean depth step.
void MDEPTH_element(Vlkcom& v, int g, int iel, float x) {
    // One complete run for an element: names, files, removal of old results, program, reading. All
    // names are checked against their field widths before anything is written.
    const ProgramFolder f = program_folder(v, "mdepth");
    const std::string par = fitting(f.name("par/vlk.par"), 98);
    const std::string input = fitting(f.name("vlk.inp"), 99);
    const std::string program = fitting(f.name("mdepth.exe"), 96);
    const std::string first = fitting(f.name("res/vlk1.dat"), 99);
    const std::string second = fitting(f.name("res/vlk2.dat"), 99);
    replace_file(par, " Could not write the parameter file of the depth program ",
                 [&](std::ostream& out) { write_mdepth_parameters(out, v, g, iel, x, f); });
    // The answers given to the program, one per line, empty ones included. The names vlk1 and vlk2
    // have to stay in step with the result paths under res/ above.
    write_lines(input, {par, "n", "d", "vlk1", "vlk2", "", "q", "n", ""});
    remove_result(v, first);
    remove_result(v, second);
    run(v, program, {input}, f.folder);
    read_results(v, g, iel, "MDEPTH", first, 6, second, 0.1f, 0.1f);
}

// The second program for element iel.
void WDEPTH_element(Vlkcom& v, int g, int iel, float x) {
    // As MDEPTH_element, but the foil and the layers go into files of their own, and the files lie
    // directly in the program's folder.
    const ProgramFolder f = program_folder(v, "wdepth");
    const std::string foil = fitting(f.name("vlk_foil.lay"), 98);
    const std::string layers = fitting(f.name("vlk_layer.lay"), 99);
    const std::string par = fitting(f.name("vlk.par"), 93);
    const std::string dat = fitting(f.name("vlk.dat"), 93);
    const std::string input = fitting(f.name("vlk.inp"), 99);
    const std::string program = fitting(f.name("wdepth.exe"), 96);
    const std::string first = fitting(f.name("vlk_1.dat"), 99);
    const std::string second = fitting(f.name("vlk_2.dat"), 99);
    // The layer files of an earlier run: only the two that vlk writes.
    v.platform->remove_file(foil);
    // The outcome is not tested, unlike in remove_result, because both files are written anew just
    // below.
    v.platform->remove_file(layers);
    replace_file(foil, " Could not write the foil file of the depth program ",
                 [&](std::ostream& out) { write_wdepth_foil(out, v, g); });
    replace_file(layers, " Could not write the layer file of the depth program ",
                 [&](std::ostream& out) { write_wdepth_layers(out, v); });
    replace_file(par, " Could not write the parameter file of the depth program ",
                 [&](std::ostream& out) { write_wdepth_parameters(out, v, g, iel, x); });
    // The padding widths are the limits checked by `fitting` above, so no name is cut. Change the
    // two together.
    write_lines(input, {fmt::pad(par, 93), fmt::pad(layers, 99), fmt::pad(foil, 98), "depth and energy resolution",
                        fmt::pad(dat, 93)});
    remove_result(v, first);
    remove_result(v, second);
    // The input file is passed by its bare name and the program's folder goes with it, while the
    // first program gets the full path.
    run(v, program, {"vlk.inp"}, f.folder);
    // One more header line than in the first program's spread file, and smaller steps for putting
    // the energies in order.
    read_results(v, g, iel, "WDEPTH", first, 7, second, 0.05f, 0.02f);
}

void run_elements(Vlkcom& v, int g, bool wdepth) {
    const int slabs = v.depth_slab.nslab;
    // The step is worked out once and shared by the elements. 150 slabs give 300 divisions for the
    // first program and 200, the cap, for the second.
    const float x = depth_step(v, g, wdepth ? std::min(2 * slabs, 200) : 2 * slabs);
    // These starting values describe an empty range, for which the loop below does nothing.
    int first = 1, last = 0;
    TECHNIQUE_EL(v, g, first, last);
    for (int iel = first; iel <= last; ++iel) {
        if (v.depth_tables.depth_mode(g, iel) != DepthMode::kProgram) continue;
        if (wdepth && !v.derived_tables.flag_calc_el(iel, g)) continue;
        if (wdepth) {
            WDEPTH_element(v, g, iel, x);
        } else {
            MDEPTH_element(v, g, iel, x);
        }
    }
}

}  // namespace

// Returns no value when the header lines are missing, otherwise the number of rows accepted, which
// may be 0. The same number goes into depth_npts.
std::optional<int> read_spread_rows(Vlkcom& v, int g, int iel, FreeFormReader& in, int header_lines) {
    std::string line;
    for (int k = 0; k < header_lines; ++k) {
        if (!in.read_line(line)) return std::nullopt;
    }
    DepthTables& t = v.depth_tables;
    const int rows = std::min(kMaxRows, v.sizing.inlays);
    const float limit = v.spread_setup.dperror(g);
    int counted = 0;
    for (int o = 1; o <= rows; ++o) {
        std::array<float, 15> r{};
        // The targets point into `r`, so both are made afresh for each row and a short row cannot
        // mix with the numbers of the one before.
        std::vector<FreeFormReader::Target> targets;
        for (float& x : r) targets.emplace_back(&x);
        // A row that is incomplete or holds a non-finite number ends the table before any of it is
        // stored.
        if (!in.try_read_list(targets) || !finite_row(r)) break;
        t.depth_nm(g, iel, o) = r[0];
        t.depth(g, iel, 3, o) = r[2];
        t.depth(g, iel, 1, o) = r[3];
        t.de_depth(g, iel, 2, o) = r[4];
        // The row that reaches the limit is not counted. Its values, stored just above, lie beyond
        // depth_npts with the width not yet converted; a NaN limit would stop at the first row.
        if (!(r[14] < limit)) break;
        // The file gives a full width at half maximum and the table keeps the variance: a width of
        // 2 * kFwhmPerSigma is stored as 4.
        const float sigma = r[4] / kFwhmPerSigma;
        t.de_depth(g, iel, 2, o) = sigma * sigma;
        // The sign is dropped for accepted rows, so column 3 holds magnitudes.
        t.depth(g, iel, 3, o) = std::fabs(r[2]);
        counted = o;
    }
    t.depth_npts(g, iel) = counted;
    return counted;
}

// False only for missing header lines. A row that cannot be read ends the loop, and the rows from
// there on keep what they held before.
bool read_angle_rows(Vlkcom& v, int g, int iel, FreeFormReader& in, int header_lines) {
    std::string line;
    for (int k = 0; k < header_lines; ++k) {
        if (!in.read_line(line)) return false;
    }
    const SpreadSetup& s = v.spread_setup;
    DepthTables& t = v.depth_tables;
    // The half angle of the slit seen from the sample (degrees), squared; none without a
    // distance.
    const float distance = s.md_d_s(g);
    // A quarter of width plus length is half their mean: a slit of 10 by 30 at distance 100 gives
    // atan(0.1), about 5.7 degrees.
    const float aperture =
        distance > 0.0f ? std::atan((s.md_slwidth(g) + s.md_sllen(g)) * 0.25f / distance) * kRadToDeg : 0.0f;
    const float slit = std::isfinite(aperture) ? aperture * aperture : 0.0f;
    const float beam = s.md_as(g) * s.md_as(g);
    // Two separate scale factors: fs enters fi1 and fi2, fx enters d_ascatt.
    const float fs = s.factor_s_as(g), fx = s.factor_x_as(g);
    for (int i = 1; i <= t.depth_npts(g, iel); ++i) {
        std::array<float, 9> r{};
        std::vector<FreeFormReader::Target> targets;
        for (float& x : r) targets.emplace_back(&x);
        if (!in.try_read_list(targets)) break;
        const float p5 = r[4], r9 = r[8];
        if (!std::isfinite(p5) || !std::isfinite(r9)) break;
        // Independent widths are added in quadrature and then turned into a sigma of at least
        // 0.01. A scaled spread of 3 with a beam spread of 4 gives 5 / kFwhmPerSigma. fi1 and fi2
        // have no element index, so reading the next element overwrites them.
        t.fi1(g, i) = std::max(0.01f, std::sqrt((p5 * fs) * (p5 * fs) + beam) / kFwhmPerSigma);
        t.fi2(g, i) = std::max(0.01f, std::sqrt((r9 * fs) * (r9 * fs) + slit) / kFwhmPerSigma);
        // Joins both paths with the beam and slit terms in one sigma, kept per element and without
        // the lower bound used above.
        t.d_ascatt(g, iel, i) = std::sqrt((p5 * fx) * (p5 * fx) + slit + (r9 * fx) * (r9 * fx) + beam) / kFwhmPerSigma;
    }
    return true;
}

// Repairs a table just read, in a fixed order: falling energies, no zero variances, repeats
// interpolated, then the user's scaling. The interpolation divides by energy differences and so
// needs the first step.
void check_read_table(Vlkcom& v, int g, int iel, float equal_step, float rise_step) {
    DepthTables& t = v.depth_tables;
    const int n = t.depth_npts(g, iel);
    if (n > 1) {
        // The body is empty because the condition does the work: it stops at the first pass that
        // changes nothing, or after kMaxPasses. Tables of fewer than two rows have nothing to
        // order.
        for (int pass = 0; pass < kMaxPasses && falling_pass(t, g, iel, n, equal_step, rise_step); ++pass) {
        }
    }
    for (int j = 1; j <= n; ++j) {
        // An exact zero is replaced by a small positive variance; other values are left alone.
        if (t.de_depth(g, iel, 2, j) == 0.0f) t.de_depth(g, iel, 2, j) = 1e-5f;
    }
    // The two accessors return references, so the helpers below write straight into the table.
    const auto spread = [&](int j) -> float& { return t.depth(g, iel, 3, j); };
    const auto beam = [&](int j) -> float& { return t.de_depth(g, iel, 2, j); };
    // The end rows lack a neighbour on one side and are left as they are; a table of fewer than
    // three rows is not touched.
    for (int j = 2; j <= n - 1; ++j) {
        interpolate_repeats(t, g, iel, j, spread);
        interpolate_repeats(t, g, iel, j, beam);
    }
    const float f = t.f_depth(g, iel), c = t.cte_depth(g, iel);
    // Both numbers at 0 mean that no scaling is asked for, and the columns stay as read.
    if (n >= 1 && (f != 0.0f || c != 0.0f)) {
        scale_column(n, f, c, spread);
        scale_column(n, f, c, beam);
    }
}

void MDEPTH(Vlkcom& v, int g) { run_elements(v, g, false); }

void WDEPTH(Vlkcom& v, int g) { run_elements(v, g, true); }

void refresh_depth_program(Vlkcom& v, int g) {
    // Comes before the tables change, so that the work below already belongs to the new
    // generation.
    v.depth_tables.generation.renew();
    MOLLAYERM(v);
    LAYERM(v, g);
    // The flag is down while EDOUT runs and is raised again before the depth program starts; keep
    // the two assignments around that call.
    v.simulation.spread_ready = false;
    EDOUT(v, g);
    v.simulation.spread_ready = true;
    MW_DEPTH(v, g);
    // The programs' tables carry the resolution of the model they were made for.
    for (int iel = 1; iel <= v.sizing.nels; ++iel)
        if (v.depth_tables.depth_mode(g, iel) == DepthMode::kProgram) record_spread_fwhm(v, g, iel, v.depth_tables);
    // Last, because it needs the tables the program has just filled and the resolutions recorded
    // for them.
    build_spread_tables(v, v, v, g, v.derived_tables);
}

void MW_DEPTH(Vlkcom& v, int g) {
    if (v.spread_setup.mdepth_on(g)) {
        WDEPTH(v, g);
    } else {
        MDEPTH(v, g);
    }
}

}  // namespace vlk
