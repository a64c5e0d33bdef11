#include "fit/transit.h"

#include "fit/not_built.h"

namespace vlk {

// Interim: the moves land in their own files.
void TRANSIT(Vlkcom& v, const FigureOfMerit&) { stop_not_available(v, "The annealing's trial move"); }
void TRANSIT_JOINSPLIT(Vlkcom& v) { stop_not_available(v, "The layer-count move"); }
void TRANSIT_JOIN(Vlkcom& v, int) { stop_not_available(v, "The layer join"); }
void TRANSIT_LAYCOMP(Vlkcom& v) { stop_not_available(v, "The layer-composition move"); }
void TRANSIT_XNR(Vlkcom& v) { stop_not_available(v, "The cross-section move"); }
void TRANSIT_CALIB(Vlkcom& v) { stop_not_available(v, "The calibration move"); }

}  // namespace vlk
