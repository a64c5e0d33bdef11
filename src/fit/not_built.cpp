/*
 * Ends the run through the platform's fatal stop.
 */
#include "fit/not_built.h"

#include <string>

#include "platform/run_stop.h"

namespace vlk {

// `what` may lack a terminating null: it is copied.
void stop_not_available(Vlkcom& v, std::string_view what) {
    fatal(*v.platform, " " + std::string(what) + " is not available in a fit in this version of vlk");
}

}  // namespace vlk
