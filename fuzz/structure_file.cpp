// The structure file: the sizing pre-scan, then, on arrays of the size it found, the
// structure reader, the molecule builder and the formula of depth when the file names
// one. The pre-scan and the builder must agree on the element list of every file that
// both accept: the arrays over the elements have the pre-scan's size.
#include <memory>
#include <string>

#include "input/structure_init.h"
#include "input/structure_prescan.h"
#include "fuzz_support.h"
#include "support/fake_platform.h"
#include "support/sample_setup.h"

namespace vlk::fuzz {
namespace {

struct Prescan {
    int nels = 0;
    int nmols = 0;
    std::string names[kMaxElementNames + 1];
};

// The pre-scan on a state with nothing per-sample allocated; false when it ends the run.
bool prescan(const std::string& file, Prescan& out) {
    Vlkcom v(std::make_unique<testing::FakePlatform>());
    v.isample = 1;
    v.batch_entry.structure_file.allocate("structure_file", 1);
    v.batch_entry.structure_file(1) = file;
    v.installation.install_path = testing::kShippedData;
    bool ok = false;
    expect_run_stop_or_success([&] {
        MAKEMOLS_ALLOC(v);
        ok = true;
    });
    if (!ok) return false;
    out.nels = v.sizing.nels;
    out.nmols = v.sizing.nmols;
    for (int e = 1; e <= out.nels; ++e) out.names[e] = v.sample_element.el_name(e);
    return true;
}

void read_structure(std::string_view input) {
    fresh_folder();
    write_file("s.str", input);
    Prescan scan;
    if (!prescan("s.str", scan)) return;
    // A file of no molecules, or a count below zero, is sized as the sizing does it.
    testing::SampleState s(scan.nels, scan.nmols);
    s.v.batch_entry.structure_file(1) = "s.str";
    // The schedule values every run sets before its first sample (the formula of depth is
    // sampled over them).
    s.v.run_options.maxthick = 20000.0f;
    s.v.run_options.xdminx = 100.0f;
    bool built = false;
    expect_run_stop_or_success([&] {
        INITSTRUCTURE(s.v);
        built = true;
    });
    if (!built) return;
    fuzz_check(s.v.sizing.nels == scan.nels,
               "the molecule builder lists " + std::to_string(s.v.sizing.nels) +
                   " elements, the pre-scan " + std::to_string(scan.nels));
    for (int e = 1; e <= scan.nels; ++e) {
        fuzz_check(s.v.sample_element.el_name(e) == scan.names[e],
                   "element " + std::to_string(e) + " is " + s.v.sample_element.el_name(e) +
                       " for the builder, " + scan.names[e] + " for the pre-scan");
    }
}

}  // namespace
}  // namespace vlk::fuzz

VLK_FUZZ_TARGET(structure_file) { vlk::fuzz::read_structure(input); }
