// A stand-in for the nuclear stopping of the stopping-power code, so that the foil tests
// link on their own: a constant that a test sets, 0 for a neutral particle. It is a weak
// definition: once the stopping code's own is linked, that one is used, and the tests
// that read nuclear stopping compare with what ZBL_SN gives.
#include "physics/nuclear_stopping.h"

namespace vlk {
namespace testing {
float nuclear_stopping_standin = 0.0f;
}  // namespace testing

[[gnu::weak]] void ZBL_SN(Vlkcom& v, float& s, int /*iel*/, float /*e*/, int ipart) {
    s = v.geometry_setup.z1(v.iong, ipart) > 0 ? testing::nuclear_stopping_standin : 0.0f;
}

}  // namespace vlk
