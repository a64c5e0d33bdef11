// The reader of the MSTAR helium-stopping database "msdbs1.d": any text gives an error code
// or a consistent database (at least 4 increasing energies, every target block as long as the
// energy grid).
#include <string>

#include "datamodel/records_install.h"
#include "fuzz_support.h"
#include "physics/mstar.h"
#include "toolbox/free_form.h"

namespace vlk::fuzz {
namespace {

void read_database(std::string_view input) {
    auto in = FreeFormReader::from_text("msdbs1.d", std::string(input));
    MstarDatabase db;
    if (parse_mstar_database(*in, db) != 0) return;
    fuzz_check(db.energy.size() >= 4 && !db.id.empty() && db.stopping.size() == db.id.size(),
               "an incomplete MSTAR database was accepted");
    for (std::size_t j = 1; j < db.energy.size(); ++j)
        fuzz_check(db.energy[j] > db.energy[j - 1], "MSTAR energies that do not increase were accepted");
    for (const auto& block : db.stopping)
        fuzz_check(block.size() == db.energy.size(), "an MSTAR target block of the wrong length was accepted");
}

}  // namespace
}  // namespace vlk::fuzz

VLK_FUZZ_TARGET(mstar_database) { vlk::fuzz::read_database(input); }
