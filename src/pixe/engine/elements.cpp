/*
 * Turns symbols, table masses and the caller's flat arrays into the records the engine computes
 * with, and supplies its message formatting. The sample and filter builders walk the arrays foil
 * by foil, take each element's isotope data from the mass table, and finish each compound with its
 * sums and fractions. Both return the largest Z taken, which then sizes the presence flags and
 * other tables indexed by Z. A bad size, symbol or Z goes to engineError, which does not return,
 * so callers need no error path.
 */
#include "pixe/engine/elements.h"

#include <array>
#include <cstdarg>
#include <cstdio>

#include "pixe/engine/data_files.h"
#include "platform/run_stop.h"

namespace vlk::zorix {

namespace {

// The index is Z itself, so slot 0 holds a filler that also answers for any Z outside 1..109.
constexpr std::array<std::string_view, 110> kSymbols{
    "--", "H",  "He", "Li", "Be", "B",  "C",  "N",  "O",  "F",  "Ne", "Na", "Mg", "Al", "Si",
    "P",  "S",  "Cl", "Ar", "K",  "Ca", "Sc", "Ti", "V",  "Cr", "Mn", "Fe", "Co", "Ni", "Cu",
    "Zn", "Ga", "Ge", "As", "Se", "Br", "Kr", "Rb", "Sr", "Y",  "Zr", "Nb", "Mo", "Tc", "Ru",
    "Rh", "Pd", "Ag", "Cd", "In", "Sn", "Sb", "Te", "I",  "Xe", "Cs", "Ba", "La", "Ce", "Pr",
    "Nd", "Pm", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho", "Er", "Tm", "Yb", "Lu", "Hf", "Ta", "W",
    "Re", "Os", "Ir", "Pt", "Au", "Hg", "Tl", "Pb", "Bi", "Po", "At", "Rn", "Fr", "Ra", "Ac",
    "Th", "Pa", "U",  "Np", "Pu", "Am", "Cm", "Bk", "Cf", "Es", "Fm", "Md", "No", "Lr", "Rf",
    "Db", "Sg", "Bh", "Hs", "Mt"};

struct MassRow {
    int A;
    double most, natural;
};

// Mass number and mass of the most abundant isotope, natural atomic mass; Z = 1..92.
constexpr std::array<MassRow, 93> kMasses{{
    {0, 0, 0},
    {1, 1.008, 1.008}, {4, 4.003, 4.003}, {7, 7.016, 6.941}, {9, 9.012, 9.012},
    {11, 11.009, 10.811}, {12, 12, 12.011}, {14, 14.003, 14.007}, {16, 15.995, 15.999},
    {19, 18.998, 18.998}, {20, 19.992, 20.18}, {23, 22.99, 22.99}, {24, 23.985, 24.305},
    {27, 26.982, 26.982}, {28, 27.977, 28.086}, {31, 30.974, 30.974}, {32, 31.972, 32.066},
    {35, 34.969, 35.453}, {40, 39.962, 39.948}, {39, 38.964, 39.098}, {40, 39.963, 40.08},
    {45, 44.956, 44.956}, {48, 47.95, 47.9}, {51, 50.94, 50.942}, {52, 51.94, 51.996},
    {55, 54.94, 54.938}, {56, 55.935, 55.847}, {59, 58.93, 58.933}, {58, 57.94, 58.69},
    {63, 62.93, 63.546}, {64, 63.93, 65.39}, {69, 68.93, 69.72}, {74, 73.92, 72.61},
    {75, 74.92, 74.922}, {80, 79.92, 78.96}, {79, 78.92, 79.904}, {84, 83.912, 83.8},
    {85, 84.91, 85.47}, {88, 87.91, 87.62}, {89, 88.906, 88.905}, {90, 89.9, 91.22},
    {93, 92.91, 92.906}, {98, 97.905, 95.94}, {97, 97, 97}, {102, 101.9, 101.07},
    {103, 102.9, 102.91}, {106, 105.9, 106.4}, {107, 106.9, 107.87}, {114, 113.9, 112.4},
    {115, 114.9, 114.82}, {120, 119.9, 118.71}, {121, 120.9, 121.75}, {130, 129.906, 127.6},
    {127, 126.9, 126.9}, {132, 131.904, 131.3}, {133, 132.905, 132.91}, {138, 137.905, 137.327},
    {139, 139, 138.91}, {140, 140, 140.12}, {141, 141, 140.91}, {142, 142, 144.24},
    {148, 148, 148}, {152, 152, 150.36}, {153, 153, 151.97}, {158, 157.9, 157.25},
    {159, 158.925, 158.93}, {164, 164, 162.5}, {165, 165, 164.93}, {166, 166, 167.26},
    {169, 169, 168.93}, {174, 174, 173.04}, {175, 175, 174.97}, {180, 180, 178.49},
    {181, 181, 180.95}, {184, 184, 183.85}, {187, 187, 186.2}, {192, 192, 190.2},
    {193, 193, 192.2}, {195, 195, 195.08}, {197, 197, 196.97}, {202, 202, 200.59},
    {205, 205, 204.38}, {208, 208, 207.19}, {209, 209, 208.98}, {209, 208.982, 210},
    {210, 210, 210}, {222, 222, 222}, {223, 223, 223}, {226, 226, 226}, {227, 227, 227},
    {232, 232, 232}, {231, 231, 231}, {238, 238.04, 238.03},
}};

// Formats in two passes: the first only measures the length, the second writes. A va_list cannot
// be walked twice, so the measuring pass works on a copy. A failed or empty format gives an empty
// string.
std::string vformat(const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    // The size passed counts the terminating null, which lands on the string's own terminator just
    // past its last character.
    if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

// The mass number and isotope mass come from the table, while the mass used for mass fractions is
// the caller's. A Z outside 1..92 ends the run inside Z2mass.
ElementRecord elementOf(int Z, double callerMass) {
    ElementRecord e;
    e.Z = Z;
    e.A = Z2mass(Z, e.isoMass, 'm');
    e.mass = callerMass;
    return e;
}

}  // namespace

LineRecord unitTransmission() {
    LineRecord t{};
    for (int s : kLineSlots) t[s] = 1.0;
    return t;
}

void engineError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = vformat(format, args);
    va_end(args);
    // Messages are written with line breaks around them for a console, and only the text between
    // goes to fatal: "\nERROR: x\n" becomes "ERROR: x". Text made of nothing but breaks and blanks
    // has no first character to find and becomes empty.
    const auto first = text.find_first_not_of("\n ");
    const auto last = text.find_last_not_of("\n ");
    text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    fatal(text);
}

std::string cformat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = vformat(format, args);
    va_end(args);
    return text;
}

int symbol2Z(std::string_view symbol) {
    // Only the first three characters are looked up, and the error message shows the same cut
    // text.
    const std::string_view head = symbol.substr(0, 3);
    const int z = symbol2ZOrZero(head);
    if (z > 0) return z;
    engineError("\nERROR: Chemical Symbol '%s' not known.\n", std::string(head).c_str());
}

std::string_view z2Symbol(int Z) {
    if (Z < 1 || Z >= static_cast<int>(kSymbols.size())) return kSymbols[0];
    return kSymbols[static_cast<std::size_t>(Z)];
}

int Z2mass(int Z, double& mass, char option) {
    // The mass table ends at uranium although the symbol table runs to Z = 109, so a valid symbol
    // can still be refused here. The check must precede the row lookup.
    if (Z < 1 || Z > 92) engineError("\nERROR: Data for Atomic number '%d' not available.\n", Z);
    const MassRow& row = kMasses[static_cast<std::size_t>(Z)];
    if (option == 'n')
        mass = row.natural;
    else if (option == 'm')
        mass = row.most;
    else
        engineError("\nERROR: Z2mass() Option argument can only be 'n' (natural) or 'm' (most "
                    "abundant) \n");
    // The mass number belongs to the most abundant isotope whichever mass was asked for. Copper (Z
    // = 29) returns 63 with either option, while mass becomes 63.546 for 'n' and 62.93 for 'm'.
    return row.A;
}

// Needs elems and X filled in parallel, one amount per element. For Si 1 and O 2 with masses
// 28.086 and 15.999, sumX is 3 and the mass sum 60.084, so silicon gets an atomic fraction of
// 0.333 and a mass fraction of 0.467.
void finishCompound(CompoundRecord& comp) {
    comp.nElem = static_cast<int>(comp.elems.size());
    comp.sumX = 0;
    double massSum = 0;
    for (std::size_t j = 0; j < comp.X.size(); ++j) {
        comp.sumX += comp.X[j];
        massSum += comp.elems[j].mass * comp.X[j];
    }
    comp.atFrac.assign(comp.X.size(), 0.0);
    comp.massFrac.assign(comp.X.size(), 0.0);
    for (std::size_t j = 0; j < comp.X.size(); ++j) {
        // A zero sum leaves the fractions at the 0 assigned above instead of dividing by it.
        if (comp.sumX != 0) comp.atFrac[j] = comp.X[j] / comp.sumX;
        if (massSum != 0) comp.massFrac[j] = comp.elems[j].mass * comp.X[j] / massSum;
    }
}

int createSampleFromArrays(int nlayers, int nelems, std::span<const int> z,
                           std::span<const float> mass, std::span<const float> amount,
                           std::span<const float> thick, std::vector<FoilRecord>& layers) {
    // The counts are tested first, so a negative one never reaches the casts, where it would
    // become a huge size. Once this passes, the loops below index the arrays without further
    // checks.
    if (nlayers < 1 || nelems < 1 || z.size() < static_cast<std::size_t>(nelems) ||
        mass.size() < static_cast<std::size_t>(nelems) ||
        amount.size() < static_cast<std::size_t>(nlayers) * static_cast<std::size_t>(nelems) ||
        thick.size() < static_cast<std::size_t>(nlayers))
        engineError("\n ERROR: At least 1 element in each foil needed\n");
    layers.assign(static_cast<std::size_t>(nlayers), FoilRecord{});
    int maxZ = 0;
    for (int i = 0; i < nlayers; ++i) {
        FoilRecord& f = layers[static_cast<std::size_t>(i)];
        f.thick = thick[static_cast<std::size_t>(i)];
        for (int j = 0; j < nelems; ++j) {
            // All layers share one element list, and amounts lie layer after layer: with 3
            // elements, element 2 of layer 1 is amount[5].
            const double x = amount[static_cast<std::size_t>(i * nelems + j)];
            // Written as a negation so that a NaN amount is dropped along with zero and negative
            // ones.
            if (!(x > 0)) continue;
            const int Z = z[static_cast<std::size_t>(j)];
            f.comp.elems.push_back(elementOf(Z, mass[static_cast<std::size_t>(j)]));
            f.comp.X.push_back(x);
            if (Z > maxZ) maxZ = Z;
        }
        finishCompound(f.comp);
        f.nElem = f.comp.nElem;
        // A layer left without any positive amount ends the run, so no empty compound is returned.
        if (f.nElem < 1) engineError("\n ERROR: At least 1 element in each foil needed\n");
    }
    return maxZ;
}

int createFilterFromArrays(int nfoils, int stride, std::span<const int> nelems,
                           std::span<const int> z, std::span<const float> mass,
                           std::span<const float> amount, std::span<const float> thick,
                           std::vector<FoilRecord>& foils) {
    foils.assign(static_cast<std::size_t>(nfoils > 0 ? nfoils : 0), FoilRecord{});
    // With no foils this is 0, the size checks are skipped, and the function returns an empty list
    // and a largest Z of 0.
    const auto cells = static_cast<std::size_t>(nfoils > 0 && stride > 0 ? nfoils * stride : 0);
    if (nfoils > 0 && (stride < 1 || nelems.size() < foils.size() || thick.size() < foils.size() ||
                       z.size() < cells || mass.size() < cells || amount.size() < cells))
        engineError("\n ERROR: At least 1 element in each foil needed\n");
    int maxZ = 0;
    for (int i = 0; i < nfoils; ++i) {
        FoilRecord& f = foils[static_cast<std::size_t>(i)];
        const int n = nelems[static_cast<std::size_t>(i)];
        // A count above the stride would read on into the next foil's row.
        if (n < 1 || n > stride) engineError("\n ERROR: At least 1 element in each foil needed\n");
        f.thick = thick[static_cast<std::size_t>(i)];
        for (int j = 0; j < n; ++j) {
            // Each foil has its own row of elements, unlike the sample's shared list. With a
            // stride of 4, foil 1 starts at entry 4, and entries past its count are padding that
            // is not read. Amounts are taken as they stand, zeros included.
            const auto k = static_cast<std::size_t>(i * stride + j);
            const int Z = z[k];
            f.comp.elems.push_back(elementOf(Z, mass[k]));
            f.comp.X.push_back(amount[k]);
            if (Z > maxZ) maxZ = Z;
        }
        finishCompound(f.comp);
        f.nElem = f.comp.nElem;
    }
    return maxZ;
}

std::vector<int> createPresentElems(int maxZ, const std::vector<FoilRecord>& foils) {
    std::vector<int> present(static_cast<std::size_t>(maxZ + 1), 0);
    for (const FoilRecord& f : foils)
        for (const ElementRecord& e : f.comp.elems) {
            // The flags end at maxZ, so a larger Z would be written past the vector's end.
            if (e.Z > maxZ) engineError("\n ERROR: in createPresentElems(): %d > MaxZ (=%d)\n", e.Z, maxZ);
            if (e.Z >= 0) present[static_cast<std::size_t>(e.Z)] = 1;
        }
    return present;
}

}  // namespace vlk::zorix
