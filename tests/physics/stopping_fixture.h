// A sample of one spectrum with stopping tables to build: the elements' data from the shipped
// installation folder, the ZBL 2000 table loaded, every element on the given model with scale
// factor 1, a grid of `points` steps of `step` keV.
#pragma once

#include <initializer_list>
#include <memory>
#include <utility>

#include "elements/data_files.h"
#include "support/sample_setup.h"

namespace vlk::testing {

struct StoppingSample {
    std::unique_ptr<Vlkcom> state;
    Vlkcom& v;

    // elements: (atomic number, mass) of the structure elements; ion: the particle of both legs.
    StoppingSample(std::initializer_list<std::pair<int, float>> elements, int z1, float m1,
                   StoppingModel model = StoppingModel::kZbl2000,
                   int points = 200, float step = 20.0f, int nmols = 1)
        : state(std::make_unique<Vlkcom>(std::make_unique<FakePlatform>())), v(*state) {
        const int nels = static_cast<int>(elements.size());
        size_sample(v, {1, nels, nels, nmols}, /*full_maxima=*/true, /*both_blocks=*/true, points);
        v.sizing.nelstot = nels;
        v.batch_entry.geo_file.allocate("geo_file", 1, 1);
        v.batch_entry.geo_file(1, 1) = "test.geo";
        GeometrySetup& g = v.geometry_setup;
        for (int leg = 1; leg <= 2; ++leg) {
            g.z1(1, leg) = z1;
            g.m1(1, leg) = m1;
            g.ion_name(1, leg) = z1 == 2 ? "4He" : (z1 == 1 ? "1H" : "12C");
        }
        g.xnnstop(1) = step;
        g.is_rbs(1) = true;
        v.geo_params.exp_par(exp_slot::kBeamEnergy, 1) = 2000.0f;
        int i = 0;
        for (const auto& [z, m] : elements) {
            ++i;
            v.sample_element.z2(i) = z;
            v.sample_element.m(i) = m;
            DATAIN(v, v.iong, z, m, i);
            for (int leg = 1; leg <= 2; ++leg) {
                v.stopping_set.stop_model(1, leg, i) = model;
                v.stopping_set.scalese(1, i, leg) = 1.0f;
            }
        }
        NDATAIN(v);
        load_stopc(v);
        v.run_options.xdminx = 20.0f;
    }

    FakePlatform& platform() { return static_cast<FakePlatform&>(*v.platform); }
    float table(int el, int k, int leg = 1) const { return v.stopping_set.nnstop(el, k, 1, leg); }
};

}  // namespace vlk::testing
