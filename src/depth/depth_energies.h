// Beam and detected energies of the depth grid of a spectrum: the mean beam energy at
// every depth point (EIN), the energy with which each detected element's particles from
// every point reach the detector (eout_el), the deepest useful point per element
// (last_point) and the grid shortened to what the beam and the particles can use.
#pragma once

#include "datamodel/spectrum_evaluation.h"

namespace vlk {

// Energies of the grid of spectrum g (built by LAYERM), into the evaluation's work. The
// state's form makes the view.
void EDOUT(const SpectrumEvaluation& ev);

// The bottom of layer `last` (1e15 at/cm2 from the surface), summed from the top as the
// layer tops of the probed depth are: the top of the layer below it compares equal.
float layer_bottom(const SpectrumEvaluation& ev, int last);
void EDOUT(Vlkcom& v, int g);

// The probed depth of the grid EDOUT last made, taken anew once the roughness pass has
// written its rows: the spread of the roughness widens the reach of the windows, so that
// particles of the substrate below a rough interface still count as reaching them. Leaves
// a depth that the windows' reach does not decide as EDOUT left it.
void reach_through_roughness(const SpectrumEvaluation& ev);

// The probed depth of spectrum ev.g taken anew once its synthesis is done, on the grid it
// built: the windows' reach starts at the lowest fitted channel, which the low-energy shift
// this synthesis settled decides, and the double-scattering background's share is taken of
// this synthesis's counts. The grid itself is built before the shift is settled, while the
// memory still holds the shift and the spectrum of whatever synthesis ran last on this work
// (another model's, or none): taken from those, the depth would depend on the evaluations
// that came before, not on the model alone.
void probed_depth_of_synthesis(const SpectrumEvaluation& ev);

// The deepest depth (1e15 at/cm2) from which the double-scattering background of spectrum
// ev.g brings a share of the counts of its fitted channels into them: the depth below which
// its counts in those channels (window 1 from its first channel moved up by the low-energy
// shift, each other window from its first channel but not before that, all to their last)
// add up to no more than 1e-5 of the channels' counts in the spectrum's last synthesis,
// from what its last calculation noted (DsReach) with the detector resolution's spread.
// Before any synthesis put counts there, the deepest from which any count comes. 0 when
// none does or the spectrum has no such background, infinity when what it comes from is
// not known or the calibration does not rise.
float background_window_depth(const SpectrumEvaluation& ev);

// The probed depth of spectrum ev.g whose once-scattered particles see down to `single`:
// with double scattering, the deeper of that and background_window_depth.
float probed_with_background(const SpectrumEvaluation& ev, float single);

// The beam energy of spectrum g in front of the sample: the energy of the scan point while
// a resonance scan runs, otherwise exp_par(6, g).
inline float beam_energy(const EvaluationReads& r, int g) {
    const SimulationState& sim = r.work.simulation;
    return sim.nrp_scan_on ? sim.nrp_e0 : r.model.geo_params.exp_par(exp_slot::kBeamEnergy, g);
}

// The beam energy of point ie of the data file of spectrum g's resonance scan (its points as
// read, before any averaging) moved by the model's offset, its beam energy (slot 6) less the
// scan's highest energy read. The offset is 0 until a fit moves the slot.
inline float scan_energy(const SampleSetup& setup, const FittedModel& model, int g, int ie) {
    const float offset =
        model.geo_params.exp_par(exp_slot::kBeamEnergy, g) - setup.geometry_setup.emaxnrp(g);
    return setup.nrp_xsec.e0_nrp_file(g, ie) + offset;
}

// Marks the beam energy of a resonance scan point in the work record while it lives.
class ScanPoint {
public:
    ScanPoint(SimulationState& sim, int ie, float e0) : sim_(sim) {
        sim.nrp_ie0 = ie;
        sim.nrp_e0 = e0;
        sim.nrp_scan_on = true;
    }
    ~ScanPoint() { sim_.nrp_scan_on = false; }
    ScanPoint(const ScanPoint&) = delete;
    ScanPoint& operator=(const ScanPoint&) = delete;

private:
    SimulationState& sim_;
};

// The element range el_first..el_last of spectrum g's technique and its detected-energy
// limit.
struct DetectedRange {
    int first = 1;
    int last = 0;
    float e_low = 0;
};
DetectedRange detected_range(const EvaluationReads& r, int g);

}  // namespace vlk
