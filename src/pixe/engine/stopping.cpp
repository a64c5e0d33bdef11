/*
 * Turns two coefficient files into stopping-power tables and interpolates them for compounds. The
 * coefficients become rows indexed by atomic number; the proton fit reads them directly, and the
 * helium fit scales the proton result. For each element marked present, electronic and nuclear
 * parts are added on an even energy grid and stored with their slopes. Compound lookups then need
 * just those tables, so the tables must be built first, for the elements of the compound.
 */
#include "pixe/engine/stopping.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "pixe/engine/elements.h"
#include "platform/paths.h"

namespace vlk::zorix {

namespace {

std::ifstream openCoefFile(const std::string& path) {
    std::ifstream in(resolve_input_file(path));
    if (!in) engineError("\ncannot open '%s' for read\n", path.c_str());
    return in;
}

// Values are read by whitespace, not by line, so a row may wrap. A missing value shifts those
// after it, and the error then names a later row than the faulty one.
void readRows(std::ifstream& in, const std::string& path, StoppingCoefs& rows, int first, int count) {
    std::string line;
    // Two heading lines precede the numbers; without this skip their text would be parsed as
    // coefficients.
    for (int i = 0; i < 2; ++i) std::getline(in, line);
    for (int row = 1; row <= 93; ++row)
        for (int k = 0; k < count; ++k) {
            double v = 0;
            if (!(in >> v))
                engineError("\nERROR: Bad format in stopping coefficient file '%s' (Z=%d)\n", path.c_str(), row);
            rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(first + k)] = static_cast<float>(v);
        }
}

}  // namespace

StoppingCoefs readStoppingCoefFiles(const std::string& fileA, const std::string& fileB) {
    std::ifstream a = openCoefFile(fileA);
    std::ifstream b = openCoefFile(fileB);
    // Row 0 stays zero so that the atomic number is the index. File A fills columns 1 to 16 and
    // file B columns 17 to 54.
    StoppingCoefs rows(94);
    for (auto& r : rows) r.fill(0);
    readRows(a, fileA, rows, 1, 16);
    readRows(b, fileB, rows, 17, 38);
    return rows;
}

// Here t is the energy per unit of projectile mass, so ions of different mass share one fit.
double protonElectronicStopping(const StoppingCoefs& coefs, int Z2, double t) {
    const auto& c = coefs[static_cast<std::size_t>(Z2)];
    if (t <= 0) return 0;
    if (t > 10000) {
        const double x = std::log(t) / t;
        return c[17] + c[18] * x + c[19] * x * x + c[20] / x;
    }
    // The low and high energy branches are joined as slow * shigh / (slow + shigh), which lets the
    // smaller one dominate.
    auto middle = [&](double u) {
        const double slow = c[9] * std::pow(u, static_cast<double>(c[10])) + c[11] * std::pow(u, static_cast<double>(c[12]));
        const double shigh = c[13] / std::pow(u, static_cast<double>(c[14])) * std::log(c[15] / u + c[16] * u);
        return slow * shigh / (slow + shigh);
    };
    if (t > 10) return middle(t);
    // The power law starts from the fit at 10, so the two pieces meet there. For Z2 = 6 and t =
    // 2.5 the factor is 0.25 to the power 0.35, about 0.62.
    return middle(10) * std::pow(t / 10, Z2 <= 6 ? 0.35 : 0.45);
}

// The caller must size out to at least the length of E.
void ionElectronicStoppingTable(const StoppingCoefs& coefs, int Z1, int Z2, double M1,
                                std::span<const double> E, std::span<double> out) {
    if (Z1 < 1 || Z1 > 92) engineError("\nError: Z1 must be between 1 and 92 (%d)\n", Z1);
    if (Z2 < 1 || Z2 > 92) engineError("\nError: Z2 must be between 1 and 92 (%d)\n", Z2);
    if (E.empty()) engineError("\nError: I need at least one energy  \n");
    // Heavier ions are refused when the engine is set up; their stopping is not tabulated.
    if (Z1 > 2) engineError("\nERROR: PIXE is available for hydrogen and helium beams only (Z1=%d)\n", Z1);
    // A mass below 1 means "not given" and selects the mass in column 3 of the ion's row.
    if (M1 < 1) M1 = coefs[static_cast<std::size_t>(Z1)][3];
    for (std::size_t i = 0; i < E.size(); ++i) {
        const double t = E[i] / M1;
        if (Z1 == 1) {
            out[i] = protonElectronicStopping(coefs, Z2, t);
            continue;
        }
        // The helium fit is held at t = 1 from below; the square root further down carries the
        // result on to zero.
        const double tp = std::max(t, 1.0);
        const double B = std::log(tp);
        const double A = std::min(30.0, 0.2865 + 0.1266 * B - 0.001429 * B * B + 0.02402 * B * B * B -
                                            0.01135 * std::pow(B, 4) + 0.001475 * std::pow(B, 5));
        const double hroot = 1 + (0.007 + 0.00005 * Z2) * std::exp(-(7.6 - B) * (7.6 - B));
        // The 4 is the squared charge of helium, and 1 - exp(-A) reduces it for electrons the ion
        // still carries.
        double S = 4 * protonElectronicStopping(coefs, Z2, tp) * (1 - std::exp(-A)) * hroot * hroot;
        // At t = 0.25 this gives half the value at t = 1, and at t = 0 it gives 0.
        if (t < 1) S *= std::sqrt(t);
        out[i] = S;
    }
}

// Fills out and returns its largest value, or 0 when E is empty.
double nuclearStoppingZBL(const StoppingCoefs& coefs, int Z1, int Z2, double M1, double M2,
                          std::span<const double> E, std::span<double> out) {
    if (M1 < 1) M1 = coefs[static_cast<std::size_t>(Z1)][3];
    if (M2 < 1) M2 = coefs[static_cast<std::size_t>(Z2)][3];
    const double a = (M1 + M2) * (std::pow(Z1, 0.23) + std::pow(Z2, 0.23));
    double largest = 0;
    for (std::size_t i = 0; i < E.size(); ++i) {
        const double eps = 32.53 * M2 * E[i] / (Z1 * Z2 * a);
        double sn = 0;
        // Zero energy is the first point of each table; the general formula would give 0/0 there.
        if (eps == 0)
            sn = 0;
        else if (eps >= 30)
            sn = std::log(eps) / (2 * eps);
        else
            sn = 0.5 * std::log(1 + 1.1383 * eps) / (eps + 0.01321 * std::pow(eps, 0.21226) + 0.19593 * std::sqrt(eps));
        out[i] = sn * 8.462 * Z1 * Z2 * M1 / a;
        largest = std::max(largest, out[i]);
    }
    return largest;
}

namespace {
// The most points of a stopping table: 2 GeV at the 2 keV steps of protons, far above any
// beam of PIXE.
constexpr double kMostTablePoints = 1e6;
}  // namespace

void createStoppingTables(const StoppingCoefs& coefs, const ExperimentRecord& exp, int maxZ,
                          const std::vector<int>& present, double dE, std::vector<StoppingTable>& table) {
    table.assign(static_cast<std::size_t>(maxZ + 1), StoppingTable{});
    // The negated comparisons also refuse NaN, which a plain "<= 0" test would let through.
    if (!(dE > 0) || !(exp.beamEnergy > 0) || !std::isfinite(exp.beamEnergy))
        engineError("\nError: I need at least one energy  \n");
    // The table's length is decided before any conversion: a beam energy that would need more
    // points (one a fit with a wild amplitude may try) is refused.
    if (!(1.1 * exp.beamEnergy / dE < kMostTablePoints))
        engineError("\nError: a beam energy of %g keV is beyond the stopping tables (at most %g keV)\n",
                    exp.beamEnergy, kMostTablePoints * dE / 1.1);
    for (int Z = 1; Z <= maxZ; ++Z) {
        // Absent elements keep a default entry without grid points, so they must not be looked up
        // later.
        if (!present[static_cast<std::size_t>(Z)]) continue;
        StoppingTable& T = table[static_cast<std::size_t>(Z)];
        T.dE = dE;
        T.Emax = 1.1 * exp.beamEnergy;
        // Rounding up and adding one puts the last point at or above Emax: 1000 keV with dE = 3
        // gives 367 steps, 368 points and a last energy of 1101. There are at least two points,
        // which the slopes below rely on.
        T.n = static_cast<int>(std::ceil(T.Emax / dE)) + 1;
        const auto n = static_cast<std::size_t>(T.n);
        T.E.resize(n);
        T.S.resize(n);
        T.dSdE.resize(n);
        for (std::size_t i = 0; i < n; ++i) T.E[i] = static_cast<double>(i) * dE;
        std::vector<double> se(n), sn(n);
        ionElectronicStoppingTable(coefs, exp.Z1, Z, exp.ionIsoMass, T.E, se);
        // The mass of -1 makes the function take the target's mass from the coefficients.
        nuclearStoppingZBL(coefs, exp.Z1, Z, exp.ionIsoMass, -1, T.E, sn);
        for (std::size_t i = 0; i < n; ++i) T.S[i] = (se[i] + sn[i]) * 0.001;
        for (std::size_t i = 0; i + 1 < n; ++i) T.dSdE[i] = (T.S[i + 1] - T.S[i]) / (T.E[i + 1] - T.E[i]);
        // The last point has no right neighbour, so it repeats the slope before it.
        T.dSdE[n - 1] = T.dSdE[n - 2];
    }
}

void createStoppingTables(const std::string& dbPath, const ExperimentRecord& exp, int maxZ,
                          const std::vector<int>& present, double dE, std::vector<StoppingTable>& table) {
    const std::filesystem::path folder(dbPath);
    const StoppingCoefs coefs =
        readStoppingCoefFiles((folder / "SCOEF.95A").string(), (folder / "SCOEF.95B").string());
    createStoppingTables(coefs, exp, maxZ, present, dE, table);
}

// Sums the elements' stopping weighted by atomic fraction, interpolating linearly from the grid
// point below E.
double compoundStopping(const CompoundRecord& comp, const std::vector<StoppingTable>& table, double E) {
    double S = 0;
    for (std::size_t j = 0; j < comp.elems.size(); ++j) {
        const StoppingTable& T = table[static_cast<std::size_t>(comp.elems[j].Z)];
        // Past the table's end (a beam above 1.1 times the set-up energy) the last slope goes on.
        const double x = std::floor(E / T.dE);
        // The index is limited while still a double, because converting an oversized value to int
        // is undefined. With dE = 2 and E = 7, k is 3 and the slope covers the remaining 1 keV.
        const int k = x > 0.0 ? (x < static_cast<double>(T.n - 1) ? static_cast<int>(x) : T.n - 1) : 0;
        const auto kk = static_cast<std::size_t>(k);
        S += comp.atFrac[j] * (T.S[kk] + (E - T.E[kk]) * T.dSdE[kk]);
    }
    return S;
}

}  // namespace vlk::zorix
