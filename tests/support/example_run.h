// A bundled example (examples/<folder>) copied into a scratch folder of its own, for runs of
// the vlk executable on it, and the comparison of the files two runs write.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_vlk.h"
#include "support/scratch_dir.h"

namespace vlk::testing {

// The example's files in a fresh folder, with DAVEZEV naming the shipped installation folder.
class ExampleFolder {
public:
    explicit ExampleFolder(const std::string& folder) : scratch_("example_" + folder) {
        std::filesystem::copy(std::filesystem::path(VLK_SOURCE_DIR) / "examples" / folder, scratch_.path(),
                              std::filesystem::copy_options::recursive);
        ::setenv("DAVEZEV", (std::filesystem::path(VLK_SOURCE_DIR) / "data").c_str(), 1);
    }
    const std::filesystem::path& path() const { return scratch_.path(); }
    RunResult run(const std::vector<std::string>& args) const { return run_vlk(path(), args); }

private:
    ScratchDir scratch_;
};

// The lines of a result file without the lines that carry the time of the run.
inline std::vector<std::string> lines_without_times(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);)
        if (l.find(" Filename: ") == std::string::npos) out.push_back(l);
    return out;
}

// The measured (second column) or the simulated counts (third column) of a fit file,
// channel by channel: element c - 1 holds channel c.
inline std::vector<double> fit_file_counts(const std::filesystem::path& fit_file, bool simulated) {
    std::ifstream in(fit_file);
    std::vector<double> counts;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        int channel = 0;
        double data = 0, fit = 0;
        if (words >> channel >> data >> fit) counts.push_back(simulated ? fit : data);
    }
    return counts;
}

inline std::vector<double> simulated_counts(const std::filesystem::path& fit_file) {
    return fit_file_counts(fit_file, true);
}

// Writes the simulated counts of a fit file, rounded to whole counts (none below 0), as a
// data file of two columns, channel from 0 and counts: a noise-free measurement. Returns the
// number of channels written.
inline std::size_t write_rounded_counts(const std::filesystem::path& fit_file, const std::filesystem::path& data_file) {
    const std::vector<double> counts = simulated_counts(fit_file);
    std::ofstream data(data_file);
    for (std::size_t c = 0; c < counts.size(); ++c) data << c << ' ' << std::lround(std::max(0.0, counts[c])) << '\n';
    return counts.size();
}

// A data file of layout 12 (channel and counts, channel 0 the real time `real_time`) holding
// the simulated counts of a fit file, whose channel c becomes the data file's c - 1: a
// synthetic measurement from a noisy simulation.
inline std::string simulated_counts_as_data(const std::filesystem::path& fit_file, double real_time) {
    std::ifstream in(fit_file);
    std::ostringstream data;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        int channel = 0;
        double measured = 0, simulated = 0;
        if (words >> channel >> measured >> simulated)
            data << channel - 1 << ' ' << (channel == 1 ? real_time : simulated) << '\n';
    }
    return data.str();
}

// A data file of layout 12 with `channels` channels from 0, channel 0 the real time 1000 and
// every other channel empty: the measurement a simulation-only run needs.
inline std::string empty_layout12_data(int channels) {
    std::ostringstream data;
    for (int c = 0; c < channels; ++c) data << c << ' ' << (c == 0 ? 1000 : 0) << '\n';
    return data.str();
}

}  // namespace vlk::testing
