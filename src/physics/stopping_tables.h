// The stopping-power tables of a spectrum: nnstop(element or molecule, energy index, spectrum,
// leg) on the energy grid of physics/stopping_grid.h, in eV/(1e15 at/cm2), electronic plus
// nuclear stopping times the element's scale factor, built once per spectrum by model code
// (1 ZBL 1990, 2 ZBL 2000, 3 MSTAR, 4 tables of the outside stopping module, 5 user table),
// and the depth step of the spectrum that follows from them.
#pragma once

#include "datamodel/vlkcom.h"

namespace vlk {

// Builds the tables of both legs of spectrum iong (ALLSTOPPINGS(1), then (2)), then
// stop_factor, sublayer_step, beam_energy_range (with double scattering) of the spectrum and
// the sample-wide min_layer_thick and run-wide maxthick. Stops the run with "istop error" for
// a spectrum of none of the techniques it knows.
void ISTOP(Vlkcom& v);

// Builds nnstop(., 0..innstop, iong, leg) for every element of the stopping element list
// (1..nelstot) and every molecule with a stopping of its own, and nuclearstopping for the
// fitted element or molecule. Where MSTAR has no stopping (an energy outside its database, an
// ion it does not scale) ZBL 2000 stands in, the element goes over to ZBL 2000, and one
// message per element names the ion, the element and the energies (ISTOP joins the two legs'
// energies into one message per ion and element).
void ALLSTOPPINGS(Vlkcom& v, int leg);

// The depth step of the slabs (before the division by the cosine of the incidence angle) and,
// with double scattering, the energy steps of the particles' paths on the way in and out.
struct SlabSteps {
    float sublayer = 0;
    float energy[2] = {0, 0};
};

// The steps of spectrum g at the state of `model`: from its incidence angle, its beam energy
// and, through `derived`, its kinematic factors (a reaction's product coefficient), with the
// helium references ISTOP kept, by ISTOP's rule: at the set-up's own state, what ISTOP gave.
// Behind a beam foil the references take the state's beam energy in front of the foil
// (physics/foils.h), as ISTOP took the energy read. The set-up's steps for a spectrum without
// references, a resonance scan and PIXE. A few table look-ups per element, no allocation.
SlabSteps state_slab_steps(const RunSettings& run, const SampleSetup& setup, const DerivedTables& derived,
                           const FittedModel& model, int g);

}  // namespace vlk
