// A sample of three structure elements (Si, O, Au) with two spectra, allocated as the
// per-sample set-up does, whose spectra are 4He backscattering spectra at 170 degrees; and
// geometry files written into a folder of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "input/geometry_keywords.h"
#include "elements/element_names.h"
#include "elements/element_table.h"
#include "platform/run_stop.h"
#include "support/fake_platform.h"
#include "support/sample_setup.h"
#include "control/spectrum_selection.h"

namespace vlk::testing {

namespace fs = std::filesystem;

// The header of a 4He RBS spectrum, as the sizing pre-scans pass it over.
inline const std::string kRbsHeader = "0\n10 500\n4He 4He\n2000\n15\nI\n0 170\n1\n2 10\n";

class KeywordTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = scratch.path();
        v = make();
    }

    std::unique_ptr<Vlkcom> make(int nelstot_final = 8, int nmols = 1) {
        auto s = std::make_unique<Vlkcom>(std::make_unique<FakePlatform>());
        size_sample(*s, {2, 3, nelstot_final, nmols}, /*full_maxima=*/false, /*both_blocks=*/true);
        Sizing& z = s->sizing;
        s->sample_element.el_name(1) = "Si";
        s->sample_element.el_name(2) = "O";
        s->sample_element.el_name(3) = "Au";
        BUFFERS(*s);
        z.nelstot = z.nels;
        for (int g = 1; g <= 2; ++g) {
            GeometrySetup& gs = s->geometry_setup;
            for (int leg = 1; leg <= 2; ++leg) {
                std::string he = "4He", symbol;
                int a = 0;
                ID(*s, he, symbol, gs.z1(g, leg), gs.m1(g, leg), a);
            }
            gs.is_rbs(g) = true;
            s->geo_params.exp_par(exp_slot::kScatteringAngle, g) = 170.0f;
            s->geo_params.exp_par(exp_slot::kIncidenceAngle, g) = 0.0f;
            s->geo_params.exp_par(exp_slot::kExitAngle, g) = 10.0f;
        }
        return s;
    }

    fs::path write(const std::string& file_name, const std::string& text) const {
        const fs::path path = dir / file_name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Reads `text` as the keyword section of spectrum g.
    void read(const std::string& text, int g = 1) {
        const fs::path path = write("g" + std::to_string(g) + ".geo", text);
        auto file = TextFile::open(path.string());
        ASSERT_NE(file, nullptr);
        select_spectrum(*v, g);
        READMS(*v, *file);
    }

    // The run-ending message of reading `text`; empty when the run goes on.
    std::string stop_of(const std::string& text, int g = 1) {
        try {
            read(text, g);
        } catch (const RunStop& e) {
            return e.what();
        }
        return {};
    }

    std::string console() const { return static_cast<FakePlatform&>(*v->platform).console; }
    std::string geo(int g = 1) const { return (dir / ("g" + std::to_string(g) + ".geo")).string(); }

    ScratchDir scratch{"keywords"};
    fs::path dir;
    std::unique_ptr<Vlkcom> v;
};

}  // namespace vlk::testing
