// A serial and a threaded state of the three-spectrum RBS sample taken through the same
// steps (a move, then an evaluation of the flagged spectra), compared bit for bit after
// each: figure of merit, spectra, partial spectra, window shifts and model.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "simulation/objective.h"
#include "simulation/spectrum_workers.h"
#include "support/objective_sample.h"
#include "support/threads_setting.h"

namespace vlk::testing {

inline float evaluate_flagged(Vlkcom& v, const std::vector<int>& flagged) {
    for (int g = 1; g <= v.sizing.ngeom(1); ++g) v.fit_flags.recalc(g) = false;
    for (int g : flagged) v.fit_flags.recalc(g) = true;
    float x2 = 0;
    NXRIDODA(v, x2);
    return x2;
}

struct ThreadStep {
    const char* what;
    std::function<void(Vlkcom&)> move;
    std::vector<int> flagged;
};

// `files` replaces more of the example's files (name, content) than the spectra file, or
// that file too.
// Returns the copies of the caller's work the spectrum threads took (one per extra thread
// after each set-up step, none per evaluation).
inline std::uint64_t expect_threads_match_serial(const std::vector<ThreadStep>& steps,
                                        std::vector<std::pair<std::string, std::string>> files = {}) {
    files.insert(files.begin(), {"ausio2si.spc", kThreeRbsSpectra});
    ObjectiveSample sample("rbs", "ausio2si", files);
    EXPECT_EQ(sample.v.sizing.ngeom(1), 3);
    if (sample.v.sizing.ngeom(1) != 3) return 0;
    Vlkcom serial = sample.v;
    Vlkcom threaded = sample.v;
    serial.simulation.worker_pool.enabled = false;
    {
        const ThreadsSetting one("1");
        EXPECT_EQ(spectrum_thread_count(serial), 1);
    }
    const ThreadsSetting three("3");
    EXPECT_EQ(spectrum_thread_count(threaded), 3);
    for (const ThreadStep& s : steps) {
        SCOPED_TRACE(s.what);
        s.move(serial);
        s.move(threaded);
        const float a = evaluate_flagged(serial, s.flagged);
        const float b = evaluate_flagged(threaded, s.flagged);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(a), std::bit_cast<std::uint32_t>(b));
        EXPECT_TRUE(serial.spectrum_set.totspc == threaded.spectrum_set.totspc);
        EXPECT_TRUE(serial.spectrum_set.chig == threaded.spectrum_set.chig);
        EXPECT_TRUE(serial.partial_spectra.partial == threaded.partial_spectra.partial);
        EXPECT_TRUE(serial.synthesis_memory == threaded.synthesis_memory);
        EXPECT_TRUE(serial.model() == threaded.model());
        EXPECT_GT(a, 0.0f);
    }
    // The spectra differ (the charges do), so a mix-up of two spectra would show.
    EXPECT_NE(serial.spectrum_set.chig(1), serial.spectrum_set.chig(2));
    return spectrum_worker_work_copies(threaded);
}

}  // namespace vlk::testing
