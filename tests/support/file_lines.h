// The lines of a text file, without their line ends; none when the file cannot be read.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vlk::testing {

inline std::vector<std::string> read_lines(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

// The numbers of a line of an error or chain file, its brackets and colons read as blanks
// ("0.3589E+02(0.8702E+00)", "total (1e15 /cm2)    :0.3580E+02(.13E+01)"); words that are
// not numbers are passed over.
inline std::vector<double> error_line_numbers(std::string line) {
    for (char& c : line)
        if (c == '(' || c == ')' || c == ':') c = ' ';
    std::istringstream in(line);
    std::vector<double> x;
    for (std::string w; in >> w;) {
        try {
            x.push_back(std::stod(w));
        } catch (...) {
        }
    }
    return x;
}

// The numbers after `label` on the first line of `lines` that starts with it, read as
// error_line_numbers reads them; none when no line starts with it.
inline std::vector<double> numbers_after(const std::vector<std::string>& lines, const std::string& label) {
    for (const std::string& l : lines)
        if (l.rfind(label, 0) == 0) return error_line_numbers(l.substr(label.size()));
    return {};
}

// The labels of the results file's totals: the totals of the molecules, and the depth they
// reach when some layer lies below what the spectra see.
inline constexpr const char* kTotalsLabel = "     Total amount (1e15at/cm2):";
inline constexpr const char* kReachLabel = "     The totals reach the deepest probed depth ";

// The lines of a results file that say what its totals hold: the totals, the depth they
// reach and the marks of the layers.
inline std::vector<std::string> totals_lines(const std::vector<std::string>& res) {
    std::vector<std::string> out;
    for (const std::string& l : res)
        if (l.find("Total amount") != std::string::npos || l.find("Not considering") != std::string::npos ||
            l.find("probed") != std::string::npos)
            out.push_back(l);
    return out;
}

}  // namespace vlk::testing
