// The Markov-chain settings of a sample: the optional file "mcmc.bi" asks for a Bayesian
// error analysis after the fit and says what the chain moves.
#pragma once

#include <filesystem>
#include <string>

#include "datamodel/vlkcom.h"

namespace vlk {

// Reads the four integers of "mcmc.bi" in `folder` (the current folder when empty) into
// `s`: mcmc_length, bi_search, mcmc_fake_data, mcmc_error_from_data, in one free-form
// record. False when the file is missing, ends early or holds a value that is not an
// integer; the values read before the failure are kept. For a value that is not an integer
// `unreadable`, when given, receives the file, the line and the word ("mcmc.bi, line 1:
// \"300;2\" is not an integer"). A number with thousands separators ends the run.
bool read_mcmc_values(McmcSettings& s, const std::filesystem::path& folder = {},
                      std::string* unreadable = nullptr);

// Reads "mcmc.bi" for the current sample (a fitting run; the settings have been reset and
// the fit switches restored before). With a chain length above 0 it switches the error
// analysis on, reports the settings to the log and the console and sets the profile search
// and the fit switches by bi_search (another kind than 0, 1 and 2 leaves the fit switches as
// they are, and the console says what the chain then moves); a missing or incomplete file
// leaves the analysis off, and so does a value that is not an integer, with a warning naming
// it.
void READMCMCBI(Vlkcom& v, const std::filesystem::path& folder = {});

// Whether the latent-variable tables are used for the current sample: reads "mcmc.bi" of
// the current folder (as far as its values read) into v.mcmc_settings, then sets
// flag_newbag when mcmc_length >= 1 or the sample's output level is 2 or more.
void CHECK_FLAGNEWB(Vlkcom& v);

}  // namespace vlk
