// WRITE: every result file of the current sample (except its log and IDF document), from
// the current state. Called at the end of a simulation, at the end of a fitted sample and
// by the fit and the Markov chain whenever the state is worth keeping; each call rewrites
// the files, so they always hold the latest state.
#pragma once

#include "datamodel/vlkcom.h"
#include "output/result_lines.h"
#include "output/results_spectrum.h"

namespace vlk {

// t: the temperature printed as the final one in the annealing summary; nothing else.
void WRITE(const Vlkcom& v, float t);

// Set during the final simulation of a sample: the partial spectra are written too.
// (Kept by the caller; WRITE reads it.)
struct WriteOptions {
    bool final_simulation = false;
    bool constraint_violated = false;
    // The annealing's start temperature, cooling factor and chain length, printed in the
    // fit summary of a fitted sample.
    float t0 = 0;
    float cooling = 0;
    int lmarkov = 0;
};
void WRITE(const Vlkcom& v, float t, const WriteOptions& options);

// The same files, after which the molecule texts of the sample stay without their blanks
// (MOLBLANK): a sample's first result files show them as the structure file wrote them,
// every later one as the stopping reader and the output compare them. The structure
// table's columns are headed by the texts without blanks in every file. The run drivers
// call these forms; the forms on a const state leave the texts as they are.
void WRITE(Vlkcom& v, float t);
void WRITE(Vlkcom& v, float t, const WriteOptions& options);

// The sections of the results file, each appended to `out`.
void results_run_settings(const Vlkcom& v, ResultLines& out);
void results_fit_summary(const Vlkcom& v, ResultLines& out, float t, const WriteOptions& options);
void results_molecules(const Vlkcom& v, ResultLines& out);
void results_structure(const Vlkcom& v, ResultLines& out, const std::string& prf_name,
                       const std::vector<float>& thick_nm, bool constraint_violated);

}  // namespace vlk
