// Angular spread in the synthesis: the path-length factors of the incoming and outgoing
// legs and the kinematic-factor factor that the outside multiple-scattering programs'
// angular spreads give, looked up by energy in the tables s_as and k_as of the current
// spectrum. Both lookups give exactly 1 for an element without such tables, so callers
// can always multiply by the result.
#pragma once

#include "datamodel/vlkcom.h"

namespace vlk {

// Path factor f of leg 1 (incoming) or 2 (outgoing) of element e at energy E (keV) in spectrum
// g, from the spread tables dt (the renewed depth_tables); a factor that is not positive is
// noted. Callers walk energies downwards and set k = 1 before each walk; k moves forward to the
// row that brackets E and never goes back.
void angular_path_factor(const DepthTables& dt, SimulationNotes& notes, int g, int e, float E, int leg, int& k,
                         float& f);

// The same on k_as: the factor on the element's kinematic factor recoi.
void angular_kinematic_factor(const DepthTables& dt, SimulationNotes& notes, int g, int e, float E, int& k,
                              float& f);

// angular_path_factor and angular_kinematic_factor on the state's tables and notes.
inline void S_ANGULAR_SPREAD(Vlkcom& v, int g, int e, float E, int leg, int& k, float& f) {
    angular_path_factor(v.depth_tables, v.simulation.notes, g, e, E, leg, k, f);
}
inline void K_ANGULAR_SPREAD(Vlkcom& v, int g, int e, float E, int& k, float& f) {
    angular_kinematic_factor(v.depth_tables, v.simulation.notes, g, e, E, k, f);
}

// The factors of a scattering point at beam energy E where the switches ask for them, 1
// elsewhere: the outgoing path factor (its search restarts for every point) and the
// kinematic-factor factor (its search position pk is kept from point to point).
struct ExitFactors {
    float path = 1.0f;
    float kinematic = 1.0f;
};
ExitFactors exit_factors(const DepthTables& dt, SimulationNotes& notes, int g, int e, float E, bool path,
                         bool kinematic, int& pk);
inline ExitFactors exit_factors(Vlkcom& v, int g, int e, float E, bool path, bool kinematic, int& pk) {
    return exit_factors(v.depth_tables, v.simulation.notes, g, e, E, path, kinematic, pk);
}

}  // namespace vlk
