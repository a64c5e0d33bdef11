#include "fit/recalc.h"

#include "platform/run_stop.h"

namespace vlk {

void TAKE_FITTED_TABLES(Vlkcom&) { fatal("TAKE_FITTED_TABLES: not built yet"); }
void RECALC_NONRUTCS(Vlkcom&) { fatal("RECALC_NONRUTCS: not built yet"); }
void RECALC_NONRUTCS_IONG(Vlkcom&) { fatal("RECALC_NONRUTCS_IONG: not built yet"); }
void RECALC_STOP(Vlkcom&, int) { fatal("RECALC_STOP: not built yet"); }
void RECALC_FITSC(Vlkcom&) { fatal("RECALC_FITSC: not built yet"); }

}  // namespace vlk
