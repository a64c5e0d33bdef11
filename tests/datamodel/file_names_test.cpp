// Names of the files written for a sample, and where they are written.
#include "datamodel/file_names.h"
#include "control/spectrum_selection.h"

#include <gtest/gtest.h>

#include <string>

namespace vlk {
namespace {

// Up to 99 the code is the number in two digits. From 100 on, the first character is the letter at
// (n - 100) / 10 counted from a, and the second is the last digit: 259 gives 159 / 10 = 15, the
// letter p, then 9. The letters run out at 359.
TEST(FileNames, TwoCharacterCodes) {
    struct Case {
        int n;
        const char* code;
    } cases[] = {{0, "00"},   {7, "07"},   {42, "42"},  {99, "99"},  {100, "a0"},
                 {105, "a5"}, {110, "b0"}, {259, "p9"}, {350, "z0"}, {359, "z9"}};
    for (const Case& c : cases) EXPECT_EQ(I3_2_A2(c.n), c.code) << c.n;

    std::string held = "q7";  // above 359 the first character is not written
    // This form writes into the caller's string, so the q already there stays and only 7 becomes
    // 5.
    I3_2_A2(365, held);
    EXPECT_EQ(held, "q5");
}

// A batch of nspec samples whose sample s has ngeom spectra and nels elements.
void set_sample(Vlkcom& v, const std::string& batch_file, int isample, int ngeom, int nels) {
    v.run_options.batch_file = batch_file;
    v.isample = isample;
    v.sizing.ngeom.allocate("ngeom", isample);
    v.sizing.ngeom(isample) = ngeom;
    v.sizing.nels = nels;
    // NAMES stores its names in this table, so it needs its bounds beforehand.
    v.geometry_setup.profile_file.allocate("profile_file", ngeom, nels);
}

// The prefix is the batch file's name up to its first dot, cut to three characters: run7.spc gives
// run, a.b.spc gives a. Profile names take only two of them, since three codes follow: ru + a5 +
// 01 + 01.
TEST(FileNames, NamesOfASample) {
    struct Case {
        const char* batch_file;
        int isample, ispec, iel;
        const char* prefix;
        const char *prf, *res, *depth, *fit, *log, *profile, *partial, *peaks;
    } cases[] = {
        // the worked example: batch ab, sample 3, spectrum 12, element 2
        {"ab.spc", 3, 12, 2, "ab", "ab03.prf", "ab03.res", "abp03.dat", "abf0312.dat", "ab03.log",
         "ab031202.dat", "abx0312.dat", "abpeak03.pe"},
        {"run7.spc", 105, 1, 1, "run", "runa5.prf", "runa5.res", "runpa5.dat", "runfa501.dat",
         "runa5.log", "rua50101.dat", "runxa501.dat", "runpeaka5.pe"},
        {"x.spc", 1, 1, 1, "x", "x01.prf", "x01.res", "xp01.dat", "xf0101.dat", "x01.log",
         "x010101.dat", "xx0101.dat", "xpeak01.pe"},
        {"sample.spc", 359, 359, 100, "sam", "samz9.prf", "samz9.res", "sampz9.dat",
         "samfz9z9.dat", "samz9.log", "saz9z9a0.dat", "samxz9z9.dat", "sampeakz9.pe"},
        {"a.b.spc", 2, 3, 4, "a", "a02.prf", "a02.res", "ap02.dat", "af0203.dat", "a02.log",
         "a020304.dat", "ax0203.dat", "apeak02.pe"},
        {".spc", 1, 2, 3, "", "01.prf", "01.res", "p01.dat", "f0102.dat", "01.log", "010203.dat",
         "x0102.dat", "peak01.pe"},
        // only the batch file's own name counts, not its folder
        {"runs/v1.2/ab.spc", 3, 12, 2, "ab", "ab03.prf", "ab03.res", "abp03.dat", "abf0312.dat",
         "ab03.log", "ab031202.dat", "abx0312.dat", "abpeak03.pe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.batch_file);
        Vlkcom v;
        set_sample(v, c.batch_file, c.isample, c.ispec, c.iel);
        // NOMEPART takes no spectrum number, so the spectrum has to be selected before its name is
        // asked for.
        select_spectrum(v, c.ispec);
        EXPECT_EQ(batch_prefix(v), c.prefix);
        std::string prf, res, depth;
        FArray<std::string, 1> fit;
        fit.allocate("fit", c.ispec);
        FILESWR(v, prf, res, depth, fit);
        EXPECT_EQ(prf, c.prf);
        EXPECT_EQ(res, c.res);
        EXPECT_EQ(depth, c.depth);
        EXPECT_EQ(fit(c.ispec), c.fit);
        // NAMES returns the log file's name and also fills profile_file, so this call must come
        // before the check on the next line.
        EXPECT_EQ(NAMES(v), c.log);
        EXPECT_EQ(v.geometry_setup.profile_file(c.ispec, c.iel), c.profile);
        EXPECT_EQ(NOMEPART(v), c.partial);
        EXPECT_EQ(FILEPEAKSEDGES(v), c.peaks);
        // The longest names use exactly 12 characters, such as sampeakz9.pe with 3 + 4 + 2 + 3, so
        // a longer prefix or code would break the limit.
        for (const char* name : {c.prf, c.res, c.depth, c.fit, c.log, c.profile, c.partial, c.peaks}) {
            EXPECT_LE(std::string(name).size(), 12u) << name;
        }
    }
}

TEST(FileNames, EveryEntryOfTheSampleAndNoMore) {
    Vlkcom v;
    set_sample(v, "ab.spc", 1, 3, 2);
    std::string prf, res, depth;
    FArray<std::string, 1> fit;
    fit.allocate("fit", 5);
    // Entries beyond the sample's 3 spectra are marked, to show that FILESWR stops at the spectrum
    // count and not at the end of the array.
    fit(4) = fit(5) = "kept";
    FILESWR(v, prf, res, depth, fit);
    EXPECT_EQ(fit(1), "abf0101.dat");
    EXPECT_EQ(fit(3), "abf0103.dat");
    EXPECT_EQ(fit(4), "kept");
    EXPECT_EQ(fit(5), "kept");

    // Called for the table it fills; the returned log name is not needed here.
    NAMES(v);
    EXPECT_EQ(v.geometry_setup.profile_file(1, 1), "ab010101.dat");
    EXPECT_EQ(v.geometry_setup.profile_file(3, 2), "ab010302.dat");
}

// The names carry no folder; sample_file_path adds the one of batch_file as it stands at the call,
// so changing batch_file moves the results. A bare batch name gives a bare file name.
TEST(FileNames, ResultFilesLandBesideTheBatchFile) {
    Vlkcom v;
    set_sample(v, "runs/ab.spc", 1, 1, 1);
    EXPECT_EQ(sample_file_path(v, NAMES(v)), std::filesystem::path("runs/ab01.log"));
    v.run_options.batch_file = "ab.spc";
    EXPECT_EQ(sample_file_path(v, NAMES(v)), std::filesystem::path("ab01.log"));
    v.run_options.batch_file = "/data/ibm/july.spc";
    EXPECT_EQ(sample_file_path(v, FILEPEAKSEDGES(v)), std::filesystem::path("/data/ibm/julpeak01.pe"));
}

}  // namespace
}  // namespace vlk
