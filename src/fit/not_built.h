// What a fit cannot do yet in this version: the routine that would do it stops the run with
// a message naming it, and is called only when the input asks for that work.
#pragma once

#include <string_view>

#include "datamodel/vlkcom.h"

namespace vlk {

// " <what> is not available in a fit in this version of vlk"; fatal (RunStop, status 1).
[[noreturn]] void stop_not_available(Vlkcom& v, std::string_view what);

}  // namespace vlk
