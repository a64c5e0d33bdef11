/*
 * Turns rows of the absorption table into the fraction of an X-ray line that gets through a stack
 * of foils. createFilterTransmissions hands a running record from foil to foil for the elements
 * present; lineTransmissions multiplies it by an exponential whose coefficient comes from
 * compoundAttenuation, which finds the grid interval once and sums elementAttenuation over the
 * foil's elements. The coefficients must already be per atom areal density, as readXAbsCoefs
 * scales them, and the foil thickness in the matching unit.
 */
#include "pixe/engine/attenuation.h"

#include <cmath>

#include "pixe/engine/data_files.h"

namespace vlk::zorix {

double elementAttenuation(int i, const AbsRecord& r, int Z, double E) {
    double Elo = kAbsGrid[static_cast<std::size_t>(i - 1)], Ehi = kAbsGrid[static_cast<std::size_t>(i)];
    double mulo = r[static_cast<std::size_t>(i)], muhi = r[static_cast<std::size_t>(i + 1)];
    const int n = Z <= 10 ? 0 : (Z <= 27 ? 1 : (Z <= 51 ? 4 : 9));
    // An edge inside the interval narrows it to the side E lies on: with ends 4 and 8, an edge at
    // 7 and E = 5, the upper end becomes 7 with the value just below the edge. Otherwise the
    // log-log line would run across the jump.
    for (int j = 1; j <= n; ++j) {
        const double c = r[static_cast<std::size_t>(24 + j)];
        if (c > 0 && c > Elo && E > c) {
            Elo = c;
            mulo = r[static_cast<std::size_t>(35 + 2 * (j - 1))];
        } else if (c > 0 && Ehi > c && c > E) {
            Ehi = c;
            muhi = r[static_cast<std::size_t>(34 + 2 * (j - 1))];
        }
    }
    // An element without attenuation data (no row in the file) absorbs nothing.
    if (!(mulo > 0) || !(muhi > 0)) return 0;
    const double s = std::log(muhi / mulo) / std::log(Ehi / Elo);
    return std::exp(std::log(muhi) - s * std::log(Ehi) + s * std::log(E));
}

double compoundAttenuation(const std::vector<AbsRecord>& abs, const CompoundRecord& comp, double E) {
    // An energy off the grid gives 0, hence a transmission of 1. The upper limit also guarantees
    // that the search below stops inside the grid.
    if (!(E >= kAbsGrid.front()) || E >= kAbsGrid.back()) return 0;
    int i = 1;
    while (E > kAbsGrid[static_cast<std::size_t>(i)]) ++i;
    double mu = 0;
    for (std::size_t j = 0; j < comp.elems.size(); ++j) {
        const int Z = comp.elems[j].Z;
        if (Z < 1 || Z >= static_cast<int>(abs.size())) continue;
        mu += comp.atFrac[j] * elementAttenuation(i, abs[static_cast<std::size_t>(Z)], Z, E);
    }
    return mu;
}

void lineTransmissions(const std::vector<LineRecord>& energies, const std::vector<AbsRecord>& abs, int Z,
                       const FoilRecord& foil, double pathFactor, const LineRecord* previous, LineRecord& out) {
    const double b = -(foil.thick * pathFactor);
    const LineRecord& e = energies[static_cast<std::size_t>(Z)];
    auto apply = [&](auto slots) {
        for (int s : slots) {
            const auto k = static_cast<std::size_t>(s);
            out[k] = std::exp(b * compoundAttenuation(abs, foil.comp, e[k]));
            if (previous) out[k] *= (*previous)[k];
        }
    };
    if (Z < 54 && e[1] > 0) apply(kKSlots);
    if (Z > 60 && e[21] > 0) apply(kMSlots);
    if (Z > 30 && e[9] > 0) apply(kLSlots);
}

void createFilterTransmissions(int maxZ, const std::vector<LineRecord>& energies,
                               const std::vector<AbsRecord>& abs, const std::vector<int>& present,
                               FilterRecord& filter) {
    filter.nTrans = maxZ + 1;
    filter.Trans.assign(static_cast<std::size_t>(filter.nTrans), LineRecord{});
    for (int Z = 1; Z <= maxZ; ++Z) {
        if (!present[static_cast<std::size_t>(Z)]) continue;
        LineRecord& t = filter.Trans[static_cast<std::size_t>(Z)];
        t = unitTransmission();
        for (const FoilRecord& foil : filter.foils) {
            // The copy is needed because lineTransmissions overwrites a slot before multiplying by
            // the previous one; given t itself it would square the new factor and lose the earlier
            // foils.
            const LineRecord before = t;
            lineTransmissions(energies, abs, Z, foil, filter.pathFactor, &before, t);
        }
    }
}

}  // namespace vlk::zorix
