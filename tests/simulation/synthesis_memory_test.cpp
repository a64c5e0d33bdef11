// What the synthesis keeps about a spectrum (the windows' low-energy shift, the first fitted
// channels, the last kernel, the depth grid's reach) lives in the per-spectrum work, and
// the layers it sees at the thickness points of a gamma-distributed layer are work too: the
// set-up and the model taken before the very first evaluation are the set-up and the model
// after it, and after every later evaluation with other models in between.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "datamodel/sample_arrays.h"
#include "support/objective_sample.h"

namespace vlk {
namespace {

using testing::evaluate;
using testing::joined;

// Gold of gamma-distributed thickness (roughness 12e15 at/cm2 on 30e15) on SiO2 on Si.
const std::string kRoughStructure =
    "1 100000\n3\nAu\n0 0\n0 0\nSiO2\n0 0\n0 0\nSi\n0 0\nS\nrough\n1 0 0\n0 0\n0 0\n0 0\n";
const std::string kRoughProfile = "3\n30 1 0 0 12\n6500 0 1 0 0\n20000 0 0 1 0\n";

// The RBS example's geometry with double scattering on (the coarsest settings).
std::string double_scattering_geometry() {
    return "12\n201 450 451 701 1051 1111\n4He 4He\n2027\n10\nCornell\n0 160\n5\n1.72 8.28\n"
           "ds 100 10 2 1\n";
}

// Three spectra at different charges, the second with double scattering, the third added
// into the first.
const std::string kThreeSpectraOneWithDs =
    "rbs_2027keV_He_AuSiO2Si.dat 3.2 rbs160 ausio2si\n"
    "rbs_2027keV_He_AuSiO2Si.dat 2.5 rbs160ds\n"
    "rbs_2027keV_He_AuSiO2Si.dat 2.0 rbs160 (1)\n";

struct Case {
    const char* name;
    const char* folder;
    const char* batch;
    std::vector<std::pair<std::string, std::string>> files;
};

std::vector<Case> examples() {
    return {{"rbs", "rbs", "ausio2si", {}},
            {"ebs", "ebs", "ausio2si", {}},
            {"erda", "erda", "erda", {}},
            {"nrp", "nrp", "al27pg", {}},
            {"pixe", "pixe", "steel", {}}};
}

Case three_spectra() {
    return {"three spectra, gamma thickness, double scattering", "rbs", "ausio2si",
            {{"ausio2si.spc", kThreeSpectraOneWithDs},
             {"rbs160ds.geo", double_scattering_geometry()},
             {"ausio2si.str", kRoughStructure},
             {"vlk.prf", kRoughProfile}}};
}

// What the synthesis kept about spectrum g, the kernel's weights up to its half width (a
// narrower kernel leaves those of a wider one behind it, unread).
void expect_same_memory(const Vlkcom& a, const Vlkcom& b, int g) {
    SCOPED_TRACE(g);
    const SynthesisMemory& x = a.synthesis_memory(g);
    const SynthesisMemory& y = b.synthesis_memory(g);
    EXPECT_EQ(x.low_shift, y.low_shift);
    EXPECT_TRUE(x.fit_lo == y.fit_lo);
    EXPECT_EQ(x.nlay_reached, y.nlay_reached);
    EXPECT_EQ(x.e0min, y.e0min);
    EXPECT_EQ(x.sigfwhm, y.sigfwhm);
    ASSERT_EQ(x.kernel_half_width, y.kernel_half_width);
    for (int k = 0; k <= x.kernel_half_width; ++k) EXPECT_EQ(x.dsigmad(k), y.dsigmad(k)) << k;
}

using Move = std::function<void(Vlkcom&)>;

// Models a fit would try, each from the one before: thicker and thinner layers, a wider
// and a narrower detector resolution (the kernels, and with them the windows' low-energy
// shift, follow it), another charge, another beam energy.
std::vector<Move> moves() {
    auto each_spectrum = [](Vlkcom& v, int slot, float f) {
        for (int g = 1; g <= v.sizing.ngeom(1); ++g) v.geo_params.exp_par(slot, g) *= f;
    };
    return {[](Vlkcom& v) { v.sample_layer.thick(1) *= 1.3f; },
            [=](Vlkcom& v) { each_spectrum(v, exp_slot::kFwhm, 1.8f); },
            [=](Vlkcom& v) { each_spectrum(v, exp_slot::kCharge, 0.9f); },
            [](Vlkcom& v) { v.sample_layer.thick(v.sample.nlay > 1 ? 2 : 1) *= 0.7f; },
            [=](Vlkcom& v) { each_spectrum(v, exp_slot::kFwhm, 0.4f); },
            [=](Vlkcom& v) { each_spectrum(v, exp_slot::kBeamEnergy, 1.02f); }};
}

// The whole set-up and the renewed tables with their generations are compared: an evaluation
// neither settles anything in them nor rebuilds any of their tables.
void expect_pure_evaluations(const Case& c) {
    SCOPED_TRACE(c.name);
    testing::ObjectiveSample sample(c.folder, c.batch, c.files);
    Vlkcom& v = sample.v;
    const Vlkcom before = v;
    evaluate(v);
    EXPECT_TRUE(v.setup() == before.setup()) << "1 evaluation: " << joined(changed_sample_arrays(before, v));
    EXPECT_TRUE(v.renewed() == before.renewed()) << "1 evaluation: " << joined(changed_sample_arrays(before, v));
    EXPECT_TRUE(v.model() == before.model()) << "1 evaluation: " << joined(changed_sample_arrays(before, v));
    evaluate(v);
    EXPECT_TRUE(v.setup() == before.setup()) << "2 evaluations: " << joined(changed_sample_arrays(before, v));
    EXPECT_TRUE(v.renewed() == before.renewed()) << "2 evaluations: " << joined(changed_sample_arrays(before, v));
    EXPECT_TRUE(v.model() == before.model()) << "2 evaluations: " << joined(changed_sample_arrays(before, v));
    int n = 2;
    for (const Move& move : moves()) {
        move(v);
        const Vlkcom moved = v;
        evaluate(v);
        ++n;
        EXPECT_TRUE(v.setup() == before.setup()) << n << " evaluations: " << joined(changed_sample_arrays(before, v));
        EXPECT_TRUE(v.renewed() == before.renewed()) << n << " evaluations: " << joined(changed_sample_arrays(before, v));
        EXPECT_TRUE(v.model() == moved.model()) << n << " evaluations: " << joined(changed_sample_arrays(moved, v));
    }
    // Back at the first model, the first spectra again: nothing an evaluation kept
    // about a spectrum changes what the next makes of the same model.
    v.model() = before.model();
    evaluate(v);
    const Vlkcom first_again = v;
    Vlkcom fresh = before;
    evaluate(fresh);
    EXPECT_TRUE(first_again.spectrum_set.totspc == fresh.spectrum_set.totspc);
    EXPECT_TRUE(first_again.spectrum_set.chig == fresh.spectrum_set.chig);
    for (int g = 1; g <= v.sizing.ngeom(1); ++g) expect_same_memory(first_again, fresh, g);
}

TEST(SynthesisMemory, SetUpAndModelAreThoseOfBeforeTheFirstEvaluationAfterEveryEvaluation) {
    for (const Case& c : examples()) expect_pure_evaluations(c);
}

TEST(SynthesisMemory, ThreeSpectraWithGammaThicknessAndDoubleScatteringStayPure) {
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "runs in the optimised build (double scattering and thickness points over ten "
                    "evaluations: minutes under the sanitizers)";
#endif
    expect_pure_evaluations(three_spectra());
}

}  // namespace
}  // namespace vlk
