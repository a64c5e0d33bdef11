// The convolutions of the energy-spread subsystem, as identities, for the tests of the
// synthesis alone (straggling and resolution are off in them). Weak, so that the real
// routines take their place when they are linked in.
#include "spread/depth_convolution.h"

namespace vlk {

[[gnu::weak]] void CONVDEPT(Vlkcom& v, int, int, int) {
    v.channel_work.counts(v.simulation.ich) += v.response_tables.values(0);
}
[[gnu::weak]] void CONVDEPT_GAMMA(Vlkcom& v, int e, int lam, int k) { CONVDEPT(v, e, lam, k); }
[[gnu::weak]] void CONVFWHM(Vlkcom&, int) {}

}  // namespace vlk
