/*
 * Turns a layered sample, a beam and atomic data into X-ray counts per element and line.
 * createLayers walks down from the surface and gives each layer its attenuation data first, then
 * its energy grid, because the grid's fineness depends on the largest attenuation found.
 * sampleYields must run afterwards on the same layer records: it fills in cross sections and
 * transmissions at the grid points, integrates them, and adds each layer's counts to the totals.
 * The layer records carry the shared state, with the exit energy of one layer becoming the entry
 * energy of the next.
 */
#include "pixe/engine/yield.h"

#include <cmath>

#include "pixe/engine/attenuation.h"
#include "pixe/engine/cross_sections.h"
#include "pixe/engine/elements.h"
#include "pixe/engine/stopping.h"

namespace vlk::zorix {

namespace {

constexpr double kElementaryChargeMicroC = 1.60217646e-13;   // uC
// The grid criteria tighten as segments shrink; a segment this many halvings deep is accepted
// whatever they say (a guard against a stopping power of 0 or not a number).
constexpr int kMaxDepth = 40;

ESxPoint point(const FoilRecord& foil, const std::vector<StoppingTable>& spt, double E, double x) {
    return {E, compoundStopping(foil.comp, spt, E), x};
}

}  // namespace

// Each layer keeps a pointer into MatArray, so that vector must neither go away nor reallocate
// while lyrarray is in use. The layer count returned is what sampleYields expects as nLayersUsed;
// records beyond it stay at their defaults.
int createLayers(const ExperimentRecord& exp, const std::vector<FoilRecord>& MatArray,
                 const std::vector<LineRecord>& energies, const std::vector<AbsRecord>& abs,
                 const std::vector<StoppingTable>& spt, const std::vector<int>& present, int nlayers,
                 std::vector<LayerRecord>& lyrarray) {
    // Sized once before the loop, so the references to the current layer and the one above stay
    // valid. Entry 0 stands for the surface and lets layer 1 start without a special case.
    lyrarray.assign(static_cast<std::size_t>(nlayers + 1), LayerRecord{});
    lyrarray[0].Eout = exp.beamEnergy;
    int used = 0;
    for (int L = 1; L <= nlayers; ++L) {
        LayerRecord& layer = lyrarray[static_cast<std::size_t>(L)];
        const LayerRecord& above = lyrarray[static_cast<std::size_t>(L - 1)];
        layer.foil = &MatArray[static_cast<std::size_t>(L - 1)];
        // depthTop and thick are lengths along the incoming beam, not perpendicular depths;
        // layerYieldIntegration multiplies by cosInc to convert them.
        layer.depthTop = above.depthTop + above.thick;
        layer.Ein = above.Eout;
        const double maxAtt = createLayerArrays(exp, energies, abs, present, layer);
        createSublayers(exp, *layer.foil, spt, maxAtt, layer);
        used = L;
        // Once the beam has dropped to the final energy, deeper layers receive nothing to
        // integrate and are left out.
        if (layer.Eout <= exp.finalEnergy) break;
    }
    return used;
}

// Prepares one slot per element of the layer's compound and returns the largest attenuation of its
// K and L lines, which controls how finely the grid is split. With no element above Z = 10 it
// returns 0, and then only the change in stopping refines the grid.
double createLayerArrays(const ExperimentRecord& exp, const std::vector<LineRecord>& energies,
                         const std::vector<AbsRecord>& abs, const std::vector<int>& present, LayerRecord& layer) {
    const FoilRecord& foil = *layer.foil;
    const auto n = static_cast<std::size_t>(foil.comp.nElem);
    layer.nTrc = foil.comp.nElem;
    layer.TrcAtnum.resize(n);
    layer.ResYldArray.assign(n, TraceResult{});
    layer.SecResArray.assign(n, TraceWork{});
    layer.TrcUse.assign(n, 0);
    layer.nTrans = exp.maxZ + 1;
    layer.Trans.assign(static_cast<std::size_t>(layer.nTrans), LineRecord{});
    // Covers every present element, not just those in this layer, because lines excited in deeper
    // layers must pass through this one on their way out.
    for (int Z = 1; Z <= exp.maxZ; ++Z)
        if (present[static_cast<std::size_t>(Z)])
            lineTransmissions(energies, abs, Z, foil, 1 / exp.cosExit, nullptr, layer.Trans[static_cast<std::size_t>(Z)]);
    double maxAtt = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const int Z = foil.comp.elems[i].Z;
        layer.TrcAtnum[i] = Z;
        layer.ResYldArray[i].Z = Z;
        layer.SecResArray[i].Z = Z;
        layer.TrcUse[i] = Z > 10;
        if (Z <= 10) continue;
        const LineRecord& e = energies[static_cast<std::size_t>(Z)];
        layer.ResYldArray[i].energy = e;
        LineRecord& mu = layer.SecResArray[i].mu;
        // Lines that are not filled keep an attenuation of 0, which later steps take as the sign
        // to skip them. M lines are filled but do not count towards maxAtt.
        auto fill = [&](auto slots, bool counts) {
            for (int s : slots) {
                const auto k = static_cast<std::size_t>(s);
                mu[k] = compoundAttenuation(abs, foil.comp, e[k]);
                if (counts && mu[k] > maxAtt) maxAtt = mu[k];
            }
        };
        if (Z <= 53 && e[1] > 0) fill(kKSlots, true);
        if (Z > 60 && e[21] > 0) fill(kMSlots, false);
        if (Z > 30 && e[9] > 0) fill(kLSlots, true);
    }
    return maxAtt;
}

// Walks from p1 down in energy to p2, halving the energy interval until it is fine enough, and
// returns the path length covered. Each accepted segment appends its midpoint and its end, so a
// grid that begins with one point always has an odd size and forms Simpson triples. p1 is passed
// by value because appending may reallocate the grid it was taken from.
double subdivideSublayers(const ExperimentRecord& exp, const FoilRecord& foil, const std::vector<StoppingTable>& spt,
                          double maxAtt, double thick, ESxPoint p1, ESxPoint& p2, std::vector<ESxPoint>& grid,
                          int depth) {
    const double k = maxAtt * exp.cosRatio;
    const double a1 = std::exp(-k * p1.x);
    const double R = a1 > 1e-7 ? std::exp(k * (p1.x - p2.x)) / a1 : 1;
    // Relative change in stopping, weighted by the energy still left. Stopping of 10 and 10.1
    // gives 0.00995 at full beam energy, which splits, but 0.00498 at half of it, which passes the
    // 0.005 limit.
    const double dS = std::fabs(p1.S - p2.S) * (p1.E / exp.beamEnergy) / ((p1.S + p2.S) / 2);
    const bool split = dS >= 0.005 || R <= 0.997;
    if (split && depth < kMaxDepth) {
        const double Em = (p1.E + p2.E) / 2;
        // The midpoint's path is a first estimate that holds the stopping at its value in p1.
        ESxPoint pm = point(foil, spt, Em, p1.x + (p1.E - Em) / p1.S);
        // pm goes in by reference, so where this half reaches its end pm carries the integrated
        // path into the second half. The halves must therefore run in this order.
        const double d1 = subdivideSublayers(exp, foil, spt, maxAtt, thick, p1, pm, grid, depth + 1);
        if (thick > pm.x) {
            const double d2 = subdivideSublayers(exp, foil, spt, maxAtt, thick, pm, p2, grid, depth + 1);
            return d1 + d2;
        }
        return d1;
    }
    const double Em = (p1.E + p2.E) / 2;
    const double Sm = compoundStopping(foil.comp, spt, Em);
    // Energy loss divided by the Simpson-weighted mean stopping. From 1000 to 900 with stopping
    // 10, 10.5 and 11 this gives 600 / 63 = 9.52.
    double dx = (p1.E - p2.E) * 6 / (p1.S + 4 * Sm + p2.S);
    if (p1.x + dx <= thick) {
        grid.push_back({Em, Sm, p1.x + dx / 2});
        p2.x = p1.x + dx;
        grid.push_back(p2);
        return dx;
    }
    // The segment would overshoot the bottom, so it is cut there and the end energy recomputed
    // from the mean stopping: 3000 with a mean of 0.05 over a remaining 1000 ends at 2950.
    dx = thick - p1.x;
    p2.E = p1.E - (p1.S + p2.S) / 2 * dx;
    // Assigned exactly rather than summed, because createSublayers compares the last point with
    // the thickness for equality.
    p2.x = thick;
    const double Em2 = (p1.E + p2.E) / 2;
    grid.push_back(point(foil, spt, Em2, p1.x + dx / 2));
    grid.push_back(p2);
    return dx;
}

// Builds the grid in up to two stretches: first to 90 % of the entry energy, then, if the bottom
// was not reached, on to the final energy. Entering at 3000, the first stretch aims at 2700.
void createSublayers(const ExperimentRecord& exp, const FoilRecord& foil, const std::vector<StoppingTable>& spt,
                     double maxAtt, LayerRecord& layer) {
    layer.thick = foil.thick / exp.cosInc;
    layer.ESxArray.clear();
    layer.ESxArray.push_back(point(foil, spt, layer.Ein, 0));
    ESxPoint end = point(foil, spt, 0.9 * layer.Ein, 0);
    const double d1 =
        subdivideSublayers(exp, foil, spt, maxAtt, layer.thick, layer.ESxArray.front(), end, layer.ESxArray);
    const ESxPoint last = layer.ESxArray.back();
    if (last.x != layer.thick) {
        // A layer entered just above the final energy may already be below it after the first
        // stretch; the second stretch would then run upwards in energy.
        double d2 = 0;
        if (last.E > exp.finalEnergy) {
            ESxPoint final = point(foil, spt, exp.finalEnergy, 0);
            d2 = subdivideSublayers(exp, foil, spt, maxAtt, layer.thick, last, final, layer.ESxArray);
        }
        // The beam ran out inside the layer, so its thickness shrinks to the path actually
        // followed.
        if (d1 + d2 < layer.thick) layer.thick = d1 + d2;
    }
    layer.Eout = layer.ESxArray.back().E;
    layer.nSub = static_cast<int>(layer.ESxArray.size());
}

// Integrates cross section times transmission over path, written as an integral over energy by
// dividing by the stopping. Grid points are taken in overlapping triples: 0-1-2, then 2-3-4, and
// so on.
void layerYieldIntegration(int Z, const LineRecord& mu, const LayerRecord& layer, int trace,
                           const LineRecord& outside, int allowXEqCalc, double depthTop, double cosInc,
                           LineRecord& integral, LineRecord& meanDepth) {
    integral.fill(0);
    LineRecord depthIntegral{};
    const int nSub = layer.nSub;
    const auto row = [&](int k) { return static_cast<std::size_t>(trace * nSub + k); };
    for (int k = 1; k < nSub - 1; k += 2) {
        const ESxPoint* p = &layer.ESxArray[static_cast<std::size_t>(k - 1)];
        forComputedLines(Z, [&](int s) {
            const auto j = static_cast<std::size_t>(s);
            // Lines without attenuation, or almost fully absorbed at the segment's midpoint,
            // contribute nothing here.
            if (!(mu[j] > 0) || !(layer.SSTrsArray[row(k)][j] > 1e-5)) return;
            double f[3];
            for (int m = 0; m < 3; ++m)
                f[m] = layer.SSYldArray[row(k - 1 + m)][j] * layer.SSTrsArray[row(k - 1 + m)][j] / p[m].S;
            // Energy falls along the grid, so the Simpson step is negative and subtracting it
            // gives a positive yield: from 3000 to 2700 with f = 2 the step is -600.
            integral[j] -= simpsonStep(p[0].E, p[2].E, f[0], f[1], f[2]) * outside[j];
            if (allowXEqCalc != 0) {
                double g[3];
                for (int m = 0; m < 3; ++m) g[m] = f[m] * (depthTop + p[m].x) * cosInc;
                depthIntegral[j] -= simpsonStep(p[0].E, p[2].E, g[0], g[1], g[2]) * outside[j];
            }
        });
    }
    if (allowXEqCalc != 0)
        for (int s : kLineSlots) {
            const auto j = static_cast<std::size_t>(s);
            // A line with a zero integral keeps whatever meanDepth held before, which also avoids
            // dividing by zero.
            if (integral[j] > 0) meanDepth[j] = depthIntegral[j] / integral[j];
        }
}

// Overwrites the layer's yield but adds to total, so total has to start at zero before the first
// layer. A charge of 1 uC means about 6.24e12 protons, or half as many helium ions.
void accumulateLineYields(const ExperimentRecord& exp, int Z, double atFrac, const LineRecord& efficiency,
                          const LineRecord& integral, LineRecord& layerYield, LineRecord& total) {
    // Number of ions: the collected charge divided by Z1 elementary charges, the charge of a
    // fully stripped ion. The charge state of the beam (ionCharge) does not enter: a helium
    // beam counted as singly charged would give twice the ions the charge carried.
    const double N = exp.charge / (exp.Z1 * kElementaryChargeMicroC);
    auto add = [&](auto slots) {
        for (int s : slots) {
            const auto j = static_cast<std::size_t>(s);
            const double Y = atFrac * N * exp.solidAngleFrac * efficiency[j] * integral[j];
            layerYield[j] = Y;
            total[j] += Y;
        }
    };
    if (Z >= 11 && Z <= 53) add(kKSlots);
    if (Z >= 30) add(kLSlots);
    if (Z >= 60) add(kMSlots);
}

// Per-point arrays are laid out trace by trace, nSub entries each, matching the row index in
// layerYieldIntegration.
void sampleYields(const ExperimentRecord& exp, const std::vector<AbsRecord>& abs, const std::vector<FCKRecord>& fck,
                  const std::vector<LineRecord>& efficiency, int nLayersUsed, const FilterRecord& filter,
                  std::vector<LayerRecord>& lyrarray, std::vector<LineRecord>& results) {
    LineRecord sigma{}, integral{};
    for (int L = 1; L <= nLayersUsed; ++L) {
        LayerRecord& layer = lyrarray[static_cast<std::size_t>(L)];
        const auto nSub = static_cast<std::size_t>(layer.nSub);
        layer.SSTrsArray.assign(static_cast<std::size_t>(layer.nTrc) * nSub, LineRecord{});
        layer.SSYldArray.assign(static_cast<std::size_t>(layer.nTrc) * nSub, LineRecord{});
        for (int i = 0; i < layer.nTrc; ++i) {
            const auto ii = static_cast<std::size_t>(i);
            if (!layer.TrcUse[ii]) continue;
            const int Z = layer.TrcAtnum[ii];
            const LineRecord& mu = layer.SecResArray[ii].mu;
            double M2 = 0;
            Z2mass(Z, M2, 'n');
            for (std::size_t k = 0; k < nSub; ++k) {
                const ESxPoint& p = layer.ESxArray[k];
                LineRecord& T = layer.SSTrsArray[ii * nSub + k];
                forComputedLines(Z, [&](int s) {
                    const auto j = static_cast<std::size_t>(s);
                    // p.x runs along the incoming beam; cosRatio turns it into the path out to the
                    // layer's top. At normal incidence and an exit angle of 60 degrees that path
                    // is twice as long.
                    if (mu[j] > 0) T[j] = std::exp(-mu[j] * exp.cosRatio * p.x);
                });
                xrayProductionCrossSections(abs[static_cast<std::size_t>(Z)], fck[static_cast<std::size_t>(Z)], exp.Z1,
                                            Z, M2, p.E, sigma);
                layer.SSYldArray[ii * nSub + k] = sigma;
            }
            LineRecord outside{};
            for (int s : kLineSlots) {
                const auto j = static_cast<std::size_t>(s);
                // The first grid point lies at path 0, so its transmission is 1 for lines with
                // attenuation and 0 for the rest, which clears the factor of lines not computed.
                double t = layer.SSTrsArray[ii * nSub][j] * filter.Trans[static_cast<std::size_t>(Z)][j];
                // Light from layer 3 crosses layers 2 and 1 in full before it meets the filter.
                for (int above = L - 1; above >= 1; --above)
                    t *= lyrarray[static_cast<std::size_t>(above)].Trans[static_cast<std::size_t>(Z)][j];
                outside[j] = t;
            }
            layerYieldIntegration(Z, mu, layer, i, outside, exp.allowXEqCalc, layer.depthTop, exp.cosInc, integral,
                                  layer.SecResArray[ii].meanDepth);
            layer.SecResArray[ii].spare.fill(0);
            accumulateLineYields(exp, Z, layer.foil->comp.atFrac[ii], efficiency[static_cast<std::size_t>(Z)], integral,
                                 layer.ResYldArray[ii].yield, results[static_cast<std::size_t>(Z)]);
        }
    }
}

}  // namespace vlk::zorix
