// sample: the sample as a whole, as its structure file describes it. One instance, rebuilt
// for every sample by the structure reader. Only the member that the geometry readers
// consult is declared here so far; the structure reader brings the rest.
#pragma once

namespace vlk {

struct Sample {
    // ---- Molecule roles.
    bool flag_mol_s = false;  // a substrate molecule is named (concentration line S)
};

}  // namespace vlk
