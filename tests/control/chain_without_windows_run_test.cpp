// A Markov chain on a spectrum without fit windows (line 2 of its geometry file blank, as the
// geometry file allows): 100e15 at/cm2 Au on Si, 2000 keV 4He, Cornell 0 160, 256 channels of
// 8 keV, the calibration and charge fitted as by default. The spectrum has no channel in the
// figure of merit, so the chain has no point compared ("none"); its latent fit takes no
// channel of it and its calibration moves keep the energy of a channel of the whole
// spectrum. The chain read the end of the last window, window 0, outside the window table,
// and the run died in the heap after the chain ("corrupted size vs. prev_size").
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/example_run.h"
#include "support/run_vlk.h"
#include "support/scratch_dir.h"

namespace vlk {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }

TEST(ChainWithoutWindows, EveryChainSettingEndsNormally) {
    ::setenv("DAVEZEV", (fs::path(VLK_SOURCE_DIR) / "data").c_str(), 1);
    testing::ScratchDir scratch("chain_no_windows");
    const fs::path& dir = scratch.path();
    write(dir / "au.spc", "au.dat 3.2 cornell au\n");
    write(dir / "au.str", "1 100000\n2\nAu\n0 0\n0 0\nSi\n0 0\nS\n");
    write(dir / "vlk.prf", "2\n100 1 0\n20000 0 1\n");
    write(dir / "cornell.geo", "12\n\n4He 4He\n2000\n15\nCornell\n0 160\n3\n8 0\n");
    write(dir / "au.dat", testing::empty_layout12_data(256));
    testing::RunResult r = testing::run_vlk(dir, {"au", "0p", "0", "1", "0", "0", "0"});
    ASSERT_EQ(r.status, 0) << r.output;
    write(dir / "au.dat", testing::simulated_counts_as_data(dir / "auf0101.dat", 1000));
    fs::remove(dir / "au01.res");

    // Short chains (each run about 3 s under the sanitizers), the layers as they are, and
    // split with their number free (the second value 2, which takes the path of 1 too) and
    // the steps recorded (the fourth value).
    for (const char* mcmc : {"20 0 0 0", "20 2 0 1"}) {
        SCOPED_TRACE(mcmc);
        write(dir / "mcmc.bi", std::string(mcmc) + "\n");
        r = testing::run_vlk(dir, {"au", "x", "0", "1", "0", "0", "0"});
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_NE(r.output.find("Start MCMC error calculation"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("no point compared"), std::string::npos) << r.output;
        EXPECT_TRUE(fs::exists(dir / "au01.res"));
        fs::remove(dir / "au01.res");
    }
}

}  // namespace
}  // namespace vlk
