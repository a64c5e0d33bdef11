#include "fit/snapshots.h"

#include "platform/run_stop.h"

namespace vlk {

void SAVE(Vlkcom&) { fatal("SAVE: not built yet"); }
void REVERT(Vlkcom&) { fatal("REVERT: not built yet"); }
void SAVE_ABSMIN(Vlkcom&) { fatal("SAVE_ABSMIN: not built yet"); }
void REVERT_ABSMIN(Vlkcom&) { fatal("REVERT_ABSMIN: not built yet"); }

}  // namespace vlk
