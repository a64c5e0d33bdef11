// Yield integration: the beam is followed through the layers from the surface; in each layer an
// adaptive grid of (energy, stopping, path) points carries the production cross sections and the
// self-absorption, integrated with Simpson's rule into counts per line.
#pragma once

#include <vector>

#include "pixe/engine/records.h"

namespace vlk::zorix {

// Layers 1..n of lyrarray (entry 0 is the surface); returns the number of layers followed.
int createLayers(const ExperimentRecord& exp, const std::vector<FoilRecord>& MatArray,
                 const std::vector<LineRecord>& energies, const std::vector<AbsRecord>& abs,
                 const std::vector<StoppingTable>& spt, const std::vector<int>& present, int nlayers,
                 std::vector<LayerRecord>& lyrarray);
double createLayerArrays(const ExperimentRecord& exp, const std::vector<LineRecord>& energies,
                         const std::vector<AbsRecord>& abs, const std::vector<int>& present, LayerRecord& layer);
void createSublayers(const ExperimentRecord& exp, const FoilRecord& foil, const std::vector<StoppingTable>& spt,
                     double maxAtt, LayerRecord& layer);
double subdivideSublayers(const ExperimentRecord& exp, const FoilRecord& foil, const std::vector<StoppingTable>& spt,
                          double maxAtt, double thick, ESxPoint start, ESxPoint& end, std::vector<ESxPoint>& grid,
                          int depth = 0);
void sampleYields(const ExperimentRecord& exp, const std::vector<AbsRecord>& abs, const std::vector<FCKRecord>& fck,
                  const std::vector<LineRecord>& efficiency, int nLayersUsed, const FilterRecord& filter,
                  std::vector<LayerRecord>& lyrarray, std::vector<LineRecord>& results);
// The layer integral of each line of trace i of a layer, and its mean depths when asked.
void layerYieldIntegration(int Z, const LineRecord& mu, const LayerRecord& layer, int trace,
                           const LineRecord& outside, int allowXEqCalc, double depthTop, double cosInc,
                           LineRecord& integral, LineRecord& meanDepth);
void accumulateLineYields(const ExperimentRecord& exp, int Z, double atFrac, const LineRecord& efficiency,
                          const LineRecord& integral, LineRecord& layerYield, LineRecord& total);
inline double simpsonStep(double a, double b, double fa, double fm, double fb) {
    return (b - a) * (fa + 4 * fm + fb) / 6;
}

// Lines computed for an element: K when Z < 54, M when Z > 60, L when Z > 30.
template <class F>
void forComputedLines(int Z, F&& f) {
    if (Z < 54)
        for (int s : kKSlots) f(s);
    if (Z > 60)
        for (int s : kMSlots) f(s);
    if (Z > 30)
        for (int s : kLSlots) f(s);
}

}  // namespace vlk::zorix
