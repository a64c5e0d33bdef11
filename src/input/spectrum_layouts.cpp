// The tagged-text layouts of the XRBS acquisition program (codes 1, 2 and 27) and the
// fixed-record binary files of Ortec multichannel analysers (codes 14, 15, 22 and 23).
#include <array>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "toolbox/format.h"
#include "toolbox/free_form.h"
#include "input/spectrum_file.h"
#include "platform/run_stop.h"

namespace vlk {

namespace {

constexpr std::size_t kTextWidth = 150;  // characters of a line that the XRBS layouts read
constexpr std::size_t kLabelWidth = 7;   // label in front of every count line

struct XrbsLayout {
    int channels;
    int count_lines;  // lines after the separator
    int full_reads;   // reads of 10 counts
    int last_read;    // counts of the read that closes the spectrum
    bool has_time;    // an "Ltime" line gives the real time
};

XrbsLayout xrbs_layout(int code) {
    if (code == 27) return {1024, 103, 102, 4, true};
    if (code == 1) return {512, 52, 51, 2, true};
    return {512, 52, 51, 2, false};
}

// The counts of an XRBS file copied without their labels, with the file line of each copied
// line so that messages name the line of the data file.
struct CountText {
    std::string text;
    std::vector<int> file_line;  // file_line[k]: data-file line of copied line k + 1
};

void copy_line(CountText& t, const std::string& line, std::size_t from, std::size_t width, int file_line) {
    const std::string part = line.size() > from ? line.substr(from, width) : std::string();
    t.text += part;
    t.text += '\n';
    t.file_line.push_back(file_line);
}

// Lines until one that `match` accepts; false (after the data-file problem) at the end.
template <class Match>
bool find_line(SpectrumFile& f, FreeFormReader& in, std::string& line, Match match, const char* what) {
    while (in.read_line(line)) {
        if (match(line)) return true;
    }
    f.problem(std::string("the file has no ") + what);
    return false;
}

bool copy_count_text(SpectrumFile& f, int code, CountText& t) {
    std::unique_ptr<FreeFormReader> in = FreeFormReader::open(f.path());
    if (!in) fatal(*f.v.platform, "The data file " + fmt::adjustl_trim(f.name()) + " cannot be opened");
    const XrbsLayout layout = xrbs_layout(code);
    std::string line;
    if (layout.has_time) {
        auto is_time = [](const std::string& l) { return l.compare(0, 5, "Ltime") == 0; };
        if (!find_line(f, *in, line, is_time, "line beginning with \"Ltime\"")) return false;
        t.text += std::string(5, ' ');
        copy_line(t, line, 5, kTextWidth - 5, in->line_number());
    } else {
        for (int k = 0; k < 2; ++k) {
            if (!in->read_line(line)) {
                f.problem("the file ends before its separator line");
                return false;
            }
        }
    }
    auto is_separator = [](const std::string& l) { return !l.empty() && l[0] == '-'; };
    if (!find_line(f, *in, line, is_separator, "separator line beginning with \"-\"")) return false;
    for (int k = 0; k < layout.count_lines; ++k) {
        if (!in->read_line(line)) {
            f.problem("the file ends at line " + std::to_string(in->line_number()) +
                      " before its " + std::to_string(layout.count_lines) + " count lines");
            return false;
        }
        copy_line(t, line, kLabelWidth, kTextWidth, in->line_number());
    }
    return true;
}

int file_line(const CountText& t, int copied_line) {
    if (copied_line < 1) return t.file_line.empty() ? 0 : t.file_line.front();
    const std::size_t k = static_cast<std::size_t>(copied_line - 1);
    return k < t.file_line.size() ? t.file_line[k] : t.file_line.back() + 1;
}

// One read of `n` numbers from the copied text; false after the data-file problem.
bool read_numbers(SpectrumFile& f, FreeFormReader& in, const CountText& t, float* values, int n) {
    std::vector<FreeFormReader::Target> targets;
    for (int k = 0; k < n; ++k) targets.emplace_back(values + k);
    switch (in.read_list_outcome(targets)) {
        case FreeFormReader::Outcome::ok:
            return true;
        case FreeFormReader::Outcome::end_of_file:
            f.problem("its count lines end before its channels are complete");
            return false;
        case FreeFormReader::Outcome::bad_value:
            f.bad_value(in.failure_reason(), file_line(t, in.failure_line()));
    }
    return false;
}

}  // namespace

void read_xrbs(SpectrumFile& f, int code) {
    const XrbsLayout layout = xrbs_layout(code);
    f.v.geometry_setup.nch_orig(f.g) = layout.channels;
    CountText t;
    if (!copy_count_text(f, code, t)) return;
    std::unique_ptr<FreeFormReader> in = FreeFormReader::from_text(f.name(), t.text);
    if (layout.has_time) {
        // The first number after the word "Ltime"; text there instead is the Ltime line
        // not holding its time, which the file's problem reports.
        float time = 0.0f;
        if (in->read_outcome(time) != FreeFormReader::Outcome::ok) {
            f.problem("its \"Ltime\" line holds no time");
            return;
        }
        f.v.pileup_setup.realtime(f.g) = time;
    }
    std::array<float, 10> values{};
    int c = 1;
    for (int r = 0; r <= layout.full_reads; ++r) {
        const int n = r < layout.full_reads ? 10 : layout.last_read;
        values.fill(0.0f);
        if (!read_numbers(f, *in, t, values.data(), n)) return;
        for (int k = 0; k < n; ++k) f.store(c++, values[static_cast<std::size_t>(k)], file_line(t, in->line_number()));
    }
}

void read_binary_records(SpectrumFile& f, int code) {
    const int n = code == 14 ? 512 : code == 15 ? 1024 : 2048;
    f.v.geometry_setup.nch_orig(f.g) = n;
    const std::size_t size = 32 + 4 * static_cast<std::size_t>(n);
    std::vector<unsigned char> bytes(size);
    std::ifstream in(f.path(), std::ios::binary);
    if (!in) fatal(*f.v.platform, "The data file " + fmt::adjustl_trim(f.name()) + " cannot be opened");
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    const std::size_t got = static_cast<std::size_t>(in.gcount());
    if (got < size) {
        fatal(*f.v.platform, "Error reading " + fmt::adjustl_trim(f.name()) + ": " + std::to_string(got) +
              " bytes, where its binary layout of " + std::to_string(n) + " channels needs " +
              std::to_string(size));
    }
    // 32-bit integers, least significant byte first.
    auto int32_at = [&bytes](std::size_t offset) {
        const std::uint32_t u = static_cast<std::uint32_t>(bytes[offset]) |
                                static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
                                static_cast<std::uint32_t>(bytes[offset + 2]) << 16 |
                                static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
        return static_cast<std::int32_t>(u);
    };
    // The fourth record holds the time the program takes as the real time, in units of 20 ms.
    f.v.pileup_setup.realtime(f.g) = 0.02f * static_cast<float>(int32_at(12));
    for (int i = 1; i <= n; ++i) {
        const std::int32_t count = int32_at(32 + 4 * static_cast<std::size_t>(i - 1));
        if (count < 0) {
            fatal(*f.v.platform, "Error reading " + fmt::adjustl_trim(f.name()) + ": the count of channel " +
                  std::to_string(i) + " is negative (" + std::to_string(count) + ")");
        }
        f.store(i, static_cast<float>(count), 0);
    }
}

}  // namespace vlk
