// Lines of a measured-spectrum data file that do not read: wherever they stand, first,
// inside or last, the run stops naming the file, the line and the word, both when the
// spectrum is sized (the lists read to the end of their file count their rows first) and
// when it is read. Blank lines and a closing remark without digits end a list; a second
// number on the line of a one-number layout is a file of two columns.
#include <gtest/gtest.h>

#include <string>

#include "input/geo_sample.h"
#include "input/measured_spectra.h"
#include "input/spectrum_fixtures.h"

namespace vlk {
namespace {

using testing::count_lines;
using testing::last_column;
using testing::ScratchDir;
using testing::stop_message;
using testing::text_lines;

struct LineCase {
    const char* code;
    std::string data;
    const char* message;  // part of the stop message; null: read without a stop
    int nch_orig = 0;     // when read
};

// The message of the stop of the pre-read or of READDATA; "" when both went through, with
// the channel count READDATA found in *nch_orig.
std::string stop_of(ScratchDir& dir, const LineCase& c, bool fitting, int* nch_orig) {
    const std::string geo = dir.write("a.geo", std::string(c.code) + "\n").string();
    const std::string data = dir.write("a.dat", c.data).string();
    std::unique_ptr<Vlkcom> v;
    std::string stop = stop_message([&] {
        v = testing::make_geo_sample({{geo, data}}, {.max_channels = 32768, .option_number = fitting ? 1 : 0});
    });
    if (stop.empty()) stop = stop_message([&] { READDATA(*v); });
    if (stop.empty()) *nch_orig = v->geometry_setup.nch_orig(1);
    return stop;
}

TEST(UnreadableDataLines, StopTheRunWhereverTheyStand) {
    const std::string pairs = last_column(4, 2);  // "0 1" to "3 4"
    const std::string three_pairs = last_column(3, 2);
    const std::string points = "1000 5\n1010 6\n";
    const LineCase cases[] = {
        // Layout 12: the last line spoilt in each way a real file was.
        {"12", three_pairs + "3 7,5\n", "line 4: \"7,5\": a decimal comma?"},
        {"12", three_pairs + "3;0\n", "line 4: \"3;0\" is not a number"},
        {"12", three_pairs + "3 nan\n", "line 4: \"nan\" is not a number"},
        {"12", three_pairs + "3abc 0\n", "line 4: \"3abc\" is not a number"},
        {"12", three_pairs + "3 \xe2\x88\x92" "4\n", "line 4: \"\xe2\x88\x92" "4\" is not a number"},
        {"12", three_pairs + "3\n", "line 4: the line holds one number, \"3\", where layout 12 reads two"},
        {"12", three_pairs + "3\n\nEND\n", "line 4: the line holds one number, \"3\""},
        {"12", three_pairs + "3 7,5", "line 4: \"7,5\""},  // no line end
        // ... the first, the second and a middle line.
        {"12", "0;1\n" + pairs, "line 1: \"0;1\" is not a number"},
        {"12", "0 1\n1;2\n" + pairs, "line 2: \"1;2\" is not a number"},
        {"12", "0 1\n1 2\n2 3,5\n3 4\n", "line 3: \"3,5\""},
        // Read on into the next line, it would pair with that line's channel number and
        // drop its count; a pair over two lines of one number each reads.
        {"12", "0 1\n1\n2 3\n3 4\n", "line 2: the line holds one number, \"1\", where layout 12 reads two"},
        {"12", "0 1\n1\n2\n3 4\n", nullptr, 3},
        {"12", "0 1\n# remark\n" + pairs, "line 2: \"#\" is not a number, and line 3 after it holds numbers"},
        // The end of a list: blank lines, line ends of any system, a closing remark.
        {"12", pairs + "\n  \n\n", nullptr, 4},
        {"12", "0 1\r\n1 2\r\n2 3\r\n3 4\r\n\r\n", nullptr, 4},
        {"12", pairs + "END of spectrum\n\n", nullptr, 4},
        // The other lists read to the end of their file: excitation curves, depth profiles,
        // the single column of any length.
        {"32", points + "1020\n", "line 3: the line holds one number, \"1020\", where layout 32 reads two"},
        {"33", "0;5\n" + points, "line 1: \"0;5\" is not a number"},
        {"34", points + "20 7,5\n", "line 3: \"7,5\""},
        {"35", "1\n2\n3,5\n", "line 3: \"3,5\""},
        {"35", "1\n2\n3 nan\n4\n", nullptr, 4},  // text after the number
        // One number per line, given two: the channel numbers would pass for counts.
        {"35", "0 1\n1 2\n", "line 1: \"1\" is a second number on the line, where layout 35 reads one number a "
                             "line; a file of channels and their counts is read by layout 12"},
        {"6", "0\t1091\n" + count_lines(1023, 1), "line 1: \"1091\" is a second number on the line, where layout 6"},
        {"0", count_lines(511, 1) + "511, 3\n", "line 512: \"3\" is a second number"},
        {"30", count_lines(255, 1) + "256 1e3\n", "line 256: \"1e3\" is a second number"},
        // Header lines hold what they like; the counts after them one number a line.
        {"3", text_lines(13) + count_lines(512, 1), nullptr, 512},
        {"8", text_lines(13) + "0 7\n" + count_lines(1023, 1), "line 14: \"7\" is a second number"},
        {"31", "5 counts\n" + count_lines(32767, 1), nullptr, 32768},
    };
    ScratchDir dir("unreadable_lines");
    for (const LineCase& c : cases) {
        SCOPED_TRACE(std::string(c.code) + ": " + c.data.substr(c.data.size() > 24 ? c.data.size() - 24 : 0));
        for (bool fitting : {false, true}) {
            int nch_orig = -1;
            const std::string stop = stop_of(dir, c, fitting, &nch_orig);
            if (!c.message) {
                EXPECT_EQ(stop, "");
                EXPECT_EQ(nch_orig, c.nch_orig);
                continue;
            }
            EXPECT_EQ(stop.rfind("Error reading " + (dir.path() / "a.dat").string() + ", ", 0), 0u) << stop;
            EXPECT_NE(stop.find(c.message), std::string::npos) << stop;
        }
    }
}

}  // namespace
}  // namespace vlk
