// A whole Markov chain of a sample with three spectra (burn-in, perturbation passes, main
// chain) whose spectra are simulated in three threads writes the same chain files, leaves
// the same state and tells the same on the console as the chain in one thread from the same
// seeds. Run under ThreadSanitizer in CI.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "bayes/chain_driver.h"
#include "bayes/chain_sample.h"
#include "fit/gridls.h"
#include "simulation/spectrum_workers.h"

namespace vlk {
namespace {

struct ChainOutcome {
    std::map<std::string, std::string> files;  // every file of the folder the chain wrote or changed
    std::vector<std::string> console;
    FittedModel model;
    FArray<float, 2> totspc;
    ChainRun run;
    int spectrum_threads = 0;
    int evaluations = 0;
};

std::map<std::string, std::string> folder_files(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        files[e.path().filename().string()] =
            std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

// Short: a cycle of one step, so that a perturbation pass follows every step. Under
// ThreadSanitizer, which slows every access twentyfold, a chain of one sample that moves
// the charges alone, after one pass of the first perturbations (two burn-in cycles with
// their passes still run; the charge pass and the checks simulate every spectrum in
// threads, the charge moves one spectrum and the spectrum linked to it).
#if defined(__SANITIZE_THREAD__)
constexpr int kLength = 1;
constexpr float kFirstPassesTolerance = 1.0f;
constexpr bool kThicknessesMoved = false;
#else
constexpr int kLength = 4;
constexpr float kFirstPassesTolerance = 0.0f;  // the sample's own
constexpr bool kThicknessesMoved = true;
#endif

ChainOutcome chain_in(const char* threads, const std::string& spectra) {
    ::setenv("VLK_THREADS", threads, 1);
    ChainOutcome out;
    {
        testing::ThreeSpectrumChain c(spectra, kLength);
        Vlkcom& v = c.v;
        EXPECT_EQ(v.sizing.ngeom(1), 3);
        if (kFirstPassesTolerance > 0.0f) v.run_options.schedule.x2_tol_fine = kFirstPassesTolerance;
        if (!kThicknessesMoved) v.run_options.fit_thickness = 0;
        c.hooks.fom = [&out](Vlkcom& w) {
            ++out.evaluations;
            return sample_figure_of_merit(w);
        };
        c.console->console.clear();
        out.run = NEWBAG_LATENT(v, c.hooks);
        out.files = folder_files(c.here.path());
        out.console = c.console->console_lines();
        out.model = v.model();
        out.totspc = v.spectrum_set.totspc;
        out.spectrum_threads = spectrum_thread_count(v);
    }
    ::unsetenv("VLK_THREADS");
    return out;
}

void expect_same_chain(const ChainOutcome& serial, const ChainOutcome& parallel) {
    EXPECT_EQ(serial.spectrum_threads, 1);
    EXPECT_EQ(parallel.spectrum_threads, 3);
    // The chain ran its course and recorded.
    EXPECT_EQ(serial.run.main_recorded, kLength);
    EXPECT_GE(serial.run.burn_cycles, 2);
    EXPECT_EQ(parallel.run.main_recorded, serial.run.main_recorded);
    EXPECT_EQ(parallel.run.burn_recorded, serial.run.burn_recorded);
    EXPECT_EQ(parallel.run.burn_cycles, serial.run.burn_cycles);
    EXPECT_EQ(parallel.evaluations, serial.evaluations);
    ASSERT_TRUE(serial.files.count("ausmainc0100.dat"));
    ASSERT_EQ(parallel.files.size(), serial.files.size());
    for (const auto& [name, text] : serial.files) {
        const auto p = parallel.files.find(name);
        ASSERT_NE(p, parallel.files.end()) << name;
        EXPECT_EQ(p->second, text) << name;
    }
    EXPECT_EQ(parallel.console, serial.console);
    EXPECT_TRUE(parallel.model == serial.model);
    EXPECT_TRUE(parallel.totspc == serial.totspc);
}

// The third spectrum is added into the first: a move of the first spectrum's parameters
// simulates the third again too.
TEST(ChainThreads, ChainOfThreeSpectraInThreeThreadsEqualsTheSerialChain) {
    expect_same_chain(chain_in("1", testing::kThreeRbsSpectra), chain_in("3", testing::kThreeRbsSpectra));
}

}  // namespace
}  // namespace vlk
