// The header of a geometry file: the fixed lines in front of its keyword section.
//
//   line 1  data layout code [wanted channel count after compression]
//   line 2  fit windows: first and last channel of each, up to 5 pairs (blank: none)
//   line 3  particles: beam and detected particle (X for PIXE), or a nuclear reaction
//           "target beam productA productB Q detected"
//   line 4  beam energy, keV [change amplitude]
//   line 5  detector FWHM, keV [term proportional to energy [amplitude [amplitude]]]
//   line 6  geometry type: I (IBM), C (Cornell) or G (general)
//   line 7  incidence angle, scattering angle [exit angle], degrees [amplitudes]
//   line 8  solid angle, msr
//   line 9  energy calibration: gain offset, or quadratic-term gain offset (full channel
//           scale of the data file); for PIXE the detector calibration-file name
//
// From line 2 on, lines beginning with a backslash are comments.
#pragma once

#include "datamodel/vlkcom.h"
#include "input/text_file.h"

namespace vlk {

// Reads the header of spectrum v.iong of sample v.isample from its geometry file, opened by
// the caller at its first line, into geometry_setup and geo_params (and the first values of
// spread_setup, depth_tables and detector_setup that the keyword section may change). The
// file is left on the line after the calibration line, where the keyword reader goes on.
//
// Relies on the channel-count pre-read (nch, xcmprfct, is_nrp, is_sims), on emaxnrp of a
// resonance-profiling spectrum, and on the five technique flags is_rbs, is_erda, is_nra,
// is_ndp and is_pixe being false. Every fatal error names the file and the line.
void IREADGEO(Vlkcom& v, TextFile& file);

// The reading part of the REPEAT mode (CHANGE_GEO, control/change_geo.h): keeps exp_par of
// spectrum ig in exp_parx, then reads again the measurement lines (beam energy, resolution,
// geometry type and angles, solid angle, calibration) of the geometry file of spectrum ig
// of the current sample and recomputes slot 4 from the solid angle, the live/real ratio and
// the charge. The format, window and particle lines are passed over; what they decided
// stays. The angles are left in degrees, as the file gives them.
void reread_measurement_lines(Vlkcom& v, int ig);

}  // namespace vlk
