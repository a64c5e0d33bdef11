/*
 * Builds the element table of the current sample from the names in its structure file. BUFFERS
 * resolves each name to an atomic number and mass and loads the element's data through DATAIN for
 * every spectrum. ISOTOPES then turns those data into the list of masses and abundances for each
 * element, so it must run after BUFFERS. An unknown name stops the run, while an element without
 * natural isotopes falls back to its mean mass.
 */
#include "elements/element_table.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "toolbox/format.h"
#include "elements/data_files.h"
#include "elements/element_names.h"
#include "elements/installation.h"
#include "platform/run_stop.h"

namespace vlk {

namespace {

constexpr int kIsotopeLineLength = 13;

// "isotopes.dat": a header line, then line 1 + Z is the entry of element Z.
void read_isotope_lines(Vlkcom& v) {
    FArray<std::string, 1>& lines = v.installation.isotope_line;
    if (!lines.allocated()) lines.allocate("isotope_line", kElementCount);
    lines.fill(std::string());

    const std::filesystem::path path = install_file(v, "isotopes.dat");
    std::error_code ec;
    std::ifstream in;
    if (!std::filesystem::is_directory(path, ec)) in.open(path, std::ios::in | std::ios::binary);
    if (!in.is_open()) fatal_missing_install_file(v, "File isotopes.dat does not exist");

    std::string line;
    for (int n = 1; n <= kElementCount + 1; ++n) {
        if (!std::getline(in, line)) {
            fatal("Error reading " + path.string() + ", line " + std::to_string(n) +
                  ": end of file before the entry of element " + std::to_string(n - 1));
        }
        if (n == 1) continue;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string entry = fmt::first(line, kIsotopeLineLength);
        // A tab within the first 13 characters ends the entry early, and the text after it is
        // dropped.
        const auto tab = entry.find('\t');
        if (tab != std::string::npos) entry.resize(tab);
        lines(n - 1) = fmt::trim(entry);
    }
}

// One isotope of mass `mass` and abundance 1.
void single_isotope(SampleElement& e, int i, float mass) {
    e.nisot(i) = 1;
    e.MIST(i, 1) = mass;
    e.ABUN(i, 1) = 1.0f;
}

}  // namespace

void BUFFERS(Vlkcom& v) {
    read_isotope_lines(v);

    SampleElement& e = v.sample_element;
    const int nels = v.sizing.nels;
    for (int i = 1; i <= nels; ++i) {
        e.z2(i) = 0;
        e.m(i) = 0.0f;
        e.el_symbol(i) = "  ";
    }
    const int ngeom = v.sizing.ngeom(v.isample);
    for (int i = 1; i <= nels; ++i) {
        std::string symbol;
        int z = 0, a = 0;
        float mass = 0.0f;
        ID(v, e.el_name(i), symbol, z, mass, a);
        if (z < 0) fatal("Element " + fmt::trim(e.el_name(i)) + " in the structure file is not an element or isotope");
        // A name other than the bare symbol names one isotope: 28Si, 2H (ID has turned "D"
        // into 2H, and the names are stored so), the neutron nn (symbol "n").
        e.flag_isotope(i) = fmt::trim(e.el_name(i)) != fmt::trim(symbol);
        e.el_symbol(i) = symbol;
        e.z2(i) = z;
        e.m(i) = mass;

        // Repeated per spectrum because the stopping coefficients carry a spectrum index; the
        // isotope and density values are simply written again.
        for (int g = 1; g <= ngeom; ++g) DATAIN(v, g, e.z2(i), e.m(i), i);
    }
}

void ISOTOPES(Vlkcom& v, bool isotopic_distribution) {
    SampleElement& e = v.sample_element;
    for (int i = 1; i <= v.sizing.nels; ++i) {
        // A name such as 28Si keeps its own single mass even when the natural distribution is
        // asked for.
        if (!isotopic_distribution || e.flag_isotope(i)) {
            single_isotope(e, i, e.m(i));
            continue;
        }
        int k = 0;
        float sum = 0.0f;
        for (int j = 1; j <= 6; ++j) {
            // Empty slots are closed up: abundances 0.7, 0, 0.3 become entries 1 and 2. Entries
            // beyond nisot are not cleared, so readers must stop at nisot.
            if (e.ISABUN(i, j) > 0.0f) {
                ++k;
                e.MIST(i, k) = e.ISMASS(i, j);
                e.ABUN(i, k) = e.ISABUN(i, j);
                sum += e.ISABUN(i, j);
            }
        }
        if (k == 0) {
            v.platform->message(" Element " + fmt::trim(e.el_name(i)) +
                                " has no natural isotopes: it is simulated with its mean mass " +
                                fmt::adjustl_trim(fmt::F(e.m(i), 10, 3)));
            single_isotope(e, i, e.m(i));
            continue;
        }
        e.nisot(i) = k;
        // Dividing by the sum makes the abundances add up to 1 whatever their scale: 60 and 40
        // become 0.6 and 0.4.
        for (int j = 1; j <= k; ++j) e.ABUN(i, j) /= sum;
    }
}

}  // namespace vlk
