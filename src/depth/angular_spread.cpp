#include "depth/angular_spread.h"

#include <algorithm>

#include "toolbox/format.h"
#include "toolbox/numerics.h"

namespace vlk {
namespace {

// Table rows 1..n of one element and spectrum: energy in column 1 (falling with the row),
// the factor in column c.
struct FactorTable {
    const FArray<float, 4>& t;
    int e, g, c, n;
    float energy(int i) const { return t(e, i, g, 1); }
    float factor(int i) const { return t(e, i, g, c); }
};

// The factor at energy E, searching from row k on; k moves to the bracketing row. Past
// the rows the table defines (energies that do not fall, or a start row at the end) the
// factor of the last row is taken.
float lookup(const FactorTable& t, float E, int& k) {
    k = std::clamp(k, 1, t.n);
    if (E >= t.energy(k)) return t.factor(k);
    if (t.energy(t.n) >= E) return t.factor(t.n);
    for (int i = k; i <= t.n - 1; ++i) {
        if (t.energy(i) >= E && E >= t.energy(i + 1)) {
            k = i;
            return INTERP2PTS(t.energy(i), t.factor(i), t.energy(i + 1), t.factor(i + 1), E);
        }
    }
    return t.factor(t.n);
}

// The diagnostic of a factor that is not positive: the rows around k and the energy.
void report(SimulationNotes& notes, const FactorTable& t, int k, float E, bool path) {
    const int next = std::min(k + 1, t.n);
    fmt::Line line;
    line.list(path ? "auxs 0:" : "auxk 0:");
    if (path) line.list(t.c);
    line.list(t.energy(k), t.factor(k), t.energy(next), t.factor(next), E);
    notes.message(line.str());
}

// Rows of element e's tables: every element keeps the row count of its own energy-spread
// table (the builders fill rows 1..depth_npts), kept within the tables' extent.
int rows(const DepthTables& t, int e, int g) {
    return std::min(t.depth_npts(g, e), static_cast<int>(t.s_as.ubound(2)));
}

bool has_tables(const DepthTables& t, int e, int g) {
    return t.depth_mode(g, e) == DepthMode::kProgram && rows(t, e, g) >= 2;
}

}  // namespace

void angular_path_factor(const DepthTables& dt, SimulationNotes& notes, int g, int e, float E, int leg, int& k,
                         float& f) {
    if (!has_tables(dt, e, g)) {
        f = 1.0f;
        return;
    }
    const FactorTable t{dt.s_as, e, g, leg + 1, rows(dt, e, g)};
    f = lookup(t, E, k);
    if (f <= 0.0f) report(notes, t, k, E, true);
}

void angular_kinematic_factor(const DepthTables& dt, SimulationNotes& notes, int g, int e, float E, int& k,
                              float& f) {
    if (!has_tables(dt, e, g)) {
        f = 1.0f;
        return;
    }
    const FactorTable t{dt.k_as, e, g, 2, rows(dt, e, g)};
    f = lookup(t, E, k);
    if (f <= 0.0f) report(notes, t, k, E, false);
}

ExitFactors exit_factors(const DepthTables& dt, SimulationNotes& notes, int g, int e, float E, bool path,
                         bool kinematic, int& pk) {
    ExitFactors f;
    int ps = 1;
    if (path) angular_path_factor(dt, notes, g, e, E, 2, ps, f.path);
    if (kinematic) angular_kinematic_factor(dt, notes, g, e, E, pk, f.kinematic);
    return f;
}

}  // namespace vlk
