/*
 * Loads the engine's text tables into records indexed by atomic number. WordReader splits a whole
 * text into words and hands them out through a cursor that only moves forward, so line breaks
 * carry no meaning and each reader must ask for keywords and numbers in file order. The table
 * readers find MAXZ, then DATA, then take rows of Z, symbol and a fixed count of numbers.
 * readEfficiencyFile needs the line energies loaded first, since it evaluates the detector curve
 * at them. After a format error the code goes on to index with the bad values, so it relies on
 * engineError not returning.
 */
#include "pixe/engine/data_files.h"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "pixe/engine/elements.h"
#include "platform/ascii.h"
#include "platform/paths.h"

namespace vlk::zorix {

namespace {

// 1e15 atoms of an element of atomic mass M weigh M / 602214141 g (M / 602214.1 mg): a mass
// attenuation coefficient in cm2/g times that mass is an attenuation per 1e15 atoms.
constexpr double kAtomsPerGramMole = 602214141.0;   // Avogadro's number / 1e15

// Where each of the fifteen energies of a line-energy row goes.
constexpr std::array<int, 15> kEnergySlots{1, 2, 3, 9, 10, 11, 13, 14, 15, 17, 18, 19, 21, 22, 23};
// Where the 27 numbers of an FCK row go.
constexpr std::array<int, 27> kFckSlots{2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 15, 16,
                                        17, 23, 24, 25, 27, 28, 29, 31, 32, 33, 35, 36, 37};

struct LineName {
    const char* name;
    int slot;
};
// The slots are those of kEnergySlots in the same order, so a line named in the efficiency file
// lands where that line's energy is kept.
constexpr std::array<LineName, 15> kLineNames{{{"Ka12", 1}, {"Kb1", 2}, {"Kb2", 3}, {"La12", 9},
                                               {"Lb2", 10}, {"Ll", 11}, {"Lb1", 13}, {"Lg1", 14},
                                               {"Le", 15}, {"Lb3", 17}, {"Lb4", 18}, {"Lg3", 19},
                                               {"Ma", 21}, {"Mb", 22}, {"Mg", 23}}};

// MAXZ and DATA of a table file; returns MAXZ.
int readHeader(WordReader& in) {
    int m = 0;
    if (!in.find("MAXZ") || !in.readInt(m))
        engineError("\nERROR: 'MAXZ' not found in '%s'\n", in.path().c_str());
    return m;
}

// Must follow readHeader: the search runs forward only, and a MAXZ standing before DATA would be
// skipped for good.
void findData(WordReader& in) {
    if (!in.find("DATA")) engineError("\nERROR: 'DATA' not found in '%s'\n", in.path().c_str());
}

// Z and symbol of a row; false at the end of the file. A symbol that does not give Z, or a
// row cut short, is reported through bad().
template <class Bad>
bool readRowStart(WordReader& in, int& Z, Bad bad) {
    std::string word;
    if (!in.next(word)) return false;
    if (!parseInt(word, Z)) bad(0);
    std::string symbol;
    if (!in.readShortWord(symbol, 3)) bad(Z);
    // The symbol is a cross-check that catches a row with a number too many or too few, because
    // the next row would then start in the wrong place. Z = 0 with an unknown symbol passes here,
    // as both sides are 0, and is stopped by the callers' range check.
    if (symbol2ZOrZero(symbol) != Z) bad(Z);
    return true;
}

}  // namespace

// ---- words

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i]))
            return false;
    return true;
}

// The whole word must be a number, so "12a" and "1.5" are refused. from_chars takes no leading
// plus sign, hence the skip; when it fails, value keeps what it held.
bool parseInt(const std::string& word, int& value) {
    const char* end = word.data() + word.size();
    auto [p, ec] = std::from_chars(word.data() + (word.size() > 1 && word[0] == '+' ? 1 : 0), end, value);
    return ec == std::errc() && p == end;
}

bool parseDouble(const std::string& word, double& value) {
    if (word.empty()) return false;
    const char* begin = word.data() + (word[0] == '+' ? 1 : 0);
    const char* end = word.data() + word.size();
    auto [p, ec] = std::from_chars(begin, end, value);
    // The last test refuses NaN, which from_chars accepts as a number and which would slip through
    // later range comparisons.
    return ec == std::errc() && p == end && value == value;
}

// path_ keeps the path as given, not the resolved one, so error messages show what the caller
// asked for. Binary mode is harmless, because split treats carriage returns as white space.
WordReader::WordReader(const std::string& path) : path_(path) {
    std::ifstream in(resolve_input_file(path), std::ios::binary);
    if (!in) engineError("\nERROR: Could not open file '%s' for read.\n", path.c_str());
    std::ostringstream text;
    text << in.rdbuf();
    split(text.str());
}

WordReader::WordReader(const std::string& name, const std::string& text) : path_(name) { split(text); }

// The casts to unsigned char matter: isspace is undefined for negative values, which bytes above
// 127 can be where char is signed.
void WordReader::split(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        const std::size_t start = i;
        while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        if (i > start) words_.emplace_back(text, start, i - start);
    }
}

bool WordReader::next(std::string& word) {
    if (pos_ >= words_.size()) return false;
    word = words_[pos_++];
    return true;
}

// Consumes the words up to and including the keyword. After a failed search the cursor is at the
// end, so later reads fail too.
bool WordReader::find(const char* keyword) {
    while (pos_ < words_.size())
        if (equalsIgnoreCase(words_[pos_++], keyword)) return true;
    return false;
}

bool WordReader::readInt(int& value) {
    std::string w;
    return next(w) && parseInt(w, value);
}

bool WordReader::readDouble(double& value) {
    std::string w;
    return next(w) && parseDouble(w, value);
}

bool WordReader::readShortWord(std::string& word, std::size_t max) {
    return next(word) && word.size() <= max;
}

// Linear search without regard to case; 0 means unknown, which no element uses.
int symbol2ZOrZero(std::string_view symbol) {
    for (int z = 1; z <= 100; ++z)
        if (equalsIgnoreCase(z2Symbol(z), symbol)) return z;
    return 0;
}

// ---- line energies

int readLinesEnergies(const std::string& path, const std::vector<int>& present, int maxZ,
                      std::vector<LineRecord>& table) {
    WordReader in(path);
    const int fileMaxZ = readHeader(in);
    if (fileMaxZ < maxZ)
        engineError("\nERROR: while reading file '%s' maxZ=%d<%d\n", path.c_str(), fileMaxZ, maxZ);
    findData(in);
    table.assign(static_cast<std::size_t>(maxZ + 1), LineRecord{});
    auto bad = [&](int z) -> void {
        engineError("\nERROR: Bad format in LinesEner file '%s' (Z=%d)\n", path.c_str(), z);
    };
    int count = 0;
    int Z = 0;
    // Reading ends with the row of maxZ, so heavier elements after it are ignored, but one that
    // comes before it is refused by the range check. The rows therefore have to be in ascending
    // order near maxZ. If the file ends sooner, the elements not met keep zero energies.
    while (Z != maxZ && readRowStart(in, Z, bad)) {
        if (Z < 1 || Z > maxZ) bad(Z);
        LineRecord row{};
        for (int slot : kEnergySlots)
            if (!in.readDouble(row[static_cast<std::size_t>(slot)])) bad(Z);
        // Rows of absent elements are still read in full, to keep the cursor on row boundaries,
        // and then dropped.
        if (present[static_cast<std::size_t>(Z)]) {
            table[static_cast<std::size_t>(Z)] = row;
            ++count;
        }
    }
    return count;
}

// ---- fluorescence and Coster-Kronig data

void readFCKCoefs(const std::string& path, int maxZ, std::vector<FCKRecord>& table) {
    WordReader in(path);
    const int fileMaxZ = readHeader(in);
    if (fileMaxZ < maxZ) engineError("\nERROR: FCK file '%s' maxZ=%d<%d\n", path.c_str(), fileMaxZ, maxZ);
    findData(in);
    table.assign(static_cast<std::size_t>(maxZ + 1), FCKRecord{});
    std::vector<bool> seen(static_cast<std::size_t>(maxZ + 1), false);
    auto bad = [&](int z) -> void {
        engineError("\nERROR: Bad format in FCKCoef file '%s' (Z=%d)\n", path.c_str(), z);
    };
    int Z = 0;
    while (Z != maxZ && readRowStart(in, Z, bad)) {
        if (Z < 1 || Z > maxZ || seen[static_cast<std::size_t>(Z)]) bad(Z);
        seen[static_cast<std::size_t>(Z)] = true;
        FCKRecord& r = table[static_cast<std::size_t>(Z)];
        // Slot 0 marks a row as read; an element the file leaves out keeps 0 there and in its
        // yields and fractions.
        r[0] = Z;
        for (int slot : kFckSlots)
            if (!in.readDouble(r[static_cast<std::size_t>(slot)])) bad(Z);
    }
}

// ---- attenuation coefficients

void readXAbsCoefs(const std::string& path, int maxZ, std::vector<AbsRecord>& table) {
    WordReader in(path);
    const int m = readHeader(in);
    if (m < maxZ) engineError("\nERROR: X-Absorption file '%s' maxZ=%d<%d\n", path.c_str(), m, maxZ);
    // Symbols are known up to Z = 100; a larger MAXZ can only announce rows it cannot hold.
    if (m > 100) engineError("\nERROR: Bad format in X-Absorption file '%s' (Z=%d)\n", path.c_str(), m);
    findData(in);
    // Sized by the file's own MAXZ and not by maxZ, because compoundAttenuation looks up the
    // elements of a foil here and skips any Z beyond the table.
    table.assign(static_cast<std::size_t>(m + 1), AbsRecord{});
    std::vector<bool> seen(static_cast<std::size_t>(m + 1), false);
    auto bad = [&](int z) -> void {
        engineError("\nERROR: Bad format in X-Absorption file '%s' (Z=%d)\n", path.c_str(), z);
    };
    int Z = 0;
    while (Z != m && readRowStart(in, Z, bad)) {
        if (Z < 1 || Z > m || seen[static_cast<std::size_t>(Z)]) bad(Z);
        seen[static_cast<std::size_t>(Z)] = true;
        double M = 0;
        Z2mass(Z, M, 'n');
        // Turns cm2/g into attenuation per 1e15 atoms/cm2: for M = 28 a coefficient of 100 becomes
        // 100 * 28 / 602214141 = 4.65e-6.
        const double toAtoms = M / kAtomsPerGramMole;
        AbsRecord& r = table[static_cast<std::size_t>(Z)];
        r[0] = Z;
        for (int i = 1; i <= 23; ++i) {
            if (!in.readDouble(r[static_cast<std::size_t>(i)])) bad(Z);
            r[static_cast<std::size_t>(i)] *= toAtoms;
        }
        for (int j = 0; j < 9; ++j) {
            double edge = 0, below = 0, above = 0;
            if (!in.readDouble(edge) || !in.readDouble(below) || !in.readDouble(above)) bad(Z);
            // Edge energies stay unscaled in slots 25 to 33. The values below and above each edge
            // alternate from slot 34 to 51, the layout elementAttenuation relies on when it moves
            // an interval end onto an edge.
            r[static_cast<std::size_t>(25 + j)] = edge;
            r[static_cast<std::size_t>(34 + 2 * j)] = below * toAtoms;
            r[static_cast<std::size_t>(35 + 2 * j)] = above * toAtoms;
        }
    }
}

// ---- detector efficiency

double interpolateEfficiency(int n, std::span<const double> energies,
                             std::span<const double> efficiencies, double energy) {
    // Zero energy marks a line without data, so it gets zero efficiency, as does everything when
    // the curve is empty.
    if (n < 1 || energy <= 0) return 0;
    const auto last = static_cast<std::size_t>(n - 1);
    if (energy > energies[last]) return 0;
    if (energy == energies[last]) return efficiencies[last];
    // Below the first curve energy the curve is taken to start at zero efficiency.
    if (energy < energies[0]) return 0;
    // From here energy lies at or above the first point and below the last, so there are at least
    // two points. Equal neighbouring energies form a step, and the search passes both: with points
    // (1, 0), (2, 0), (2, 0.5), (3, 0.7) an energy of 2 gives i = 2 and 0.5.
    std::size_t i = 0;
    while (i + 1 < last && energies[i + 1] <= energy) ++i;
    const double span = energies[i + 1] - energies[i];
    if (span <= 0) return efficiencies[i];
    return efficiencies[i] + (efficiencies[i + 1] - efficiencies[i]) * (energy - energies[i]) / span;
}

int readEfficiencyFile(const std::string& path, const std::vector<int>& present, int maxZ,
                       const std::vector<LineRecord>& energies, std::vector<LineRecord>& table) {
    WordReader in(path);
    int version = 0;
    if (!in.find("EFFIFILEVERSION") || !in.readInt(version))
        engineError("\nERROR: 'EFFIFILEVERSION' not found in '%s'\n", path.c_str());
    if (version != 3) engineError("\nERROR: Calib. file '%s' version=%d!=%d\n", path.c_str(), version, 3);
    if (!in.find("DETECTORCURVE")) engineError("\nERROR: 'DETECTORCURVE' not found in '%s'\n", path.c_str());

    std::vector<double> curveE, curveEff;
    std::string first;
    while (in.next(first)) {
        // The section of single lines is optional; without it the curve runs to the end of the
        // file and the second loop finds nothing to read.
        if (equalsIgnoreCase(first, "LINEEFFICIENCIES")) break;
        double e = 0, eff = 0;
        if (!parseDouble(first, e) || !in.readDouble(eff) || e < 0 || (!curveE.empty() && e < curveE.back()))
            engineError("\nERROR: format not valid in '%s' (energies must be sorted and not negative).\n",
                        path.c_str());
        curveE.push_back(e);
        curveEff.push_back(eff);
    }
    const int n = static_cast<int>(curveE.size());
    table.assign(static_cast<std::size_t>(maxZ + 1), LineRecord{});
    int count = 0;
    for (int Z = 1; Z <= maxZ; ++Z) {
        if (!present[static_cast<std::size_t>(Z)]) continue;
        // Counts the elements present, whether or not the curve gives them any efficiency.
        ++count;
        for (int slot : kLineSlots)
            table[static_cast<std::size_t>(Z)][static_cast<std::size_t>(slot)] = interpolateEfficiency(
                n, curveE, curveEff, energies[static_cast<std::size_t>(Z)][static_cast<std::size_t>(slot)]);
    }

    // These rows come after the interpolation so that a value given for a single line replaces the
    // one from the curve.
    std::string word;
    while (in.next(word)) {
        int Z = 0;
        std::string symbol, line;
        double eff = 0;
        if (!parseInt(word, Z) || !in.readShortWord(symbol, 3) || !in.next(line) || !in.readDouble(eff))
            engineError("\nERROR: Bad format in Calib. file '%s' (Z=%d)\n", path.c_str(), Z);
        const int fromSymbol = symbol2ZOrZero(symbol);
        // A row may give Z as 0 and leave the element to its symbol; any other Z has to agree with
        // the symbol.
        if (Z == 0) Z = fromSymbol;
        if (fromSymbol == 0 || fromSymbol != Z)
            engineError("\nERROR: Bad format in Calib. file '%s' (Z=%d)\n", path.c_str(), Z);
        int slot = 0;
        for (const LineName& l : kLineNames)
            if (equalsIgnoreCase(line, l.name)) slot = l.slot;
        if (slot == 0)
            engineError("\nERROR: Bad format in Calib. file '%s'. Unrecognized line name '%s'\n",
                        path.c_str(), line.c_str());
        // Checked only after the row has been validated, so a malformed row is an error even for
        // an element that is not needed.
        if (Z > maxZ || !present[static_cast<std::size_t>(Z)]) continue;
        table[static_cast<std::size_t>(Z)][static_cast<std::size_t>(slot)] = eff;
    }
    return count;
}

}  // namespace vlk::zorix
