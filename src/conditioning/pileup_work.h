// The work state of one pile-up calculation: what the driver prepares for the models and
// the compression (its channel reduction, the channel offsets, the pulse-shape times) and
// the gain-mode switch of the time windows. It lives for one call of XPILEUP; nothing of it
// survives to the next. The energy table E(i), i = 1..2n, of the reduced spectrum is held
// in scratch_buffers.pileup_energy.
#pragma once

#include <string>

namespace vlk {

struct PileupWork {
    // Factor of the temporary channel reduction of long spectra (1 = none).
    int compr_factor = 1;
    // First channel the pulse-pair models use.
    int ch_first = 2;
    // Channel offset of the energy origin: int(0.5 - E2CHANNEL(0 keV)).
    int ch_shift = 0;
    // "par" (parabolic pulses) or "mol" (Molodtsov-Gurbich pulses).
    std::string pulse_shape = "par";
    // Peak time Tp, resolving time tau_w and largest pile-up separation T2, s.
    float t_peak = 0;
    float t_resolve = 0;
    float t_pulse = 0;
};

}  // namespace vlk
