// Spectrum 1 of a test sample made a 7Li(p,a0)4He reaction spectrum, with the measured
// cross section of the reaction example (examples/nra) as the reaction element's table.
#pragma once

#include <string>
#include <vector>

#include "physics/kinematics.h"
#include "physics/reaction_setup.h"
#include "physics/xsec_tables.h"
#include "support/li7_reaction.h"

namespace vlk::testing {

// Returns the cross-section points put in the table.
inline std::vector<R33Point> make_li7_reaction(Vlkcom& v) {
    const std::vector<R33Point> pts = read_r33(std::string(VLK_SOURCE_DIR) + "/examples/nra/li7pa0n.r33");
    v.run_constants.e_charge = 1.6021765e-19f;
    GeometrySetup& gs = v.geometry_setup;
    gs.is_rbs(1) = false;
    gs.is_nra(1) = true;
    const float masses[] = {static_cast<float>(kMassP), static_cast<float>(kMassLi7), static_cast<float>(kMassAlpha),
                            static_cast<float>(kMassAlpha)};
    for (int k = 1; k <= 4; ++k) gs.mnra(1, k) = masses[k - 1];
    gs.qnra(1) = static_cast<float>(kQLi7pa0);
    // The angle terms of a reaction spectrum (its product coefficient at the model's angle).
    build_angle_tables(v, v, v, 1, v.derived_tables);
    INITNRA(v);
    const int el = gs.nr_el(1);
    if (el < 1) return pts;
    XsecTable& t = v.xsec_table;
    t.nxnr(el, 1) = static_cast<int>(pts.size());
    for (int k = 1; k <= t.nxnr(el, 1); ++k) {
        t.xnr(k, el, 1) = static_cast<float>(pts[static_cast<std::size_t>(k - 1)].e);
        t.ynr(k, el, 1) = static_cast<float>(pts[static_cast<std::size_t>(k - 1)].sigma);
    }
    MAKE_NONRUTCS(v, el, 1);
    return pts;
}

}  // namespace vlk::testing
