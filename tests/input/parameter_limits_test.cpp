// Change amplitudes and fit limits of the experiment parameters.
#include "input/parameter_limits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolbox/format.h"
#include "support/sample_setup.h"

namespace vlk {
namespace {

using testing::fake;

// Two spectra, the second a depth profile.
std::unique_ptr<Vlkcom> two_spectra() {
    auto v = testing::make_sample({2, 1, 1, 1});
    // CHANGPAR treats slot 2 of a depth profile differently: 80 is cut to 50 for spectrum 1 but
    // kept for spectrum 2, so this flag has to be set before the call.
    v->geometry_setup.is_sims(2) = true;
    return v;
}

// Talk character 'r' lifts the upper bound, as 0.8 in slot 1 shows, but not the lower one: -0.1 in
// slot 4 becomes 0 in both modes, and without a message.
TEST(CHANGPAR, AmplitudesAreClampedOutsideRepeatRuns) {
    struct AmplitudeCase {
        int slot, g;
        float given;
        char talk;
        float kept;
        std::string message;
    };
    const std::vector<AmplitudeCase> cases = {
        {1, 1, 0.8f, '0', 0.5f, "Corrected chconv to maximum value which is 0.5"},
        {1, 1, 0.8f, 'r', 0.8f, ""},
        {2, 1, 80, '0', 50, "Corrected choff to maximum value which is 50"},
        {2, 2, 80, '0', 80, ""},  // the offset of a depth profile is a depth
        {5, 1, 0.7f, '0', 0.5f, "Corrected chquad to maximum value which is 0.5"},
        {4, 1, 0.8f, '0', 0.5f, "Corrected chsolcha to maximum value which is 0.5" + fmt::list(0.8f)},
        {4, 1, -0.1f, '0', 0, ""},
        {4, 1, -0.1f, 'r', 0, ""},
        {6, 1, 80, '0', 80, ""},
    };
    for (const AmplitudeCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.slot) + " " + c.talk);
        auto v = two_spectra();
        v->run_options.talk_char = c.talk;
        v->geo_params.chpar(c.slot, c.g) = c.given;
        CHANGPAR(*v);
        EXPECT_FLOAT_EQ(v->geo_params.chpar(c.slot, c.g), c.kept);
        // The whole console is compared, so a stray message fails the case as surely as a missing
        // one.
        const std::vector<std::string> expected =
            c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message};
        EXPECT_EQ(fake(*v).console_lines(), expected);
    }
}

// A relative amplitude scales the value, 2.0 * (1 -+ 0.05) giving 1.9 and 2.1; slot 2 scales the
// amplitude by the gain, 30 -+ 25 * 2 giving -20 and 80. Whatever the signs, the lower limit has
// to come first: 15 - (-3) = 18 is stored second.
TEST(CHANGPAR, LimitsFollowTheKindOfAmplitude) {
    struct LimitCase {
        int slot;
        float value, amplitude, gain;
        float lo, hi;
    };
    const LimitCase cases[] = {
        {1, 2.0f, 0.05f, 2.0f, 1.9f, 2.1f},     // relative
        {2, 30, 25, 2.0f, -20, 80},             // channels of the gain
        {2, -10, 5, 1.0f, -15, -5},
        {5, -1.0f, 0.1f, 1.0f, -1.1f, -0.9f},  // a negative value: the limits exchanged
        {6, 2000, 100, 1.0f, 1900, 2100},       // absolute
        {10, 15, -3, 1.0f, 12, 18},             // (a negative amplitude is exchanged too)
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.slot);
        auto v = two_spectra();
        v->run_options.talk_char = 'r';  // keep the amplitudes as given
        GeoParams& p = v->geo_params;
        p.exp_par(exp_slot::kGain, 1) = c.gain;
        p.exp_par(c.slot, 1) = c.value;
        p.chpar(c.slot, 1) = c.amplitude;
        // A marker that lets the last check tell an untouched entry from one that was written.
        p.xparx(1, exp_slot::kUnassigned, 1) = 7;
        CHANGPAR_2(*v);
        EXPECT_FLOAT_EQ(p.xparx(1, c.slot, 1), c.lo);
        EXPECT_FLOAT_EQ(p.xparx(1, c.slot, 2), c.hi);
        EXPECT_FLOAT_EQ(p.xparx(1, c.slot, 3), c.value);
        EXPECT_EQ(p.xparx(1, exp_slot::kUnassigned, 1), 7);  // the unassigned slot has no limits
    }
}

TEST(CHANGPAR, RepeatRunsOpenEveryLimitButTheBeamEnergy) {
    auto v = two_spectra();
    GeoParams& p = v->geo_params;
    p.exp_par(exp_slot::kBeamEnergy, 1) = 2000;
    p.exp_par(exp_slot::kGain, 1) = 2;
    // Has to run before CHANGPAR_2, which works out the limits from the amplitudes in place at
    // that moment.
    CHPAR_REPEAT(*v);
    CHANGPAR_2(*v);
    EXPECT_FLOAT_EQ(p.xparx(1, exp_slot::kBeamEnergy, 1), 1000);
    EXPECT_FLOAT_EQ(p.xparx(1, exp_slot::kBeamEnergy, 2), 3000);
    EXPECT_LT(p.xparx(1, exp_slot::kGain, 1), -1e21f);
    EXPECT_GT(p.xparx(1, exp_slot::kGain, 2), 1e21f);
}

TEST(CHANGPAR, KeepsTheReferenceOfFittedCorrectionPolynomials) {
    auto v = two_spectra();
    MsPoly& ms = v->ms_poly;
    // The value equals the coefficient index, so the checks show what was copied: 3 arrives in the
    // flagged second set, the fourth stays 0 although its source is 4, and the first set, without
    // a fit flag, stays 0.
    for (int c = 1; c <= 4; ++c) ms.mspoly(1, c, 1) = ms.mspoly(1, c, 2) = static_cast<float>(c);
    ms.ms_fit(1, 2) = 1;
    CHANGPAR(*v);
    EXPECT_EQ(ms.xmspolyx(1, 1, 1), 0);
    EXPECT_EQ(ms.xmspolyx(1, 3, 2), 3);
    EXPECT_EQ(ms.xmspolyx(1, 4, 2), 0);
}

}  // namespace
}  // namespace vlk
