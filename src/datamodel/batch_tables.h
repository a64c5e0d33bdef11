// The batch tables: the pre-scan of the batch file that counts its samples and entries,
// the allocation of the 11 tables sized by those counts, and their release after the
// last sample. The batch-file reader (control/batch_file.h) fills the tables.
#pragma once

#include <string_view>

#include "datamodel/vlkcom.h"

namespace vlk {

// What one line of the batch file is, judged from its word list (v.input after PARSE):
//   entry   3 words: a further spectrum of the current sample;
//   link    4 or 5 words, word 4 holding "(", "<", "{" or "[": a further spectrum with a
//           link to another spectrum of the sample;
//   sample  4 or 5 words, no bracket in word 4: the first spectrum of a new sample;
//   end     any other count, an empty line included: the list ends here.
enum class BatchLine { entry, link, sample, end };
BatchLine classify_batch_line(const InputWords& in);

// Puts one line of the batch file into v.input.input_line as a 132-character record
// holds it: cut at 132 characters, trailing blanks dropped.
void load_batch_line(Vlkcom& v, std::string_view line);

// Pre-scan of the batch file v.run_options.batch_file: sets nspec (lines that open a
// sample) and ngeomax (largest count of lines of one sample, at least 1), then allocates
// and clears the 11 batch tables. Ends the run with " Problem with batch file allo" and a
// line naming the file when the file cannot be opened, and with "Something wrong with batch
// file (file <name>, line 1: ...)" when no line opens a sample.
void ALLOC_VARS_0(Vlkcom& v);

// Frees the 11 batch tables, in the order of their allocation.
void DEALLOC_VARS_SPEC(Vlkcom& v);

}  // namespace vlk
