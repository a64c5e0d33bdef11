// How the physics set-up of a spectrum ends the run: the message goes to the sample's log
// (when one is open) and, through the run's end, to the console.
#pragma once

#include <string>

#include "datamodel/vlkcom.h"
#include "platform/run_stop.h"

namespace vlk {

[[noreturn]] inline void stop_logged(Vlkcom& v, const std::string& message) {
    v.platform->log_write(message);
    fatal(message);
}

}  // namespace vlk
