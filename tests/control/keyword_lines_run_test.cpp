// Whole runs of the bundled examples with one line added to a geometry file's keyword
// section: a line that is neither a keyword nor an element line ends the run naming the file,
// the line and the word; a line the run can go on without says so with its line; and the
// stopping fall-back from MSTAR to ZBL 2000 is said once per ion and element, with the
// energies, not once per energy point.
#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <string>
#include <vector>

#include "support/example_run.h"
#include "support/run_output.h"

namespace vlk {
namespace {

namespace fs = std::filesystem;

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

struct KeywordLineRun {
    const char* example;
    const char* batch;
    const char* geometry;
    const char* line;                 // added at the end of the keyword section
    int status;
    std::vector<std::string> once;    // each appears exactly once in the console output
    std::vector<std::string> absent;  // none appears
};

TEST(KeywordLineRuns, UnknownLinesAreRefusedAndSkippedLinesAreSaid) {
    const std::string rbs_line = "geometry file rbs160.geo, line 11";
    const KeywordLineRun cases[] = {
        // Two words, not a keyword: once taken for the cross-section file of "detec".
        {"rbs", "ausio2si", "rbs160.geo", "detector_fwhm 12", 1,
         {"\"detector_fwhm\" is neither a keyword nor an element or isotope name (file rbs160.geo, line 11)"},
         {" Element detec"}},
        // A digit zero for the letter O: the oxygen cross sections were silently Rutherford's.
        {"rbs", "ausio2si", "rbs160.geo", "0 sigmacalc_o.r33", 1,
         {"\"0\" is neither a keyword nor an element or isotope name (file rbs160.geo, line 11)"},
         {}},
        // A real element that the sample lacks: the run goes on without the file, and says so.
        {"rbs", "ausio2si", "rbs160.geo", "Ni ni.r33", 0,
         {" Element Ni    is not in STR file ausio2si.str but is in GEO file rbs160.geo   (line 11): its "
          "cross-section file ni.r33 is not used"},
         {}},
        // A pile-up line written as a switch selects no model and computes no pile-up.
        {"rbs", "ausio2si", "rbs160.geo", "pile on", 0,
         {" Warning: the pile-up line of " + rbs_line +
          " names no pile-up model with \"on\" (the model words are vk, ga, wg and mg): no pile-up is computed"},
         {}},
        {"rbs", "ausio2si", "rbs160.geo", "pileup on", 0,
         {" Warning: the pile-up line of " + rbs_line + " names no pile-up model with \"on\""},
         {}},
        // Five words without a keyword: a mistyped pile-up line was passed over unsaid.
        {"rbs", "ausio2si", "rbs160.geo", "pilup vk 2e-6 0.5 1", 1,
         {"\"pilup\" is neither a keyword nor an element or isotope name (file rbs160.geo, line 11)"},
         {}},
        // Lines that the section passes over by their word count are said, with the line.
        {"rbs", "ausio2si", "rbs160.geo", "Au 0.5 10 20 30", 0,
         {" Warning: line 11 of geometry file rbs160.geo (\"Au 0.5 10 20 30\") is not used: it matches no "
          "keyword, and a line of an element holds at most 4 words"},
         {}},
        {"rbs", "ausio2si", "rbs160.geo", "tschalar off now", 0,
         {" Warning: line 11 of geometry file rbs160.geo (\"tschalar off now\") is not used: \"tschalar\" takes "
          "2 words, the line has 3"},
         {}},
        // MSTAR scales its helium stopping to ions from lithium on: the protons of a helium-4
        // beam's recoils take ZBL 2000 at every energy, said once per element.
        {"erda", "erda", "erda30.geo", "mstar", 0,
         {"MSTAR stopping failed for 1H in Si from 2.6 to 2638.0 keV in spectrum 1 (erda30.geo). Used ZBL00.",
          "MSTAR stopping failed for 1H in O from 2.6 to 2638.0 keV in spectrum 1 (erda30.geo). Used ZBL00."},
         {"MSTAR stopping failed for 4He", "MSTAR stopping failed for some energy value"}},
    };
    for (const KeywordLineRun& c : cases) {
        SCOPED_TRACE(c.line);
        const testing::ExampleFolder example(c.example);
        std::ofstream(example.path() / c.geometry, std::ios::app) << c.line << "\n";
        const auto r = example.run({c.batch, "0", "0", "1", "0", "0", "0"});
        EXPECT_EQ(r.status, c.status) << r.output;
        for (const std::string& part : c.once) EXPECT_EQ(occurrences(r.output, part), 1u) << part << "\n" << r.output;
        testing::expect_none_of(r.output, c.absent);
    }
}

}  // namespace
}  // namespace vlk
