// The low-energy correction of the depth grid: where the beam, or a detected particle on
// its way out, is so slow that its energy distribution (widened by straggling) reaches
// below zero, the grid carries the mean energy of the part still above zero, the fraction
// of particles that is, and the energy variance, and takes the stopping at that mean.
// The steps run inside EDOUT when flag_lowe is set for the spectrum.
#pragma once

#include "depth/depth_energies.h"

namespace vlk {

// Beam energies of the evaluation's grid with the low-energy means (ein_lowe), the beam
// variance lowe_strag of the first element of the range, and the grid cut where the beam
// falls to emin_geo or less than a tenth of it stays above zero energy.
void low_energy_beam(const SpectrumEvaluation& ev, const DetectedRange& r);

// The variance table copied to every element of the range, the fluence of the surface
// point, and the Zeq^2-weighted path tables tz, tz_tot.
void low_energy_after_beam(const SpectrumEvaluation& ev, const DetectedRange& r);

// Detected energies of a reflection backscattering or recoil spectrum with the low-energy
// means along every outgoing path, the element's last useful point, then EIN set to the
// low-energy means and the depth spread tables rebuilt from the low-energy variances. The
// rebuilt tables are the evaluation's (depth_slab.lowe_*, read through depth/spread_rows.h);
// the set-up's are left as they are.
void low_energy_reflection(const SpectrumEvaluation& ev, const DetectedRange& r);

}  // namespace vlk
