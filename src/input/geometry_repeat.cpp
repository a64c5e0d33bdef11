/*
 * Replays the header in file order through the shared line readers, passing first_read as false so
 * that fit amplitudes and fit flags keep their values.
 */
#include "input/geometry_header.h"

#include "input/header_lines.h"
#include "platform/run_stop.h"

namespace vlk {

void reread_measurement_lines(Vlkcom& v, int ig) {
    const std::string& name = v.batch_entry.geo_file(v.isample, ig);
    auto file = TextFile::open(name);
    if (!file) fatal("The geometry file " + name + " cannot be opened for the repeat calculation");
    const int nslots = v.run_constants.npargeo;
    FArray<float, 2>& p = v.geo_params.exp_par;
    FArray<float, 2>& saved = v.best_state.exp_parx;
    // Copied first because the readers below overwrite exp_par in place.
    for (int k = 1; k <= nslots; ++k) saved(k, ig) = p(k, ig);

    GeoHeaderLines h(v, *file, ig);
    h.next("format line");
    h.next("ROI line");
    h.next("particle line", true, GeoHeaderLines::Split::names);
    // check_angles quotes the particle line when it refuses a recoil angle.
    h.note_particle_line();
    read_beam_line(h, false);
    read_resolution_line(h, false);
    read_geometry_type(h);
    read_angle_line(h, false);
    read_solid_angle(h);
    // Needs the omega just read: 2 msr, ratio 0.5 and charge 10 give 10.
    p(exp_slot::kCharge, ig) = v.detector_setup.omega(ig) * v.pileup_setup.live_real(ig) *
                               v.batch_entry.carga(v.isample, ig);
    read_calibration(h, 20);
}

}  // namespace vlk
