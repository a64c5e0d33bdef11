// Whole runs of a beam energy fitted behind a beam foil, beside a spectrum of another beam of
// the same sample: the energy in front of the foil that the results file prints is the one
// that a run of it takes through the foil to the fitted state, whichever spectrum comes
// first. 100e15 at/cm2 Au on Si; 4He behind 10000e15 at/cm2 of carbon, 1H without a foil.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/file_lines.h"
#include "support/run_vlk.h"
#include "support/scratch_dir.h"

namespace vlk::beam_foil_beside_run {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }

constexpr int kGain = 3;
constexpr int kChannels = 2400 / kGain;

// One spectrum of the batch: its beam on both legs, line 4 and the keywords after the header.
struct Spectrum {
    std::string ions;
    std::string line4;
    std::string keywords;
};

std::string empty_data() {
    std::ostringstream d;
    for (int c = 0; c < kChannels; ++c) d << c << ' ' << (c == 0 ? 1000 : 0) << '\n';
    return d.str();
}

// The sample "au" in `dir` with the spectra given (data file d<k>.dat, geometry g<k>.geo), each
// of 800 channels of 3 keV, IBM 10 165; `data` the spectra's data files, empty when none.
void sample(const fs::path& dir, const std::vector<Spectrum>& spectra, const std::vector<std::string>& data) {
    fs::create_directories(dir);
    write(dir / "au.str", "1 100000\n2\nAu\n0 0\n0 0\nSi\n0 0\nS\n");
    write(dir / "vlk.prf", "2\n100 1 0\n100000 0 1\n");
    std::string batch;
    for (std::size_t k = 1; k <= spectra.size(); ++k) {
        const Spectrum& s = spectra[k - 1];
        const std::string n = std::to_string(k);
        write(dir / ("g" + n + ".geo"), "12\n" + std::to_string(kChannels / 10) + " " + std::to_string(kChannels - 20) +
                                            "\n" + s.ions + "\n" + s.line4 + "\n15\nIBM\n10 165\n3\n" +
                                            std::to_string(kGain) +
                                            " 0\nflagvar_co off\nflagvar_of off\nflagvar_ch off\n" + s.keywords);
        write(dir / ("d" + n + ".dat"), data.empty() ? empty_data() : data[k - 1]);
        batch += "d" + n + ".dat 10 g" + n + (k == 1 ? " au\n" : "\n");
    }
    write(dir / "au.spc", batch);
}

// The simulated counts of a fit file as measured ones, with Poisson noise of a fixed seed.
std::string noisy_counts(const fs::path& fit_file, std::mt19937& random) {
    std::ifstream in(fit_file);
    std::ostringstream data;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        int channel = 0;
        double measured = 0, simulated = 0;
        if (!(words >> channel >> measured >> simulated)) continue;
        long counts = 1000;  // channel 1 holds the real time
        if (channel > 1) counts = simulated > 0 ? std::poisson_distribution<long>(simulated)(random) : 0;
        data << channel - 1 << ' ' << counts << '\n';
    }
    return data.str();
}

// The numbers that follow `label` at the start of a line, one per line that has it.
std::vector<double> printed(const fs::path& res, const std::string& label) {
    std::vector<double> values;
    for (const std::string& l : testing::read_lines(res))
        if (l.rfind(label, 0) == 0) values.push_back(std::stod(l.substr(label.size())));
    return values;
}

// Local search from the profile, only the experiment parameters the geometry files mark.
constexpr const char* kMarkedOnlyTcn =
    "2\n0 0.05\n0 25\n0 0\n0 0.25\n0 0.5\n"
    "0.9\n0.2 0.5\n15 10\n50000\n0.05 0.005\n10\n0.1\n1.0\n"
    "100\n20000\n20\n0\n1\n0\n0\n0\n2000\n0\n0\n0\n0\n0\n";

constexpr const char* kBeamFoil = "beamfoil 10000\nC 1\n";

// The 4He beam energy, at 2300 keV in the data, is fitted from `2100 600`: the fit holds it
// behind the foil (2034.9 keV at the truth). With the proton spectrum written last, the
// results file walked it back through the foil with the protons' stopping and printed
// 2079.7 keV, whose run gave a figure of 0.9455E+06 against the fit's 5.5E-04; the foil's
// spectrum alone or last printed 2300.0.
TEST(BeamFoilBesideRun, FittedEnergyInFrontOfTheFoilIsTheOneARunOfItTakesWhicheverSpectrumIsFirst) {
    ::setenv("DAVEZEV", (fs::path(VLK_SOURCE_DIR) / "data").c_str(), 1);
    testing::ScratchDir scratch("beam_foil_beside");
    const Spectrum protons{"1H 1H", "1000", ""};
    struct Case {
        const char* name;
        int foil;  // the foil's spectrum, 1 or 2
        int spectra;
    };
    for (const Case& c : {Case{"alone", 1, 1}, Case{"first", 1, 2}, Case{"last", 2, 2}}) {
        SCOPED_TRACE(c.name);
        auto spectra_with = [&](const char* line4) {
            std::vector<Spectrum> s;
            for (int k = 1; k <= c.spectra; ++k) s.push_back(k == c.foil ? Spectrum{"4He 4He", line4, kBeamFoil} : protons);
            return s;
        };
        const fs::path dir = scratch.path() / c.name;
        const fs::path truth = dir / "truth", fit = dir / "fit", run = dir / "run";
        sample(truth, spectra_with("2300"), {});
        auto r = testing::run_vlk(truth, {"au", "0p", "0", "1", "0", "0", "0"});
        ASSERT_EQ(r.status, 0) << r.output;
        std::mt19937 random(20261218);
        std::vector<std::string> data;
        for (int k = 1; k <= c.spectra; ++k) {
            data.push_back(noisy_counts(truth / ("auf010" + std::to_string(k) + ".dat"), random));
        }

        sample(fit, spectra_with("2100 600"), data);
        write(fit / "vlk.tcn", kMarkedOnlyTcn);
        r = testing::run_vlk(fit, {"au", "6", "0", "1", "0", "0", "0"});
        ASSERT_EQ(r.status, 0) << r.output;
        const fs::path res = fit / "au01.res";
        const std::vector<double> energies = printed(res, "RBS: ");
        const std::vector<double> behind = printed(res, "Beam energy after beam foil (before sample): ");
        ASSERT_EQ(energies.size(), static_cast<std::size_t>(c.spectra));
        ASSERT_EQ(behind.size(), 1u);
        const double e = energies[c.foil - 1];
        EXPECT_NEAR(e, 2300, 1.0);
        EXPECT_NEAR(behind[0], 2034.9, 1.0);

        // Written back on line 4, with the fit's profile, the printed energy gives the fit's
        // energy behind the foil and each spectrum the fit's figure.
        char line4[32];
        std::snprintf(line4, sizeof line4, "%.1f", e);
        sample(run, spectra_with(line4), data);
        fs::copy_file(fit / "au01.prf", run / "vlk.prf", fs::copy_options::overwrite_existing);
        r = testing::run_vlk(run, {"au", "0", "0", "1", "0", "0", "0"});
        ASSERT_EQ(r.status, 0) << line4 << "\n" << r.output;
        const fs::path run_res = run / "au01.res";
        EXPECT_NEAR(printed(run_res, "Beam energy after beam foil (before sample): ").at(0), behind[0], 0.1);
        const std::vector<double> figures = printed(res, "Partial chisquared ");
        const std::vector<double> partials = printed(run_res, "Partial chisquared ");
        ASSERT_EQ(figures.size(), partials.size());
        for (std::size_t k = 0; k < figures.size(); ++k) {
            EXPECT_NEAR(partials[k] / figures[k], 1, 0.01)
                << "spectrum " << k + 1 << " at " << line4 << ": a run gives " << partials[k] << ", the fit "
                << figures[k];
        }
    }
}

}  // namespace
}  // namespace vlk::beam_foil_beside_run
