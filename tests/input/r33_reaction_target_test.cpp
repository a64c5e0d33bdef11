// The target nucleus of an R33 "Reaction:" line, read only from the standard form
// [mass]Symbol(projectile,ejectile)product.
#include <gtest/gtest.h>

#include "input/r33_file.h"

namespace vlk {
namespace {

TEST(ReactionTarget, StandardFormGivesTheTargetsAtomicNumber) {
    const struct {
        const char* reaction;
        int z;
    } cases[] = {
        {"16O(a,a0)16O", 8},
        {"7Li(p,a0)4He", 3},
        {"27Al(p,g)28Si", 13},
        {"  197Au(4He,4He)197Au \r", 79},
        {"Au(a,a)Au", 79},  // no mass number: the natural element
        {"natSi(p,p0)natSi", 14},
        {"1H(4He,1H)4He", 1},  // a recoil: the detected proton is the target
        {"D(3He,p)4He", 1},
        {"T(p,n)3He", 1},
        {"12C(d,p0)13C, 12C(d,p1)13C", 6},
        // Not read: the run goes on as without the line.
        {"", 0},
        {"16o(a,a0)16o", 0},         // symbol not written as an element's
        {"p(15N,ag)12C", 0},         // the proton, not phosphorus
        {"SI(p,p)SI", 0},
        {"16O (a,a0) 16O", 0},       // blank before the bracket
        {"O-16(a,a)O-16", 0},
        {"16O", 0},
        {"16O(a)16O", 0},
        {"16O(,a0)16O", 0},
        {"16O(a,)16O", 0},
        {"16O(a,a0", 0},
        {"2D(p,p)2D", 0},
        {"Xx(a,a)Xx", 0},
        {"alpha on oxygen", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(reaction_target_z(c.reaction), c.z) << '"' << c.reaction << '"';
}

}  // namespace
}  // namespace vlk
