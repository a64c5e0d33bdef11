// The free-form (list-directed) reader: records of values of every kind, chosen by the
// first bytes of the input, read from the rest as a file.
#include <string>
#include <vector>

#include "toolbox/free_form.h"
#include "fuzz_support.h"

namespace vlk::fuzz {
namespace {

void read_records(std::string_view input) {
    // The first byte gives the number of variables of a record (1 to 8), the next bytes
    // the kind of each (int, float, double, bool, text); the first kind byte also says
    // how the records are read.
    const int count = 1 + take_selector(input) % 8;
    std::string kinds;
    for (int k = 0; k < count; ++k) kinds.push_back(static_cast<char>(take_selector(input)));
    auto r = FreeFormReader::from_text("input.txt", std::string(input));
    int ints[8] = {};
    float floats[8] = {};
    double doubles[8] = {};
    bool bools[8] = {};
    std::string texts[8];
    std::vector<FreeFormReader::Target> targets;
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        switch (static_cast<unsigned char>(kinds[k]) % 5) {
            case 0: targets.emplace_back(&ints[k]); break;
            case 1: targets.emplace_back(&floats[k]); break;
            case 2: targets.emplace_back(&doubles[k]); break;
            case 3: targets.emplace_back(&bools[k]); break;
            default: targets.emplace_back(&texts[k]); break;
        }
    }
    const int mode = static_cast<unsigned char>(kinds[0]) / 5 % 3;
    // Every record uses at least one line, so the number of records is bounded by the
    // number of lines.
    for (int record = 0; record < 10000; ++record) {
        bool more = true;
        expect_run_stop_or_success([&] {
            if (mode == 0) {
                more = r->try_read_list(targets);
            } else if (mode == 1) {
                r->read_list(targets);
            } else {
                std::string line;
                more = r->read_line(line);
            }
        });
        if (!more) break;
        if (mode != 2) {
            std::string line;
            if (!r->read_line(line)) break;
        }
    }
}

}  // namespace
}  // namespace vlk::fuzz

VLK_FUZZ_TARGET(free_form) { vlk::fuzz::read_records(input); }
