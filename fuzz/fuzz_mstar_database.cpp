// Fuzz target: the reader of the MSTAR helium-stopping database "msdbs1.d". Any text gives
// an error code or a consistent database (every target block as long as the energy grid).
#include <cstddef>
#include <cstdint>
#include <string>

#include "datamodel/records_install.h"
#include "physics/mstar.h"
#include "toolbox/free_form.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto in = vlk::FreeFormReader::from_text("msdbs1.d", std::string(reinterpret_cast<const char*>(data), size));
    vlk::MstarDatabase db;
    if (vlk::parse_mstar_database(*in, db) == 0) {
        if (db.energy.size() < 4 || db.id.empty() || db.stopping.size() != db.id.size()) __builtin_trap();
        for (const auto& block : db.stopping)
            if (block.size() != db.energy.size()) __builtin_trap();
    }
    return 0;
}
