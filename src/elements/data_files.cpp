/*
 * Fills the shared state with element and stopping data read from the installation's tables, and
 * with coefficients from user files where a leg names one. For one element and one spectrum,
 * DATAIN gathers isotopes, densities and coefficients, writing the table values first and the
 * user's file over them. NDATAIN works on the ions of the current sample instead, so their atomic
 * numbers must be set before it runs. STOPC00 decides from the chosen stopping models whether
 * load_stopc has to read the large coefficient table. A missing or short installation file ends
 * the run through the platform's stop routines, so the code after an open can rely on its reader.
 */
#include "elements/data_files.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>
#include <tuple>
#include <vector>

#include "toolbox/fixed_fields.h"
#include "toolbox/format.h"
#include "toolbox/free_form.h"
#include "elements/chu_coefficients.h"
#include "elements/installation.h"
#include "platform/paths.h"
#include "platform/run_stop.h"

namespace vlk {

namespace {

constexpr int kElements = 92;
constexpr int kIsotopes = 6;
constexpr int kCoefficients = 8;

const char* const kNoRidoda = " Can't find RIDODA.DAT. Is it in the right directory? Is the path OK?";
const char* const kNoPscoef = " Can't find PSCOEF.DAT. Is it in the right directory? Is the path OK?";
const char* const kNoScoef = "Can't find SCOEF.95A or SCOEF.95B. Is it in the right directory? Is the path OK?";

// One record of n numbers, read into an array.
template <std::size_t N>
void read_numbers(FreeFormReader& in, std::array<float, N>& values) {
    // The array is unpacked into the arguments of a single read call, so all N values are taken as
    // one record.
    std::apply([&in](auto&... x) { in.read(x...); }, values);
}

// Callers use the returned reader without testing it, because a failed open stops the run here.
std::unique_ptr<FreeFormReader> open_or_stop(const Vlkcom& v, std::string_view file, const char* message) {
    auto in = FreeFormReader::open(install_file(v, file));
    if (!in) fatal_missing_install_file(v, message);
    return in;
}

// ---- "ridoda.dat" ---------------------------------------------------------------------------

struct NaturalIsotopes {
    // Slot j of both arrays describes the same isotope. ISOTOPES later skips slots whose abundance
    // is not positive.
    std::array<float, kIsotopes> abundance{};
    std::array<float, kIsotopes> mass{};
};

std::array<float, kIsotopes> isotope_fields(std::string& line, const std::string& file, int line_number) {
    // The file is opened in binary mode, so a CR LF line end leaves its CR on the line. It is
    // dropped before the fixed-width fields are cut out.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::array<float, kIsotopes> out{};
    for (int j = 0; j < kIsotopes; ++j) {
        // Fields are 12 wide and start at 6, 18, 30, 42, 54 and 66 for j = 0 to 5.
        out[static_cast<std::size_t>(j)] = read_fixed_float(line, 6 + 12 * j, 12, 5, file, line_number);
    }
    return out;
}

// The abundance line and the mass line of element z (the lines of the elements before it are
// passed over unread).
NaturalIsotopes read_natural_isotopes(const Vlkcom& v, int z) {
    const std::filesystem::path path = install_file(v, "ridoda.dat");
    std::error_code ec;
    std::ifstream in;
    // On some systems a directory can be opened as a stream and fails only when read. Testing
    // first lets it be reported as a missing file, and the error code form keeps the test from
    // throwing.
    if (!std::filesystem::is_directory(path, ec)) in.open(path, std::ios::in | std::ios::binary);
    if (!in.is_open()) fatal_missing_install_file(v, kNoRidoda);
    std::string abundance_line, mass_line;
    for (int n = 1; n <= 2 * z; ++n) {
        std::string& line = n == 2 * z - 1 ? abundance_line : mass_line;
        if (!std::getline(in, line)) {
            fatal("Error reading " + path.string() + ", line " + std::to_string(n) +
                  ": end of file before the isotopes of element " + std::to_string(z));
        }
    }
    NaturalIsotopes iso;
    iso.abundance = isotope_fields(abundance_line, path.string(), 2 * z - 1);
    iso.mass = isotope_fields(mass_line, path.string(), 2 * z);
    return iso;
}

// ---- "pscoef.dat" ---------------------------------------------------------------------------

struct ElementLine {
    float rho = 0, atrho = 0, vfermi = 0;
    std::array<float, kCoefficients> coeff{};
};

// Element line z (the first seven values) and coefficient line z, in one pass over the file.
ElementLine read_pscoef(const Vlkcom& v, int z) {
    auto in = open_or_stop(v, "pscoef.dat", kNoPscoef);
    ElementLine e;
    // Each pass overwrites the same fields, so after the loop they hold the values of element z.
    for (int k = 1; k <= z; ++k) {
        int zk = 0;
        float unused1 = 0, unused2 = 0, unused3 = 0;
        in->read(zk, unused1, unused2, unused3, e.rho, e.atrho, e.vfermi);
    }
    // The coefficient block starts only after all 92 element lines, so the rest are passed over.
    // For z = 14, that is 14 lines read and 78 skipped, then 14 coefficient records.
    for (int k = z + 1; k <= kElements; ++k) in->read();
    std::array<float, 1 + kCoefficients> line{};
    for (int k = 1; k <= z; ++k) read_numbers(*in, line);
    // A coefficient record has nine numbers; the first is not a coefficient and is left out.
    std::copy(line.begin() + 1, line.end(), e.coeff.begin());
    return e;
}

// ---- user stopping-parameter files ----------------------------------------------------------

// The eight coefficients of the user's file for one leg of the current spectrum.
void read_user_coefficients(Vlkcom& v, int g, int leg, int iel, std::string_view geo_file) {
    const std::string& file = v.stopping_set.stop_file(g, leg, iel);
    const std::string names = fmt::pad(file, 20) + " given in geo " + fmt::pad(geo_file, 20);
    auto in = FreeFormReader::open(resolve_input_file(file));
    if (!in) {
        v.platform->message(" Stopping power parameter file " + names + " does not exist");
        fatal("Please correct this");
    }
    std::array<float, kCoefficients> a{};
    // All eight values go into a local array first, so a short file stops the run before any
    // coefficient of this leg is replaced.
    if (!std::apply([&in](auto&... x) { return in->try_read(x...); }, a)) {
        v.platform->message(" Need 8 parameters-for ZBL90 stopping power-in file " + names);
        fatal("Please correct this");
    }
    for (int k = 1; k <= kCoefficients; ++k) {
        v.stopping_set.mcoeff(g, leg, iel, k) = a[static_cast<std::size_t>(k - 1)];
    }
}

void set_neutron(Vlkcom& v, int iel) {
    SampleElement& e = v.sample_element;
    // Slots 2 to 6 are zeroed as well, so ISOTOPES counts exactly one isotope for the neutron.
    for (int j = 1; j <= kIsotopes; ++j) {
        e.ISABUN(iel, j) = j == 1 ? 1.0f : 0.0f;
        e.ISMASS(iel, j) = j == 1 ? 1.0f : 0.0f;
    }
    e.atrho(iel) = 4.271f;
    e.vfermi(iel) = 0.0f;
    FArray<float, 4>& mcoeff = v.stopping_set.mcoeff;
    // Unlike the table branch of DATAIN, this covers the whole spectrum range of the array and not
    // just spectrum g.
    for (auto g = mcoeff.lbound(1); g <= mcoeff.ubound(1); ++g)
        for (int leg = 1; leg <= 2; ++leg)
            for (int k = 1; k <= kCoefficients; ++k) mcoeff(g, leg, iel, k) = 0.0f;
}

// ---- "scoef.95a", "scoef.95b" ---------------------------------------------------------------

bool needs_zbl2000_table(const Vlkcom& v) {
    const int ngeom = v.sizing.ngeom(v.isample);
    for (int g = 1; g <= ngeom; ++g) {
        for (int leg = 1; leg <= 2; ++leg) {
            for (int i = 1; i <= v.sizing.nels; ++i) {
                const StoppingModel model = v.stopping_set.stop_model(g, leg, i);
                if (model == StoppingModel::kZbl2000 ||
                    (model == StoppingModel::kGenerator && v.geometry_setup.charge_state_from_file(g, leg)))
                    return true;
            }
        }
    }
    return false;
}

// Two header lines, then 93 records of N numbers into stopc(row, first_column ..).
template <std::size_t N>
void read_stopc_columns(FreeFormReader& in, FArray<float, 2>& stopc, int first_column) {
    in.read();
    in.read();
    // The row number is the position of the record in the file. With first_column 17 and N = 38, k
    // runs from 0 to 37 and fills columns 17 to 54.
    std::array<float, N> record{};
    for (int row = 1; row <= 93; ++row) {
        read_numbers(in, record);
        for (std::size_t k = 0; k < N; ++k) stopc(row, first_column + static_cast<int>(k)) = record[k];
    }
}

}  // namespace

void DATAIN(Vlkcom& v, int g, int z, float mass, int iel, std::string_view geo_file) {
    SampleElement& e = v.sample_element;
    if (!e.vfermi.allocated()) return;
    // This test has to precede the range check, which would stop the run for z = 0. The exact
    // comparison holds because ID assigns the literal 1.0f to the neutron.
    if (z == 0 && mass == 1.0f) {
        set_neutron(v, iel);
        return;
    }
    if (z < 1 || z > kElements) {
        fatal("No element data for atomic number " + std::to_string(z) + " (element " + std::to_string(iel) + ")");
    }

    const NaturalIsotopes iso = read_natural_isotopes(v, z);
    for (int j = 1; j <= kIsotopes; ++j) {
        e.ISABUN(iel, j) = iso.abundance[static_cast<std::size_t>(j - 1)];
        e.ISMASS(iel, j) = iso.mass[static_cast<std::size_t>(j - 1)];
    }

    const ElementLine line = read_pscoef(v, z);
    e.rho(iel) = line.rho;
    e.atrho(iel) = line.atrho == 0.0f ? 2.0f : line.atrho;
    e.vfermi(iel) = line.vfermi;
    // Both legs get the same table values, but only for spectrum g, so the caller repeats the call
    // for each spectrum, as BUFFERS does.
    for (int leg = 1; leg <= 2; ++leg)
        for (int k = 1; k <= kCoefficients; ++k)
            v.stopping_set.mcoeff(g, leg, iel, k) = line.coeff[static_cast<std::size_t>(k - 1)];

    // This must follow the table copy, which would otherwise overwrite the user's values. A leg
    // without a file of its own keeps the table's coefficients.
    for (int leg = 1; leg <= 2; ++leg) {
        if (v.stopping_set.stop_from_file(g, leg, iel)) read_user_coefficients(v, g, leg, iel, geo_file);
    }
}

void NDATAIN(Vlkcom& v) {
    const int ngeom = v.sizing.ngeom(v.isample);
    GeometrySetup& geo = v.geometry_setup;
    int zmax = 0;
    for (int g = 1; g <= ngeom; ++g) {
        for (int leg = 1; leg <= 2; ++leg) {
            const int z1 = geo.z1(g, leg);
            // Checked for every leg before the file is opened, since z1 later serves as an index
            // into lambda. With ions of z1 = 1 and 14, zmax is 14 and lambda gets 15 slots, slot 0
            // staying 0.
            if (z1 < 0 || z1 > kElements) {
                fatal("No screening length for the ion of atomic number " + std::to_string(z1) + " in spectrum " +
                      std::to_string(g));
            }
            zmax = std::max(zmax, z1);
        }
    }
    // The screening-length factor (8th value) of every element line up to the heaviest ion.
    std::vector<float> lambda(static_cast<std::size_t>(zmax) + 1, 0.0f);
    if (zmax > 0) {
        auto in = open_or_stop(v, "pscoef.dat", kNoPscoef);
        std::array<float, 8> line{};
        for (int k = 1; k <= zmax; ++k) {
            read_numbers(*in, line);
            lambda[static_cast<std::size_t>(k)] = line[7];
        }
    }
    for (int leg = 1; leg <= 2; ++leg)
        for (int g = 1; g <= ngeom; ++g) geo.ambda(g, leg) = lambda[static_cast<std::size_t>(geo.z1(g, leg))];
}

void STOPC00(Vlkcom& v) {
    Installation& inst = v.installation;
    // Cleared here because load_stopc only ever raises the flag.
    inst.scoef_missing = false;
    if (!needs_zbl2000_table(v)) return;
    load_stopc(v);
}

void load_stopc(Vlkcom& v) {
    Installation& inst = v.installation;
    auto a = FreeFormReader::open(install_file(v, "scoef.95a"));
    auto b = FreeFormReader::open(install_file(v, "scoef.95b"));
    // Both files are opened before either is read, so a missing second file cannot leave the table
    // half filled. The flag is raised before the stop, as that call does not come back.
    if (!a || !b) {
        inst.scoef_missing = true;
        fatal_missing_install_file(v, kNoScoef);
    }
    // The table is allocated on the first load and overwritten in place by later ones; 16 and 38
    // columns make up the 54.
    if (!inst.stopc.allocated()) inst.stopc.allocate("stopc", 93, 54);
    read_stopc_columns<16>(*a, inst.stopc, 1);
    read_stopc_columns<38>(*b, inst.stopc, 17);
}

void CHUCOEFF(Vlkcom& v) {
    FArray<float, 2>& chucoef = v.straggling_tables.chucoef;
    if (!chucoef.allocated()) chucoef.allocate("chucoef", 4, kChuZMax);
    copy_chu_coefficients(chucoef);
}

std::string FULLNAME_EDIT(std::string_view name) {
    const std::string n = fmt::trim(fmt::first(name, 5));
    std::size_t k = 0;
    while (k < n.size() && n[k] >= '0' && n[k] <= '9') ++k;
    // An empty name also ends here, with k and the size both 0. A name without digits goes on to
    // the next line, where the moved part is empty.
    if (k == n.size()) return n;
    return n.substr(k) + n.substr(0, k);
}

}  // namespace vlk
