#include "elements/chu_coefficients.h"

#include <gtest/gtest.h>

#include <cstddef>

#include "platform/run_stop.h"

namespace vlk {
namespace {

struct ChuCase {
    int z;
    ChuRow a;
};

// Rows of the published table (Yang, O'Connor, Wang 1991), digits as printed there.
const ChuCase kPublishedRows[] = {
    {2, {-0.3291f, -0.8312f, 0.246f, -1.022f}},
    {6, {-0.5127f, -0.8595f, 0.5626f, -0.8721f}},
    {14, {-0.5587f, -0.4981f, 0.7835f, -0.6195f}},
    {29, {-0.4861f, -0.6508f, 0.8712f, -0.8432f}},
    {79, {-0.3494f, -0.3373f, 1.455f, -0.6765f}},
    {92, {-0.4365f, -0.2982f, 1.608f, -0.608f}},
    {1, {0.f, 0.f, 0.f, 0.f}},                     // hydrogen: no fit, Bohr straggling
    {80, {-0.3485f, -0.3373f, 1.457f, -0.6774f}},  // Hg: A3 1.457 of the two transcriptions
    {52, {-0.3663f, -0.4297f, 1.043f, -0.6828f}},  // Te as published
};

TEST(ChuCoefficients, PublishedRowsComeBackExactly) {
    for (const ChuCase& c : kPublishedRows) {
        const ChuRow& row = chu_coefficients(c.z);
        for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(row[k], c.a[k]) << "Z=" << c.z << " A" << k + 1;
    }
}

TEST(ChuCoefficients, CopyFillsEveryTargetByAtomicNumber) {
    FArray<float, 2> chucoef;
    chucoef.allocate("chucoef", 4, kChuZMax);
    copy_chu_coefficients(chucoef);
    for (const ChuCase& c : kPublishedRows) {
        for (int k = 1; k <= 4; ++k) {
            EXPECT_EQ(chucoef(k, c.z), c.a[static_cast<std::size_t>(k - 1)]) << "Z=" << c.z;
        }
    }
    // Every target heavier than hydrogen has a fit, no row left empty.
    for (int z = 2; z <= kChuZMax; ++z) {
        EXPECT_NE(chucoef(1, z), 0.f) << "Z=" << z;
        EXPECT_NE(chucoef(3, z), 0.f) << "Z=" << z;
    }
}

TEST(ChuCoefficients, AtomicNumberOutsideTheTableStops) {
    EXPECT_THROW(chu_coefficients(0), RunStop);
    EXPECT_THROW(chu_coefficients(93), RunStop);
}

}  // namespace
}  // namespace vlk
