// Cross sections of one spectrum: the energy grids of its cross-section and stopping
// tables, and for every element of the sample the choice and loading of its cross section.
// An element takes, in this order: a file named for it in the geometry file (possibly
// found through the spectrum's list of EBS files); else, by technique, a constant for
// neutron depth profiling, 1 for reactions and resonances, a flat table for depth
// profiles, and for backscattering and recoils a SigmaCalc file or else the Rutherford
// cross section with electron screening.
#pragma once

#include "datamodel/vlkcom.h"

namespace vlk {

// Energy of the neutrons of neutron depth profiling, keV (thermal neutrons, 0.025 eV). They
// lose no energy in the sample: the reaction cross section is the one at this energy at
// every depth.
inline constexpr float kThermalNeutronEnergy = 2.5e-5f;

// Loads the cross sections of spectrum iong. The beam energy is raised by its fit margin
// chpar(6) while the grids and tables are made, and restored at the end. Ends the run when
// a folder and a file name together exceed 132 characters, when the outgoing energy range
// of a reaction is empty, or when a named file cannot be read.
void INONRUT(Vlkcom& v);

// The table of element i of spectrum iong from its file (R33 or two columns): read,
// sorted, converted to laboratory differential values (ratios to Rutherford for
// backscattering and recoils, mb/sr otherwise), written to the converted-table file when
// its form was another, resonance averaging switched on, working tables built.
void READ_SIGMA_DATA(Vlkcom& v, int i);

// Completes nonrut_file of the elements without a file from the spectrum's list of EBS
// files, "sigmacalc/<ebs_file>" in the installation folder: the first line whose beam
// particle matches, whose element matches and whose energy range holds the beam energy
// names the element's file (in the same folder unless it has one of its own). Each choice
// is reported on the log and the console. A list that cannot be opened is ignored.
void CHECK_EBSFILE(Vlkcom& v);

}  // namespace vlk
