// Tabulated cross sections whose values the set-up converted at the scattering angle it read,
// made again at the model's angle in the derived tables (datamodel/records_derived.h), so
// that a state evaluates as a set-up read at its angle does:
//  - a file's table in the centre-of-mass frame: the factor to the laboratory frame depends
//    on the angle (CM2LAB_NONRUTCS);
//  - a file's table in mb/sr in a backscattering or recoil spectrum: the synthesis wants a
//    ratio to the Rutherford cross section, which depends on the angle (MB2RR). The mb/sr
//    values themselves are the file's and stay: the ratio follows the angle, so that the
//    ratio times the state's Rutherford cross section gives them back;
//  - the built-in D(3He,p)4He table, with its angular distribution and its factor to the
//    laboratory frame (NRATHETA);
//  - a SigmaCalc table, interpolated in its angles to the scattering angle (CHECK_SIGMACALC).
// A table given in the laboratory as a ratio to Rutherford (or a reaction's in mb/sr) is
// read as it stands at every angle: it is data measured or computed at one angle.
#pragma once

#include "datamodel/vlkcom.h"

namespace vlk {

// Whether element iel's table of spectrum g is read in mb/sr where the synthesis of the
// spectrum wants a ratio to Rutherford (backscattering and recoils).
inline bool converts_mb_to_ratio(const SampleSetup& setup, int iel, int g) {
    const GeometrySetup& gs = setup.geometry_setup;
    return !setup.xsec_table.nonrut_form(iel, g, 3) && (gs.is_rbs(g) || gs.is_erda(g));
}

// Builds the tables of spectrum g at the model's angle (state_ynr and its working tables,
// state_xsec_on) from the kinematic tables of `derived`, which must be the model's: every
// element whose table the set-up made at its angle (xsec_table.angle_converted). At the
// angle read they are the set-up's bit for bit. No allocation.
void build_state_xsec_tables(const RunSettings& run, const SampleSetup& setup, const FittedModel& model, int g,
                             DerivedTables& derived);

}  // namespace vlk
