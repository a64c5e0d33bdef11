// Helpers for tests of the sample readers and the molecule code: a state with every
// per-sample array allocated for small counts, and a scratch folder that is the current
// folder while it lives.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "datamodel/alloc_blocks.h"
#include "datamodel/vlkcom.h"
#include "platform/run_stop.h"
#include "support/fake_platform.h"

namespace vlk::testing {

// A state for sample 1 of a batch of one, with a fake platform, the fixed maxima of the
// start-up and every sample array allocated for nels elements and nmols molecules.
struct SampleState {
    FakePlatform* platform = nullptr;  // owned by v
    std::unique_ptr<Vlkcom> state;
    Vlkcom& v;

    SampleState(int nels, int nmols, bool flag_newbag = false)
        : state(make_state(platform)), v(*state) {
        RunConstants& rc = v.run_constants;
        rc.maxlay = 100;
        rc.maxsubmol = 10;
        rc.maxfoillay = 10;
        rc.npargeo = 11;
        rc.maxnr = 5000;
        rc.maxstopfile = 3000;
        rc.nfoil_energies = 1000;
        rc.max_gamma_points = 100;
        Sizing& s = v.sizing;
        s.nspec = 1;
        s.ngeom.allocate("ngeom", 1);
        s.ngeom(1) = 1;
        v.isample = 1;
        s.nels = s.nelstot_final = nels;
        s.nmols = nmols;
        s.nchcompr_max = s.nch_original = 16;
        s.inlays = s.icross = s.innstop = s.nzeta = 10;
        s.flag_newbag = flag_newbag;
        v.geometry_setup.nmols_stop.allocate("nmols_stop", 1);
        ALLOC_VARS_1(v);
        ALLOC_VARS_2(v);
        v.batch_entry.structure_file.allocate("structure_file", 1);
        v.installation.install_path = std::string(VLK_SOURCE_DIR) + "/data";
    }

    std::vector<std::string> console() const { return platform->console_lines(); }

private:
    static std::unique_ptr<Vlkcom> make_state(FakePlatform*& p) {
        auto fake = std::make_unique<FakePlatform>();
        p = fake.get();
        return std::make_unique<Vlkcom>(std::move(fake));
    }
};

// A fresh folder, made the current folder; removed (and the old current folder restored)
// at the end of the test.
class ScratchFolder {
public:
    ScratchFolder() : old_(std::filesystem::current_path()) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "vlk_test_XXXXXX").string();
        if (mkdtemp(tmpl.data()) == nullptr) std::abort();
        dir_ = tmpl;
        std::filesystem::current_path(dir_);
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::current_path(old_, ec);
        std::filesystem::remove_all(dir_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return dir_; }
    // Writes a file of the folder; returns its path.
    std::filesystem::path write(const std::string& name, std::string_view text) const {
        const std::filesystem::path p = dir_ / name;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }

private:
    std::filesystem::path old_;
    std::filesystem::path dir_;
};

// Runs f and returns the message of the RunStop it throws ("" when it returns normally).
template <class F>
std::string stop_message(F&& f) {
    try {
        f();
    } catch (const RunStop& stop) {
        return stop.what();
    }
    return {};
}

}  // namespace vlk::testing
