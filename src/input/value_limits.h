// Bounds of values that no measurement can pass, shared by the readers of geometry files,
// of measured data and of cross-section tables.
#pragma once

namespace vlk {

// The largest beam energy, keV: 1 GeV is far above any ion beam used for analysis, and
// every energy, stopping and cross-section table stays finite below it. Energies of the
// calibration (offset, gain per channel) and detector widths share the bound.
inline constexpr float kMaxBeamEnergy = 1e6f;

// The largest beam energy of a PIXE spectrum, keV: its stopping tables are made in steps of
// 2 keV per nucleon of the beam up to 1.1 times the beam energy.
inline constexpr float kMaxPixeBeamEnergy = 1e5f;

// The least beam energy (keV) a fit moves to, and leaves behind a beam foil: line 4 takes a
// beam energy above 0, and a state is written to 0.1 keV.
inline constexpr float kLeastBeamEnergy = 0.1f;

// The top of the beam energies that a table covering e0 raised by `span` (a fit's reach
// above it) needs: e0 + span, but no more than line 4 accepts (nor below e0 itself). A
// table adds to it the margins a run at that energy uses.
inline float beam_energy_top(float e0, float span) {
    const float top = e0 > kMaxBeamEnergy ? e0 : kMaxBeamEnergy;
    return e0 + span < top ? e0 + span : top;
}

// The largest energy of a point of a cross-section table, keV, as read and as scaled: the
// tables are tabulated against the energy of the beam particle, so a point beyond the
// largest beam energy is no point of any measurement (an energy of 1e38 keV is a row
// misread or a unit slip), and the energy grid built over the table would span it.
inline constexpr float kMaxTableEnergy = kMaxBeamEnergy;

// The largest count of a channel (or of a beam energy of an excitation curve): no detector
// records 1e15 events in one channel, and below it the squared differences of the figure
// of merit stay inside single precision.
inline constexpr float kMaxCount = 1e15f;

// The largest tabulated cross section, mb/sr or ratio to Rutherford, as read and as scaled:
// 1e12 mb/sr is beyond the Rutherford cross section of 100 keV protons on gold at 10
// degrees, and the yields it gives stay inside single precision.
inline constexpr float kMaxCrossSection = 1e12f;

}  // namespace vlk
