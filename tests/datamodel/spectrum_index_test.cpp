// The state's current spectrum can be read by everyone and set only with the run drivers'
// key: an assignment, an increment or a key made anywhere else does not compile.
#include <gtest/gtest.h>

#include <type_traits>

#include "control/spectrum_selection.h"
#include "datamodel/vlkcom.h"
#include "toolbox/farray.h"

namespace vlk {
namespace {

template <class T>
concept Incrementable = requires(T t) { ++t; };

static_assert(!std::is_assignable_v<SpectrumIndex&, int>, "a plain assignment must not set the spectrum");
static_assert(!Incrementable<SpectrumIndex>, "a loop must not step the state's spectrum");
static_assert(!std::is_default_constructible_v<SpectrumIndex::Key>, "only the selections make the key");
static_assert(!std::is_constructible_v<SpectrumIndex, int>, "an index is not made from a number");
static_assert(ArrayIndex<SpectrumIndex>, "the index indexes the per-spectrum arrays");

TEST(SpectrumIndex, ReadsAsTheSpectrumTheRunDriversChose) {
    Vlkcom v;
    EXPECT_EQ(v.iong, 0);
    FArray<int, 1> per_spectrum;
    per_spectrum.allocate("per_spectrum", 3);
    for (int g = 1; g <= 3; ++g) per_spectrum(g) = 10 * g;
    select_spectrum(v, 2);
    EXPECT_EQ(per_spectrum(v.iong), 20);
    {
        SelectedSpectrum inner(v, 3);
        EXPECT_EQ(v.iong, 3);
    }
    EXPECT_EQ(v.iong, 2);  // put back when the inner choice ends
}

}  // namespace
}  // namespace vlk
