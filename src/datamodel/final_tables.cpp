/*
 * Collects result tables in order of first arrival, a repeated key overwriting its earlier entry
 * in place.
 */
#include "datamodel/final_tables.h"

#include <algorithm>
#include <utility>

namespace vlk {

void FinalTables::profile(ProfileTable t) {
    auto same = std::find_if(profiles.begin(), profiles.end(), [&](const ProfileTable& p) { return p.name == t.name; });
    if (same != profiles.end()) *same = std::move(t);
    else profiles.push_back(std::move(t));
}

void FinalTables::verbose_table(VerboseTable t) {
    auto same = std::find_if(verbose.begin(), verbose.end(), [&](const VerboseTable& x) {
        // The three numbers together form the key; element_name plays no part in the match.
        return x.spectrum == t.spectrum && x.element == t.element && x.isotope == t.isotope;
    });
    if (same != verbose.end()) *same = std::move(t);
    else verbose.push_back(std::move(t));
}

void FinalTables::take(FinalTables& from) {
    for (ProfileTable& p : from.profiles) profile(std::move(p));
    for (VerboseTable& t : from.verbose) verbose_table(std::move(t));
    // Moving leaves hollow entries in the source vectors, so the whole object is reset.
    from = FinalTables{};
}

}  // namespace vlk
