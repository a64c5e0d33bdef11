// The annealing of the tests that run it on a bundled example: the first preset schedule on
// the example's layers, and a short schedule of a few temperatures of a few moves from the
// model as it stands.
#pragma once

#include "control/control_files.h"
#include "datamodel/vlkcom.h"
#include "fit/annealing.h"

namespace vlk::testing {

// The first preset schedule, annealing followed by the grid search, on up to `layers`
// layers of at most 20,000 units each.
inline void set_first_preset(Vlkcom& v, int layers) {
    set_preset_schedule(v, 1);
    v.run_options.nlini = layers;
    v.run_options.maxthick = 20000;
    v.run_options.schedule.run_mode = 1;
}

// The start temperature a fiftieth of the figure the hooks give the model, cooled by half
// down to a hundredth of it, eight moves a temperature, no early stop.
inline void set_short_schedule(Vlkcom& v, const AnnealHooks& hooks) {
    v.fit_run.var = 1;
    v.fit_run.t0 = 0.02f * hooks.evaluate(v);
    v.fit_run.lmarkov = 8;
    v.fit_run.cooling = 0.5f;
    v.run_options.schedule.Tf = v.fit_run.t0 * 0.01f;
    v.run_options.schedule.x2_tol = 0.05f;
    v.run_options.schedule.early_stop_fraction = 1;
}

}  // namespace vlk::testing
