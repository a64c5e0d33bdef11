// The program's own stopping for the two-event integration: ZBL 2000 electronic stopping of
// the shipped coefficient table plus the ZBL universal nuclear stopping, the default of a
// geometry file without stopping keywords.
#pragma once

#include "dscatt/two_event_integral.h"
#include "elements/data_files.h"
#include "physics/nuclear_stopping.h"
#include "physics/zbl_stopping.h"
#include "support/sample_setup.h"

namespace vlk::testing {

inline const FArray<float, 2>& shipped_zbl2000_table() {
    static const FArray<float, 2> table = [] {
        auto v = make_sample({.ngeom = 1, .nels = 1, .nelstot_final = 1, .nmols = 0});
        load_stopc(*v);
        return v->installation.stopc;
    }();
    return table;
}

// Stopping of the ion (z1, m1), eV/(1e15 at/cm2).
inline TeiStopping program_stopping(int z1, double m1) {
    const FArray<float, 2>& stopc = shipped_zbl2000_table();
    return [&stopc, z1, m1](int z2, double m2, double e) {
        const float ef = static_cast<float>(e), m1f = static_cast<float>(m1), m2f = static_cast<float>(m2);
        return static_cast<double>(zbl00_electronic(ef, z1, m1f, z2, stopc)) +
               static_cast<double>(zbl_nuclear(ef, z1, m1f, z2, m2f));
    };
}

inline TeiSpectrum two_event_integral(const TeiCase& c) { return two_event_integral(c, program_stopping(c.z1, c.m1)); }

}  // namespace vlk::testing
