#include "control/main_program.h"

#include "datamodel/vlkcom.h"
#include "platform/run_stop.h"

namespace vlk {

int run_main(int /*argc*/, char** /*argv*/) {
    Vlkcom v;
    fatal("vlk: the run control is not available yet");
}

}  // namespace vlk
