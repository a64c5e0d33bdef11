#include "fit/structure_limits.h"

#include "platform/run_stop.h"

namespace vlk {

void LIMIT(Vlkcom&) { fatal("LIMIT: not built yet"); }
void LIMIT_AMNT_LAY(Vlkcom&, int, float, float) { fatal("LIMIT_AMNT_LAY: not built yet"); }
void LIMIT_AMNT_DELTA(Vlkcom&, int) { fatal("LIMIT_AMNT_DELTA: not built yet"); }
void LIMITROUGH(Vlkcom&, int, int) { fatal("LIMITROUGH: not built yet"); }
bool CONSTRA(Vlkcom&) { fatal("CONSTRA: not built yet"); }

}  // namespace vlk
