// Start-up constants, fixed limits and the seeds of the random-number generator.
#pragma once

#include <filesystem>

#include "datamodel/vlkcom.h"

namespace vlk {

// Fills v.run_constants and sets the generator's seeds from the file "iseed" in `folder`
// (the current folder when empty): two integers; 12345 and 67890 when the file is
// missing or unreadable; from the time of day when their product is 0.
void FUNDAMENTAL(Vlkcom& v, const std::filesystem::path& folder = {});

}  // namespace vlk
