#include "input/depth_settings.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <memory>
#include <string>

#include "toolbox/format.h"
#include "toolbox/free_form.h"
#include "elements/element_names.h"
#include "elements/installation.h"
#include "platform/paths.h"
#include "platform/run_stop.h"

namespace vlk {

namespace {

constexpr int kElements = 92;
constexpr float kDepthMax = 10000.0f;
constexpr float kInhomogeneityFactor = 23548.2f;  // sigma to FWHM (2.35482) times 1e4
constexpr int kLayersForPrograms = 50;
const char* const kNoPscoef = " Can't find PSCOEF.DAT. Is it in the right directory? Is the path OK?";

// The settings file being read, with what its messages need.
struct Settings {
    Vlkcom& v;
    std::string name;  // as the geometry file gives it
    std::string named_at;  // "<geometry file>, line <n>" that gives the name, or empty
    std::unique_ptr<FreeFormReader> in;

    // " (file <name>, line <n>; named in <geometry file>, line <m>)", or for a file that
    // cannot be opened " (file <name>: it does not exist; named in ...)".
    std::string where() const {
        std::string w = " (file " + name;
        if (in) {
            w += ", line " + std::to_string(in->line_number());
        } else {
            const std::string why = why_unreadable(name);
            w += ": it " + (why.empty() ? std::string("cannot be read") : why);
        }
        if (!named_at.empty()) w += "; named in " + named_at;
        return w + ")";
    }
    // A record that cannot be read, or no file at all.
    [[noreturn]] void unreadable() const {
        v.platform->message(" DEPTH file " + fmt::pad(name, 20) + " does not exist or has problems");
        fatal("DEPTH settings cannot be read" + where());
    }
    template <class... T>
    void guarded(T&... values) {
        if (!in->try_read(values...)) unreadable();
    }
    // The first character of the next line (blank for an empty line).
    char letter() {
        std::string line;
        if (!in->read_line(line)) unreadable();
        return line.empty() ? ' ' : line.front();
    }
    [[noreturn]] void wrong_letter(const char* what, const char* allowed) const {
        v.platform->message(std::string(" ") + what + " in MDEPTH file " + fmt::pad(name, 20) + " must be either " +
                            allowed);
        fatal("Please correct that" + where());
    }
};

// A shape letter and its one or two sizes (circular: the diameter for both).
void read_shape(Settings& s, const char* what, std::string& shape, float& width, float& length) {
    const char c = s.letter();
    if (c != 'C' && c != 'R') s.wrong_letter(what, "C or R");
    shape = std::string(1, c);
    s.guarded(width);
    if (c == 'C') {
        length = width;
    } else {
        s.guarded(length);
    }
}

void check_q_value(Settings& s) {
    Vlkcom& v = s.v;
    const int g = v.iong;
    const float md_q = v.spread_setup.md_q(g);
    const float qnra = v.geometry_setup.qnra(g);
    if (!v.geometry_setup.is_nra(g) || std::fabs(1000.0f * md_q - qnra) <= 0.1f) return;
    v.platform->message(fmt::Line()
                            .text(" Q value is ")
                            .f(md_q, 7, 4)
                            .text("MeV in MDEPTH file ")
                            .pad(s.name, 20)
                            .text(" and ")
                            .f(qnra, 7, 1)
                            .text("keV in GEO file ")
                            .pad(v.batch_entry.geo_file(v.isample, g), 20)
                            .str());
}

void read_file(Settings& s) {
    SpreadSetup& sp = s.v.spread_setup;
    const int g = s.v.iong;
    std::string folder;
    if (!s.in->read_line(folder)) s.unreadable();
    sp.depth_prog_dir = fmt::trim(fmt::first(folder, 132));
    s.guarded(sp.md_t(g));
    float inhomogeneity = 0.0f;
    s.guarded(inhomogeneity);
    if (sp.md_inh(g) == 0.0f) sp.md_inh(g) = inhomogeneity;
    s.in->read(sp.md_q(g));
    check_q_value(s);
    s.guarded(sp.md_int5(g));
    read_shape(s, "Beam shape", sp.md_beam_shape(g), sp.md_bwidth(g), sp.md_blen(g));
    read_shape(s, "Slit shape", sp.md_slit_shape(g), sp.md_slwidth(g), sp.md_sllen(g));
    s.guarded(sp.md_d_s(g));
    s.guarded(sp.md_bes(g));
    s.guarded(sp.md_as(g));
    std::string line;
    if (!s.in->read_line(line)) {
        fatal("Error reading " + s.name + ", line " + std::to_string(s.in->line_number() + 1) +
              ": end of file before the straggling letter");
    }
    const char c = line.empty() ? ' ' : line.front();
    if (c != 'B' && c != 'C') s.wrong_letter("Straggling", "B or C");
    sp.md_stragg_kind(g) = std::string(1, c);
}

// The angles in the programs' convention, from the incidence (slot 8) and exit (slot 9)
// angles in degrees.
void set_angles(Vlkcom& v) {
    const int g = v.iong;
    SpreadSetup& sp = v.spread_setup;
    const float a8 = v.geo_params.exp_par(exp_slot::kIncidenceAngle, g);
    const float a9 = v.geo_params.exp_par(exp_slot::kExitAngle, g);
    switch (v.geometry_setup.geometry(g)) {
        case 1:
            sp.md_code(g) = "I";
            sp.md_alpha(g) = 90.0f - std::fabs(a9);
            sp.md_theta(g) = a8 * a9 <= 0.0f ? std::fabs(a8) : 360.0f - std::fabs(a8);
            break;
        case 2:
            sp.md_code(g) = "C";
            sp.md_theta(g) = std::fabs(a8);
            sp.md_alpha(g) = 90.0f - std::fabs(a9);
            break;
        default:
            break;
    }
}

struct Densities {
    std::array<float, kElements + 1> mass{};    // g/cm3, by atomic number
    std::array<float, kElements + 1> atomic{};  // 1e22 at/cm3
};

// The mass and atomic densities (fifth and sixth values) of the element section of "pscoef.dat".
Densities read_densities(Vlkcom& v) {
    auto in = FreeFormReader::open(install_file(v, "pscoef.dat"));
    if (!in) {
        v.platform->console_write(kNoPscoef);
        fatal_missing_install_file(v, kNoPscoef);
    }
    Densities d;
    for (std::size_t z = 1; z <= kElements; ++z) {
        int zk = 0;
        float a1 = 0, a2 = 0, a3 = 0;
        in->read(zk, a1, a2, a3, d.mass[z], d.atomic[z]);
    }
    return d;
}

// Densities, thickness and inhomogeneity of the first layer of the absorber foil.
void set_foil(Settings& s) {
    Vlkcom& v = s.v;
    const int g = v.iong;
    SpreadSetup& sp = v.spread_setup;
    sp.md_rag(g) = sp.md_raa(g) = sp.md_f0(g) = sp.md_inh(g) = 0.0f;
    if (!v.detector_setup.foil_on(g)) return;
    const Densities d = read_densities(v);
    FoilTables& ft = v.foil_tables;
    for (int j = 1; j <= v.detector_setup.nelsfoil(g, 1); ++j) {
        const float c = ft.cpfoil(j, g, 1);
        const int z = ft.zfoil(j, g, 1);
        if (z < 1 || z > kElements) fatal("No densities for the foil element " + ft.foil_name(j, g, 1) + s.where());
        sp.md_rag(g) += c * d.mass[static_cast<std::size_t>(z)];
        sp.md_raa(g) += c * d.atomic[static_cast<std::size_t>(z)];
        std::string name = fmt::first(ft.foil_name(j, g, 1), 5), symbol;
        int zz = 0, a = 0;
        float mass = 0;
        ID(v, name, symbol, zz, mass, a);
        ft.foil_symbol(j, g) = symbol;
    }
    // Thicknesses in 1e15 at/cm2 over 1e22 at/cm3: micrometres after the division by 1000.
    sp.md_f0(g) = v.detector_setup.thfoil(g, 1) / sp.md_raa(g) / 1000.0f;
    sp.md_inh(g) = v.detector_setup.inhfoil(g, 1) / sp.md_raa(g) / 1000.0f * kInhomogeneityFactor;
}

}  // namespace

void READ_MDEPTH(Vlkcom& v, std::string_view named_at) {
    const int g = v.iong;
    Settings s{v, v.depth_tables.depth_prog_file(g), std::string(named_at), nullptr};
    s.in = FreeFormReader::open(resolve_input_file(s.name));
    if (!s.in) s.unreadable();
    read_file(s);
    s.in.reset();

    SpreadSetup& sp = v.spread_setup;
    const GeometrySetup& geo = v.geometry_setup;
    const float e0 = v.geo_params.exp_par(exp_slot::kBeamEnergy, g);
    sp.md_e0(g) = e0;
    sp.md_depthmax(g) = kDepthMax;
    sp.md_thr(g) = e0 / 100.0f;
    sp.md_int4(g) = geo.z1(g, 1);
    sp.md_int3(g) = static_cast<int>(std::lround(geo.m1(g, 1)));
    sp.md_int2(g) = geo.z1(g, 2);
    sp.md_int1(g) = static_cast<int>(std::lround(geo.m1(g, 2)));
    set_angles(v);
    set_foil(s);
    sp.md_abundance(g) = 1.0f;
    sp.md_nlayers = kLayersForPrograms;
}

}  // namespace vlk
