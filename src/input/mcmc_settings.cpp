#include "input/mcmc_settings.h"

#include <string>

#include "toolbox/format.h"
#include "toolbox/free_form.h"

namespace vlk {

namespace {

constexpr int kCustomSchedule = 6;
constexpr int kCustomScheduleAsPreset = 9;  // reads "vlk.tcn" too, but counts as a preset here

// What the chain moves when "mcmc.bi" leaves it to the fit switches: the depth profile when
// the number of layers is free, the layers' thicknesses and compositions when either is
// fitted with the number held, and nothing of the sample otherwise.
const char* search_moved_by_fit_switches(const RunOptions& o) {
    if (o.fit_nlayers == 1) return " depth profile search";
    if (o.fit_thickness == 1 || o.fit_composition == 1) return " layer thickness and composition search";
    return " no profile search";
}

// The search of the chain: depth profile (1), layer thickness and composition (2) or none
// (0). The custom schedule keeps its own thickness and composition switches.
void set_bi_search(Vlkcom& v, const std::string& file) {
    McmcSettings& s = v.mcmc_settings;
    RunOptions& o = v.run_options;
    const bool custom = o.option_number == kCustomSchedule;
    switch (s.bi_search) {
    case 1:
        v.platform->message(" depth profile search");
        s.bi_profile_search = true;
        if (!custom) o.fit_nlayers = o.fit_thickness = o.fit_composition = 1;
        break;
    case 2:
        v.platform->message(" layer thickness and composition search");
        s.bi_profile_search = true;
        o.fit_nlayers = 0;
        if (!custom) o.fit_thickness = o.fit_composition = 1;
        break;
    case 0:
        v.platform->message(" no profile search");
        s.bi_profile_search = false;
        o.fit_nlayers = o.fit_thickness = o.fit_composition = 0;
        break;
    default:
        // Any other number leaves the search to the fit switches of the run: those of lines 26
        // to 28 of "vlk.tcn" with options 6 and 9, the run option's own otherwise (no
        // "vlk.tcn" is read then, whether or not one is there). Said, with what the chain then
        // moves, as the number may be a slip for 0, 1 or 2.
        if (o.option_number == kCustomSchedule || o.option_number == kCustomScheduleAsPreset) {
            v.platform->console_write(" BI search determined from VLK.TCN, which must exist");
        } else {
            v.platform->console_write(" BI search " + std::to_string(s.bi_search) + " of " + file +
                                      " is not 0, 1 or 2: determined by the fit switches of the run option"
                                      " (VLK.TCN is read only with options 6 and 9)");
        }
        v.platform->message(std::string(search_moved_by_fit_switches(o)) + " (from the fit switches)");
        break;
    }
}

}  // namespace

bool read_mcmc_values(McmcSettings& s, const std::filesystem::path& folder, std::string* unreadable) {
    auto r = FreeFormReader::open(folder / "mcmc.bi");
    if (!r) return false;
    const FreeFormReader::Outcome o =
        r->read_outcome(s.mcmc_length, s.bi_search, s.mcmc_fake_data, s.mcmc_error_from_data);
    if (o == FreeFormReader::Outcome::bad_value && unreadable) {
        *unreadable = r->file_name() + ", line " + std::to_string(r->failure_line()) + ": " + r->failure_reason();
    }
    return o == FreeFormReader::Outcome::ok;
}

void READMCMCBI(Vlkcom& v, const std::filesystem::path& folder) {
    McmcSettings& s = v.mcmc_settings;
    // A word that does not read ("300;2", "300abc", the decimal comma of "300,5 2 0 1")
    // leaves the analysis off, as a short file does; unlike a short file it is said, since
    // the user asked for a chain.
    std::string unreadable;
    if (!read_mcmc_values(s, folder, &unreadable)) {
        if (!unreadable.empty()) {
            v.platform->message(" Warning: " + unreadable + "; no Markov-chain error analysis for this sample");
        }
        return;
    }
    if (s.mcmc_length <= 0) {
        s.bi_mcmc = false;
        return;
    }
    s.bi_mcmc = true;
    v.platform->message(
        fmt::Line()
            .text(s.mcmc_fake_data == 0 ? " Markov Chain raw data, " : " Markov Chain fake data, ")
            .text(s.mcmc_error_from_data == 0 ? "error from misfit, read from MCMC.BI: "
                                              : "error from data, read from MCMC.BI: ")
            .i_or_wider(s.mcmc_length, 7)
            .str());
    set_bi_search(v, (folder / "mcmc.bi").string());
}

void CHECK_FLAGNEWB(Vlkcom& v) {
    v.sizing.flag_newbag = false;
    read_mcmc_values(v.mcmc_settings);
    v.sizing.flag_newbag =
        v.mcmc_settings.mcmc_length >= 1 || v.batch_entry.sample_option(v.isample) >= 2;
}

}  // namespace vlk
