// The bundled RBS example (2027 keV 4He on Au/SiO2/Si, 8192 channels) set up for a
// benchmark, in the folder an ExampleFolder("rbs") made current: its first sample as a
// simulation-only run leaves it for the objective, or any other set-up, run as the program
// runs a sample so that a stop of the run skips the benchmark instead of ending it.
#pragma once

#include <benchmark/benchmark.h>

#include <memory>

#include "control/main_program.h"
#include "datamodel/vlkcom.h"
#include "example_folder.h"
#include "support/objective_sample.h"

namespace vlk::bench {

// The state `make` returns, or null (the benchmark marked skipped) when the run stops in it.
template <class Make>
std::unique_ptr<Vlkcom> set_up_or_skip(benchmark::State& state, Make make) {
    std::unique_ptr<Vlkcom> v;
    Vlkcom reporter;
    if (run_reported(reporter, [&] { v = make(); }) != 0 || !v) {
        state.SkipWithError("the example could not be set up");
        return nullptr;
    }
    return v;
}

// A state of the example for `set_up`, on a platform that drops the console.
template <class SetUp>
std::unique_ptr<Vlkcom> rbs_example_state(benchmark::State& state, SetUp set_up) {
    return set_up_or_skip(state, [&] {
        auto v = std::make_unique<Vlkcom>(std::make_unique<QuietPlatform>());
        set_up(*v);
        return v;
    });
}

// The first sample, its tables built and its profile read, after one final synthesis (which
// sizes the scratch tables); the synthesis then runs as in a fit, without the partial
// spectra of the final one.
inline std::unique_ptr<Vlkcom> rbs_example_sample(benchmark::State& state) {
    return rbs_example_state(state, [](Vlkcom& v) { testing::set_up_objective_sample(v, "ausio2si"); });
}

}  // namespace vlk::bench
