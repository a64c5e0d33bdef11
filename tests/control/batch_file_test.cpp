// The batch file: the pre-scan that sizes the batch tables, the reader that fills them,
// and its REPEAT re-read.
#include "control/batch_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "datamodel/batch_tables.h"
#include "platform/run_stop.h"
#include "support/fake_platform.h"

namespace vlk {
namespace {

namespace fs = std::filesystem;

// A folder of its own for each test, removed afterwards.
class BatchFile : public ::testing::Test {
protected:
    // The folder carries the name of the running test and the process id, so tests started in
    // parallel do not meet. It is cleared first, in case an earlier run that was cut short left
    // one of the same name.
    BatchFile()
        : dir_(fs::temp_directory_path() /
               ("vlk_batch_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                "_" + std::to_string(getpid()))) {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        auto p = std::make_unique<testing::FakePlatform>();
        // The raw pointer has to be taken before the move, which leaves p empty. Vlkcom owns the
        // platform from then on.
        fake_ = p.get();
        v_ = std::make_unique<Vlkcom>(std::move(p));
        // Every sample selected, as argument 8 "n" leaves the switches.
        v_->run_options.sample_switches.fill(1);
    }
    // The log is closed first, so that no log file is still open when the folder is removed.
    ~BatchFile() override {
        v_->platform->close_log();
        fs::remove_all(dir_);
    }

    // Writes the batch file and names it in the run options.
    void batch(const std::string& text, const std::string& name = "ab.spc") {
        // A name may include a folder, as "runs/Batch.spc" does. That folder is created here
        // because ofstream makes none.
        const fs::path path = dir_ / name;
        fs::create_directories(path.parent_path());
        // The temporary stream closes at the end of this statement, so the text is completely on
        // disk before a reader opens the file.
        std::ofstream(path) << text;
        v_->run_options.batch_file = path.string();
    }

    // The message of the RunStop that f throws ("" when none).
    template <class F>
    static std::string stop_message(F f) {
        // Only a RunStop is caught. An exception of another type goes through to the test
        // framework and fails the test.
        try {
            f();
        } catch (const RunStop& stop) {
            // Checked here once, so every failure tested through this helper also has to carry
            // exit status 1.
            EXPECT_EQ(stop.status(), 1);
            return stop.what();
        }
        return "";
    }

    // Runs the pre-scan and then the reader, and returns the message of whichever stopped, or ""
    // when both went through. The order matters: ALLOC_VARS_0 sizes and allocates the tables that
    // SPEC fills. The option number decides between fit and simulation: 0 simulates, and the
    // default of 1 fits. The tables stay allocated afterwards, so a test that reads several files
    // releases them with DEALLOC_VARS_SPEC in between.
    std::string read_batch(int option_number = 1) {
        return stop_message([&] {
            ALLOC_VARS_0(*v_);
            v_->run_options.option_number = option_number;
            SPEC(*v_);
        });
    }

    // The expected message with "@" standing for the batch file's path.
    std::string with_batch_path(std::string message) const {
        // Only the first "@" is replaced. A message without one comes back unchanged, and that
        // includes the "" that stands for no stop.
        if (const auto at = message.find('@'); at != std::string::npos) {
            message.replace(at, 1, v_->run_options.batch_file);
        }
        return message;
    }

    fs::path dir_;
    // Does not own the platform: it points into v_ and is valid only while v_ lives. The tests
    // read the console output through it.
    testing::FakePlatform* fake_ = nullptr;
    std::unique_ptr<Vlkcom> v_;
};

// The pre-scan finds two sizes, the number of samples (nspec) and the entries of the largest one
// (ngeomax). A line of four or five words without a bracket in the fourth starts a sample; a line
// of three words, or one with a bracket, adds an entry to the current one. In the first case one
// sample line and two entries give 1 and 3. In the case with x, y and z in front, those three are
// counted although no sample has begun, and 3 remains the largest. The reader refuses such a file
// later; here only the sizes matter.
TEST_F(BatchFile, PreScanCountsSamplesAndTheLargestSample) {
    struct Case {
        const char* text;
        int nspec;
        int ngeomax;
    } cases[] = {
        {"a.dat 10 geo1 film\nb 1 g\nc 1 g\n", 1, 3},
        {"a 1 g s\nb 1 g (2)\n", 1, 2},           // a link is an entry of the sample
        {"a 1 g s\nb 1 g t\n", 2, 1},             // no bracket: a new sample
        {"a 1 g s 2\nb 1 g t 3\nc 1 g\n", 2, 2},  // five words count as four
        {"a 1 g s\nb 1 g x[1] 7\n", 1, 2},        // a bracket anywhere in word 4
        {"a 1 g s\n\nb 1 g t\nc 1 g\n", 1, 1},    // an empty line ends the list
        {"a 1 g s\nb 1\nb 1 g t\n", 1, 1},        // so does a line of two words
        {"a 1 g s\nb 1 g t 1 2\nc 1 g u\n", 1, 1},  // or of six
        {"x 1 g\ny 1 g\nz 1 g\na 1 g s\n", 1, 3},  // entries before the first sample count
        {"A.DAT 1 G\tS\r\nB 1 G\r\n", 1, 2},       // tabs, capitals and CR LF line ends
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        batch(c.text);
        ALLOC_VARS_0(*v_);
        EXPECT_EQ(v_->sizing.nspec, c.nspec);
        EXPECT_EQ(v_->sizing.ngeomax, c.ngeomax);
        // Releases the tables, so that the next case allocates its own from scratch.
        DEALLOC_VARS_SPEC(*v_);
    }
}

TEST_F(BatchFile, PreScanAllocatesTheElevenTablesClearedAndReleasesThem) {
    // Sample 1 has the entries a, b and c, sample 2 only d. The tables are therefore sized for 2
    // samples of 3 spectra, although sample 2 needs just one.
    batch("a 1 g s\nb 1 g\nc 1 g\nd 1 g t\n");
    ALLOC_VARS_0(*v_);
    // These refer to the structures inside v_ and not to the tables they hold, so they can still
    // be asked after the release below.
    const BatchEntry& b = v_->batch_entry;
    const Sizing& z = v_->sizing;
    auto shape2 = [](const auto& a) { return std::pair(a.extent(1), a.extent(2)); };
    // The eleven tables are six by sample and spectrum, four by sample, and one by spectrum alone.
    // Each group is checked for its own shape.
    for (auto s : {shape2(b.carga), shape2(b.link1), shape2(b.link2), shape2(b.link3),
                   shape2(b.entry_name), shape2(b.geo_file)}) {
        EXPECT_EQ(s, (std::pair<std::int64_t, std::int64_t>(2, 3)));
    }
    for (auto n : {z.ngeom.extent(1), b.structure_file.extent(1), b.sample_linked.extent(1),
                   b.sample_option.extent(1)}) {
        EXPECT_EQ(n, 2);
    }
    EXPECT_EQ(b.data_format_code.extent(1), 3);
    EXPECT_EQ(b.carga.lbound(1), 1);
    // Sample 2 has no third spectrum, so no line of the file ever fills this corner. It must read
    // as zero or empty from the allocation itself.
    EXPECT_EQ(b.carga(2, 3), 0.0f);
    EXPECT_EQ(b.entry_name(2, 3), "");
    EXPECT_FALSE(b.sample_linked(2));

    DEALLOC_VARS_SPEC(*v_);
    // The conditions are joined with "or", so a single table left allocated fails the check.
    EXPECT_FALSE(b.carga.allocated() || z.ngeom.allocated() || b.data_format_code.allocated() ||
                 b.link1.allocated() || b.link2.allocated() || b.link3.allocated() ||
                 b.entry_name.allocated() || b.geo_file.allocated() ||
                 b.structure_file.allocated() || b.sample_linked.allocated() ||
                 b.sample_option.allocated());
}

TEST_F(BatchFile, PreScanFailures) {
    v_->run_options.batch_file = (dir_ / "missing.spc").string();
    // The program's long-standing message, then the file that was looked for (the batch
    // name is given without its extension).
    EXPECT_EQ(stop_message([&] { ALLOC_VARS_0(*v_); }),
              " Problem with batch file allo\n The batch file " + v_->run_options.batch_file +
                  " cannot be opened: it does not exist or cannot be read");
    // The common end of both messages below. Its second closing bracket belongs to the "(file"
    // that opens before the path.
    const std::string no_sample =
        ", line 1: a sample line expected first: data file, charge, geometry file and structure file (4 or 5 "
        "words))";
    batch("x 1 g\ny 2 g\n");
    EXPECT_EQ(stop_message([&] { ALLOC_VARS_0(*v_); }),
              "Something wrong with batch file (file " + v_->run_options.batch_file + no_sample);
    // The blank first line already ends the list, so the valid sample line after it does not count
    // and the file is refused like one without samples.
    batch("\na 1 g s\n");
    EXPECT_EQ(stop_message([&] { ALLOC_VARS_0(*v_); }),
              "Something wrong with batch file (file " + v_->run_options.batch_file + no_sample);
}

TEST_F(BatchFile, TwoSamplesWithLinksFillTheTables) {
    // Covers the ways a line can be written: capitals, an exponent, a charge with a comma after it
    // or a point in front, a fifth word as the sample's option, and a fifth word after a link,
    // which is ignored. The blank line ends the list, so h.dat is not read and sample 2 keeps four
    // spectra.
    batch("a.dat 10 geo1 film\n"
          "b.dat 10 geo2 (1)\n"
          "c.dat 5 geo3\n"
          "D.Dat 2.5e1 Geo4 Film2 3\n"
          "e.dat 1 g5 <1> ignored\n"
          "f.dat 1, g6 {4}\n"
          "g.dat .5 g7 [1]\n"
          "\n"
          "h.dat 1 g8 later\n",
          "runs/Batch.spc");
    ASSERT_EQ(read_batch(), "");
    const BatchEntry& b = v_->batch_entry;
    const Sizing& z = v_->sizing;
    ASSERT_EQ(z.nspec, 2);
    EXPECT_EQ(z.ngeom(1), 3);
    EXPECT_EQ(z.ngeom(2), 4);
    EXPECT_EQ(b.structure_file(1), "film.str");
    EXPECT_EQ(b.structure_file(2), "Film2.str");
    // Set as soon as one spectrum of the sample has a link. In sample 1 that is b.dat alone.
    EXPECT_TRUE(b.sample_linked(1));
    EXPECT_TRUE(b.sample_linked(2));
    // The option is 0 when the sample line has only four words.
    EXPECT_EQ(b.sample_option(1), 0);
    EXPECT_EQ(b.sample_option(2), 3);
    // Names keep their capitals, and the geometry and structure files only gain their extension.
    EXPECT_EQ(b.entry_name(2, 1), "D.Dat");
    EXPECT_EQ(b.geo_file(2, 1), "Geo4.geo");
    EXPECT_EQ(b.geo_file(1, 3), "geo3.geo");

    // The kind of bracket decides which link columns receive the number: (1) fills the first two,
    // [1] the second, {4} the third and <1> all three. Spectra are numbered within their sample,
    // so the {4} of f.dat means g.dat, the fourth spectrum of sample 2, which is read only after
    // it.
    struct Row {
        int s, e;
        const char* name;
        float charge;
        int l1, l2, l3;
    } rows[] = {
        {1, 1, "a.dat", 10, 0, 0, 0}, {1, 2, "b.dat", 10, 1, 1, 0}, {1, 3, "c.dat", 5, 0, 0, 0},
        {2, 1, "D.Dat", 25, 0, 0, 0}, {2, 2, "e.dat", 1, 1, 1, 1},  {2, 3, "f.dat", 1, 0, 0, 4},
        {2, 4, "g.dat", 0.5f, 0, 1, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(b.entry_name(r.s, r.e), r.name);
        EXPECT_EQ(b.carga(r.s, r.e), r.charge);
        EXPECT_EQ(b.link1(r.s, r.e), r.l1);
        EXPECT_EQ(b.link2(r.s, r.e), r.l2);
        EXPECT_EQ(b.link3(r.s, r.e), r.l3);
    }
    EXPECT_EQ(fake_->console, " Will fit   2 samples\n");
}

TEST_F(BatchFile, SquareBracketTiesOnlyTheCharge) {
    std::string text = "a 1 g s\n";
    // Together with the sample line these make 12 spectra, so y is the 13th. Its link to spectrum
    // 12 also shows that a link number may have two digits.
    for (int e = 2; e <= 12; ++e) text += "x 1 g\n";
    text += "y 1 g [12]\n";
    batch(text);
    ASSERT_EQ(read_batch(0), "");
    const BatchEntry& b = v_->batch_entry;
    EXPECT_EQ(b.link1(1, 13), 0);
    EXPECT_EQ(b.link2(1, 13), 12);
    EXPECT_EQ(b.link3(1, 13), 0);
    EXPECT_EQ(fake_->console, "Will generate spectra for 1 sample\n");
}

TEST_F(BatchFile, SummaryLine) {
    // Option 0 announces a simulation and the others here, 3 and 72, a fit. For several samples
    // the line starts with a blank. The fit form sets the number three characters wide, so 3 has
    // two more blanks in front and 12 has one, while the simulation form does not pad it. A single
    // sample has a wording without the leading blank.
    struct Case {
        int nspec, option;
        const char* line;
    } cases[] = {
        {1, 3, "Will fit 1 sample"},
        {12, 3, " Will fit  12 samples"},
        {3, 72, " Will fit   3 samples"},
        {1, 0, "Will generate spectra for 1 sample"},
        {12, 0, " Will generate spectra for 12 samples"},
        {3, 0, " Will generate spectra for 3 samples"},
    };
    for (const Case& c : cases) EXPECT_EQ(batch_summary_line(c.nspec, c.option), c.line);
}

TEST_F(BatchFile, ReaderFailures) {
    struct Case {
        std::string text;
        std::string message;  // "@" stands for the batch file's path
    } cases[] = {
        {"a 1 geo.1 s\n", "Something wrong with a geometry file name in batch file (file @, line 1: the geometry "
                          "file name (word 3) \"geo.1\" must be a name without \".\" (no extension) of at most "
                          "128 characters)"},
        {"a 1 g s.x\n", "Something wrong with a parameter file name in batch file (file @, line 1: the structure "
                        "file name (word 4) \"s.x\" must be a name without \".\" (no extension) of at most 128 "
                        "characters)"},
        {"a 1 g s\nb 1 g\nc 1 g t\nd 1uC g\n", "Something wrong with a charge in batch file (file @, line 4: the "
                                             "charge (word 2, uC) must be one number; \"1uC\" is not a number)"},
        // A decimal comma read 3 uC, silently.
        {"a 3,2 g s\n", "Something wrong with a charge in batch file (file @, line 1: the charge (word 2, uC) must "
                        "be one number; \"3,2\": a decimal comma? The comma splits it into two values here; "
                        "write the decimal sign as a point (3.2))"},
        {"a 1 g s two\n", "Error reading @, line 1: \"two\" is not an integer"},
        {"a 1 g s\nb 1 g (x)\n", "Error reading @, line 2: \"x\" is not an integer"},
        // links that refer to nothing
        {"b 1 g (1)\na 1 g s\n", "Something wrong with batch file (file @, line 1: a sample line expected first: "
                                 "data file, charge, geometry file and structure file (4 or 5 words))\nb 1 g (1)"},
        {"b 1 g\na 1 g s\n", "Something wrong with batch file (file @, line 1: a sample line expected first: data "
                             "file, charge, geometry file and structure file (4 or 5 words))\nb 1 g"},
        {"a 1 g s\nb 1 g (0)\n", "Something wrong with batch file (file @, line 2: the link (word 4) names spectrum "
                                 "0; another spectrum 1 to 359 of the same sample expected)\nb 1 g (0)"},
        {"a 1 g s\nb 1 g <-1>\n", "Something wrong with batch file (file @, line 2: the link (word 4) names "
                                  "spectrum -1; another spectrum 1 to 359 of the same sample expected)\nb 1 g <-1>"},
        {"a 1 g s\nb 1 g [2]\n", "Something wrong with batch file (file @, line 2: the link (word 4) names spectrum "
                                 "2; another spectrum 1 to 359 of the same sample expected)\nb 1 g [2]"},
        {"a 1 g s\nb 1 g {3}\nc 1 g t\nd 1 g\ne 1 g\n",
         "Something wrong with batch file (file @, line 2: the link (word 4) names spectrum 3, but sample 1 has 2 "
         "spectra)\nb 1 g {3}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        batch(c.text);
        const std::string expected = with_batch_path(c.message);
        EXPECT_EQ(read_batch(), expected);
        // Needed after a failed read too, because the pre-scan had allocated the tables before the
        // reader stopped.
        DEALLOC_VARS_SPEC(*v_);
    }
}

// A negative charge gave negative counts, and one of 1e38 uC overflowed them; a charge of 0
// leaves a fit nothing to fit and a simulation without counts.
TEST_F(BatchFile, ChargesNoMeasurementCanHave) {
    // Both ends of the range are permitted: the last case passes with charges of 1e6 and 0. The 0
    // is accepted there because option 0 only simulates, while the same charge under option 1
    // stops the run.
    struct Case {
        const char* text;
        int option_number;
        std::string message;  // "@" stands for the batch file's path; "" : no stop
    } cases[] = {
        {"a -1 g s\n", 0,
         "Error reading @, line 1: the charge -1 uC of data file a is not one of 0 to 1e+06 uC"},
        {"a 1 g s\nb 1e38 g\n", 3,
         "Error reading @, line 2: the charge 1e+38 uC of data file b is not one of 0 to 1e+06 uC"},
        {"a 1 g s\nb 0 g\n", 1,
         "Error reading @, line 2: the charge of data file b is 0 uC: a fit needs a charge above 0"},
        {"a 1e6 g s\nb 0 g\n", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        batch(c.text);
        const std::string expected = with_batch_path(c.message);
        EXPECT_EQ(read_batch(c.option_number), expected);
        DEALLOC_VARS_SPEC(*v_);
    }
    // The simulation goes on with zero counts, and says why.
    const auto& console = fake_->console_lines();
    // The last case is the one that goes on, and its batch file is still the current one, so the
    // warning must name that path. The line is searched for among all console lines, since the
    // cases share one console.
    ASSERT_FALSE(console.empty());
    EXPECT_NE(std::find(console.begin(), console.end(),
                        " Warning: the charge of data file b is 0 uC (" + v_->run_options.batch_file +
                            ", line 2): its spectrum has no counts"),
              console.end());
}

// A line holds 132 characters: what stands beyond is not read, so a name can never be
// longer than 128 characters.
TEST_F(BatchFile, LinesAreCutAt132Characters) {
    // "b 1 " takes 4 characters and the name 128, which fills the 132 exactly. The link after it
    // lies beyond the cut.
    const std::string geo(128, 'g');
    batch("a 1 g s\nb 1 " + geo + " [1]\n");
    ASSERT_EQ(read_batch(), "");
    // The extension is added after reading, so the stored name is longer than the 128 characters
    // the file can give.
    EXPECT_EQ(v_->batch_entry.geo_file(1, 2), geo + ".geo");
    // Without its bracket the line is an ordinary entry of three words: no link is stored, and the
    // sample does not count as linked.
    EXPECT_EQ(v_->batch_entry.link2(1, 2), 0);
    EXPECT_FALSE(v_->batch_entry.sample_linked(1));
}

TEST_F(BatchFile, ForwardLinkWithinTheSampleIsAccepted) {
    batch("a 1 g s\nb 1 g {3}\nc 1 g\n");
    ASSERT_EQ(read_batch(), "");
    EXPECT_EQ(v_->batch_entry.link3(1, 2), 3);
}

TEST_F(BatchFile, LimitsOf359) {
    std::ostringstream entries;
    entries << "a 1 g s\n";
    for (int e = 2; e <= 360; ++e) entries << "x 1 g\n";
    batch(entries.str());
    EXPECT_EQ(read_batch(), "A maximum of 359 geometries per sample are allowed (file " + v_->run_options.batch_file +
                                ", line 360: spectrum 360 of sample 1)");
    DEALLOC_VARS_SPEC(*v_);

    std::ostringstream samples;
    for (int s = 1; s <= 360; ++s) samples << "a 1 g s\n";
    batch(samples.str());
    EXPECT_EQ(read_batch(), " A maximum of 359 samples are allowed (file " + v_->run_options.batch_file +
                                ", line 360: the sample line of sample 360)");
    DEALLOC_VARS_SPEC(*v_);

    // Empties the stream; otherwise the new lines would follow the 360 of the case before. Exactly
    // 359 samples must be accepted.
    samples.str("");
    for (int s = 1; s <= 359; ++s) samples << "a 1 g s\n";
    batch(samples.str());
    EXPECT_EQ(read_batch(), "");
    // Only the last line is compared, because the refused reads above share this console.
    EXPECT_EQ(fake_->console_lines().back(), " Will fit 359 samples");
}

TEST_F(BatchFile, MissingFileForTheReader) {
    batch("a 1 g s\n");
    ALLOC_VARS_0(*v_);
    // The file disappears between the two passes. This is how the reader's own message is reached:
    // with the file missing from the start, the pre-scan would stop first with another one.
    v_->run_options.batch_file = (dir_ / "gone.spc").string();
    EXPECT_EQ(stop_message([&] { SPEC(*v_); }),
              " Problem with batch file (file " + v_->run_options.batch_file + ": it cannot be opened)");
}

// REPEAT re-read: two samples, the second one current.
class RepeatReread : public BatchFile {
protected:
    // Sample 1 has the spectra a and b, sample 2 has c, d and e, and d takes its charge link from
    // c. The largest sample has 3 spectra, the size the tests below compare with.
    static constexpr const char* kBatch =
        "a 1 g s\nb 2 g\nc 3 g t\nd 10 g [1]\ne 4 g\n";

    void SetUp() override {
        batch(kBatch);
        ALLOC_VARS_0(*v_);
        SPEC(*v_);
        // Makes the second sample current, as it would be in the middle of a run. The fixture is
        // built anew for each test, so both start from this state.
        v_->isample = 2;
    }
};

// Every word of the file is read again, and the tables take the new file's sizes: another
// geometry and structure file, another charge, a spectrum added to the largest sample.
TEST_F(RepeatReread, TheChangedFileIsReadInFull) {
    // The added f gives sample 2 a fourth spectrum, so the old tables of 2 by 3 are too small and
    // must be made again.
    batch("a 1 g s\nb 2 g\nc 3 h u 2\nd 20 g [1]\ne 4 g\nf 5 k {2}\n");
    CHANGE_SPC(*v_);
    const BatchEntry& b = v_->batch_entry;
    EXPECT_EQ(v_->sizing.nspec, 2);
    EXPECT_EQ(v_->sizing.ngeomax, 4);
    EXPECT_EQ(v_->sizing.ngeom(2), 4);
    EXPECT_EQ(b.geo_file(2, 1), "h.geo");
    EXPECT_EQ(b.structure_file(2), "u.str");
    EXPECT_EQ(b.sample_option(2), 2);
    EXPECT_EQ(b.carga(2, 2), 20.0f);
    EXPECT_EQ(b.link2(2, 2), 1);
    EXPECT_EQ(b.entry_name(2, 4), "f");
    EXPECT_EQ(b.geo_file(2, 4), "k.geo");
    EXPECT_EQ(b.link3(2, 4), 2);
    // Sample 1 is not the current one and did not change, but its values must be in the new tables
    // as well.
    EXPECT_EQ(b.carga(1, 2), 2.0f);
}

// A changed file that cannot be read ends the run with the reader's message; the tables the
// sample was set up from stay as they were.
TEST_F(RepeatReread, FailuresKeepTheTablesAndEndTheRun) {
    // Copies, not references: a reference would compare the tables with themselves and pass
    // whatever happened to them.
    const BatchEntry entries = v_->batch_entry;
    const FArray<int, 1> ngeom = v_->sizing.ngeom;
    // The text with "ten" also adds a spectrum f. The new file would need tables for 4 spectra,
    // yet ngeomax must still be 3 after the failure, so the new sizes may not take effect before
    // the whole file has been read.
    struct Case {
        const char* text;  // nullptr: the file is gone
        const char* message;
    } cases[] = {
        {nullptr, " Problem with batch file allo\n The batch file @ cannot be opened: it does not exist or "
                  "cannot be read"},
        {"a 1 g s\nb 2 g\nc 3 g t\nd ten g [1]\ne 4 g\nf 5 g\n",
         "Something wrong with a charge in batch file (file @, line 4: the charge (word 2, uC) must be one number; "
         "\"ten\" is not a number)"},
        {"a 1 g s\nb 2 g\nc 3 g t\nd -10 g [1]\ne 4 g\n",
         "Error reading @, line 4: the charge -10 uC of data file d is not one of 0 to 1e+06 uC"},
        {"a 1 g s\nb 2 g\nc 3 g t\nd 10 g [7]\n",
         "Something wrong with batch file (file @, line 4: the link (word 4) names spectrum 7, but sample 2 has 2 "
         "spectra)\nd 10 g [7]"},
    };
    // The cases follow each other on the same tables without a new set-up, so each failure must
    // leave them fit for the next attempt.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        if (c.text) {
            // Also points the run options back to an existing file after the case in which it was
            // gone.
            batch(c.text);
        } else {
            v_->run_options.batch_file = (dir_ / "gone.spc").string();
        }
        EXPECT_EQ(stop_message([&] { CHANGE_SPC(*v_); }), with_batch_path(c.message));
        EXPECT_TRUE(v_->batch_entry == entries);
        EXPECT_TRUE(v_->sizing.ngeom == ngeom);
        EXPECT_EQ(v_->sizing.nspec, 2);
        EXPECT_EQ(v_->sizing.ngeomax, 3);
    }
}

}  // namespace
}  // namespace vlk
