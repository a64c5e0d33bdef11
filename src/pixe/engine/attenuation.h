// X-ray attenuation of elements and compounds (log-log interpolation on the grid of the
// absorption table, with absorption edges), line transmissions through foils and the
// filter's combined transmissions.
#pragma once

#include <vector>

#include "pixe/engine/records.h"

namespace vlk::zorix {

double elementAttenuation(int i, const AbsRecord& r, int Z, double E);
double compoundAttenuation(const std::vector<AbsRecord>& abs, const CompoundRecord& comp, double E);
// Transmissions of the lines of Z through a foil (path factor times its thickness), times the
// previous record when one is given; slots of lines not computed are left as they are.
void lineTransmissions(const std::vector<LineRecord>& energies, const std::vector<AbsRecord>& abs, int Z,
                       const FoilRecord& foil, double pathFactor, const LineRecord* previous, LineRecord& out);
void createFilterTransmissions(int maxZ, const std::vector<LineRecord>& energies,
                               const std::vector<AbsRecord>& abs, const std::vector<int>& present,
                               FilterRecord& filter);

}  // namespace vlk::zorix
