#include "input/geometry_header.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "toolbox/channel_compression.h"
#include "toolbox/format.h"
#include "toolbox/words.h"
#include "input/channel_counts.h"
#include "input/header_lines.h"
#include "elements/element_names.h"

namespace vlk {

namespace {

constexpr int kMaxWindows = 5;

// Window k as written: channels count from 0, a window's first channel is not after its
// last, and it starts inside the spectrum (nch counted before, in compressed channels; a
// spectrum without channels, such as PIXE line yields or a missing data file, is not
// checked). The clamps of read_windows and compress_windows mend the rest.
void check_window(const GeoHeaderLines& h, int k) {
    const GeometrySetup& gs = h.v().geometry_setup;
    const int g = h.ig();
    const int lo = gs.roi_lo(g, k), hi = gs.roi_hi(g, k);
    const std::string window = "Fit window " + std::to_string(k) + " (" + std::to_string(lo) +
                               " to " + std::to_string(hi) + ")";
    if (lo < 0 || hi < 0) h.fail(window + " has a negative channel: channels count from 0");
    // A scan's or profile's points are lines of its data file, counted from 1: a point 0
    // would silently become the first point (the first averaged point of an averaged scan).
    if ((gs.is_nrp(g) || gs.is_sims(g)) && lo < 1) {
        h.fail(window + " names point 0: the points of a resonance scan or depth profile are the lines of "
                        "its data file, counted from 1 (write `1 1` for the whole scan)");
    }
    if (lo > hi) h.fail(window + " starts after its last channel");
    const int nch = gs.nch(g);
    if (nch <= 0) return;
    // As compress_windows maps a channel or point of the file.
    const int a = grouping_factor(h.v(), g);
    if (compressed_channel(lo, static_cast<float>(a)) > nch) {
        h.fail(window + " starts beyond the " + std::to_string(nch * a) +
               (gs.is_nrp(g) || gs.is_sims(g) ? " points" : " channels") + " of the spectrum");
    }
}

// A scan or profile averaged into a single point (a wanted count of 1 on the format line,
// or 2 on a file of an odd number of points, averaged by half of it rounded up) holds no
// profile to fit or to show: refused on the format line, with the least count that keeps
// two points or more. A file of one point is left as it is.
void check_point_averaging(const GeoHeaderLines& h) {
    const Vlkcom& v = h.v();
    const int g = h.ig();
    const GeometrySetup& gs = v.geometry_setup;
    const int n = gs.nch_orig(g);
    if (!(gs.is_nrp(g) || gs.is_sims(g)) || n < 2) return;
    const int f = grouping_factor(v, g);
    if (f < 2 || n / f > 1) return;
    const int written = gs.data_format2(g);
    const int taken = wanted_channels(v, g);
    std::string message = "The wanted count " + std::to_string(written) + " on the format line";
    if (taken != written) message += " (taken as " + std::to_string(taken) + ", a power of two)";
    message += " averages the " + std::to_string(n) + " points of the data file by " + std::to_string(f) +
               " into one point, which holds no " + (gs.is_nrp(g) ? "excitation curve" : "depth profile");
    const int least = least_apart_count(n);
    if (least > 0) {
        const int lf = summing_factor(n, corrected_wanted_count(least, n));
        message += ": give a count of " + std::to_string(least) + " or more (" + std::to_string(least) +
                   " averages them by " + std::to_string(lf) + " into " + std::to_string(n / lf) +
                   " points), or leave the count out";
    } else {
        message += ": every count does so with " + std::to_string(n) +
                   " points (a count is taken to a power of two); leave the count out";
    }
    h.fail(message);
}

// Fit windows as written, in channels of the data file; later windows may not start before
// the first one, and earlier ones may not end after the last one.
void read_windows(GeoHeaderLines& h) {
    h.next("ROI line");
    Vlkcom& v = h.v();
    const int g = h.ig();
    GeometrySetup& gs = v.geometry_setup;
    const int n = h.nwords();
    // "1,234.5" would count as two channels.
    for (int i = 1; i <= n; ++i) h.refuse_comma_number(i, "fit windows", false);
    if (n % 2 != 0) {
        v.platform->console_write(fmt::list("ROIs wrong in geo file ", g));
        h.fail("The ROI line needs pairs of channels: first and last channel of each window");
    }
    if (n / 2 > kMaxWindows) h.fail("More than 5 fit windows on the ROI line");
    const int nroi = n / 2;
    gs.nroi(g) = nroi;
    for (int k = 1; k <= nroi; ++k) {
        h.number(2 * k - 1, gs.roi_lo(g, k), "first channel of fit window " + std::to_string(k));
        h.number(2 * k, gs.roi_hi(g, k), "last channel of fit window " + std::to_string(k));
        check_window(h, k);
    }
    for (int k = 2; k <= nroi; ++k) {
        if (gs.roi_lo(g, k) >= gs.roi_lo(g, 1)) continue;
        gs.roi_lo(g, k) = gs.roi_lo(g, 1);
        v.platform->message(fmt::Line().x(1).text(h.file_name(20)).text(" start ROI ").i(k, 3)
                                .text(" corrected to ").i_or_wider(gs.roi_lo(g, k), 4).str());
    }
    for (int k = 1; k < nroi; ++k) {
        if (gs.roi_hi(g, k) <= gs.roi_hi(g, nroi)) continue;
        gs.roi_hi(g, k) = gs.roi_hi(g, nroi);
        v.platform->message(fmt::Line().x(1).text(h.file_name(20)).text(" end ROI ").i(k, 3)
                                .text(" corrected to ").i_or_wider(gs.roi_hi(g, k), 4).str());
    }
}

// The form `1 1` of a resonance scan's windows, which PIXE geometries write for windows
// they do not use, stands for the whole scan: a figure over its first point alone profiles
// nothing.
bool whole_scan_written(const GeoHeaderLines& h) {
    const GeometrySetup& gs = h.v().geometry_setup;
    const int g = h.ig();
    return gs.is_nrp(g) && gs.nroi(g) == 1 && gs.roi_lo(g, 1) == 1 && gs.roi_hi(g, 1) == 1;
}

// The windows of a resonance scan are ranges of its points (averaged points when the scan
// is averaged, compress_windows having mapped them from the points of the data file); the
// written form `1 1` takes the whole scan. Windows that leave most of the points out are
// kept, with a word: the scan is then fitted on those points only.
void scan_windows(GeoHeaderLines& h, int window_line, bool whole_scan) {
    Vlkcom& v = h.v();
    const int g = h.ig();
    GeometrySetup& gs = v.geometry_setup;
    const int n = gs.nch(g);
    const int nroi = gs.nroi(g);
    if (n <= 1 || nroi < 1) return;
    if (whole_scan) {
        gs.roi_hi(g, 1) = n;
        return;
    }
    int covered = 0;
    for (int c = 1; c <= n; ++c) {
        for (int k = 1; k <= nroi; ++k) {
            if (c < gs.roi_lo(g, k) || c > gs.roi_hi(g, k)) continue;
            ++covered;
            break;
        }
    }
    if (2 * covered >= n) return;
    v.platform->message(" Geometry " + fmt::adjustl_trim(h.file().name()) + ", line " +
                        std::to_string(window_line) + ": the fit windows hold " + std::to_string(covered) +
                        " of the " + std::to_string(n) +
                        " points of the resonance scan; the others are simulated but not fitted "
                        "(write `1 1` to fit the whole scan)");
}

// Atomic number and mass of a particle name; a name that is no element, isotope or the
// neutron ends the run.
void identify(const GeoHeaderLines& h, std::string& name, int& z, float& mass) {
    std::string symbol;
    int a = 0;
    ID(h.v(), name, symbol, z, mass, a);
    if (z < 0) h.fail("Particle name \"" + name + "\" is not an element or isotope");
}

// Beam and detected particle: backscattering when the names are equal, recoil detection
// when they differ, PIXE when the detected particle is X.
void two_particles(GeoHeaderLines& h) {
    Vlkcom& v = h.v();
    const int g = h.ig();
    GeometrySetup& gs = v.geometry_setup;
    gs.ion_name(g, 1) = standard_particle_name(h.word(1));
    gs.ion_name(g, 2) = standard_particle_name(h.word(2));
    if (gs.ion_name(g, 2) == "X") {
        gs.ion_name(g, 2) = gs.ion_name(g, 1);
        gs.is_pixe(g) = true;
        v.pixe_records.pixe_mode = 0;
    } else if (gs.ion_name(g, 1) == gs.ion_name(g, 2)) {
        gs.is_rbs(g) = true;
    } else {
        gs.is_erda(g) = true;
    }
    gs.is_nra(g) = false;
}

// One particle of a reaction line as the conservation checks read it.
struct ReactionParticle {
    std::string name;
    int z = 0;
    int a = 0;           // mass number (the element's nominal one for a name without it)
    double mass = 0.0;   // u, from the isotope table; 0 when the table gives none
};

// Neutron mass (CODATA 2018) and the energy of one atomic mass unit (keV).
constexpr double kNeutronMass = 1.00866491595;
constexpr double kKevPerU = 931494.10242;

ReactionParticle reaction_particle(const Vlkcom& v, const std::string& word) {
    ReactionParticle p;
    p.name = word;
    std::string name = word, symbol;
    float mass = 0.0f;
    ID(v, name, symbol, p.z, mass, p.a);
    if (p.z == 0) {
        p.mass = kNeutronMass;
    } else if (!name.empty() && name[0] >= '0' && name[0] <= '9') {
        p.mass = tabulated_isotope_mass(v, p.z, p.a);
    }
    return p;
}

// A reaction conserves nucleons and charge, and gives off no more energy than its masses
// hold: the Q value of the line is at most the ground-state Q value of the isotope table's
// masses (a product left excited takes some of it). A Q value a thousand times smaller than
// that one was written in MeV. Names without a mass number, and isotopes the table does not
// hold, are not compared by mass. The masses are kept to 1e-6 u in the table and carried
// in single precision; the tolerance allows both, and 10 keV for Q values quoted from
// older mass evaluations. A positive Q value below 100 keV whose thousandfold the masses
// allow, when they give more than 100 keV, was written in MeV as well: a branch to a state
// within 100 keV of the whole energy of the reaction is rare next to that slip of units.
constexpr float kLeastKevQ = 100.0f;

void check_reaction(const GeoHeaderLines& h, const std::string (&words)[4], float q) {
    const Vlkcom& v = h.v();
    ReactionParticle p[4];
    for (int k = 0; k < 4; ++k) p[k] = reaction_particle(v, words[k]);
    const auto side = [&](int i, int j, auto field) {
        return p[i].name + " + " + p[j].name + " (" + std::to_string(field(p[i])) + " + " +
               std::to_string(field(p[j])) + " = " + std::to_string(field(p[i]) + field(p[j])) + ")";
    };
    const auto nucleons = [](const ReactionParticle& r) { return r.a; };
    const auto charges = [](const ReactionParticle& r) { return r.z; };
    bool element_name = false;
    for (const std::string& w : words) element_name |= !w.empty() && !(w[0] >= '0' && w[0] <= '9') && w != "Nn";
    const std::string hint = element_name ? ". A name without a mass number is the natural element (p is phosphorus: "
                                            "write 1H for a proton, 4He for an alpha particle)"
                                          : "";
    if (p[0].a + p[1].a != p[2].a + p[3].a) {
        h.fail("The nucleon numbers of the reaction do not balance: target and beam " + side(0, 1, nucleons) +
               ", products " + side(2, 3, nucleons) + hint);
    }
    if (p[0].z + p[1].z != p[2].z + p[3].z) {
        h.fail("The charges of the reaction do not balance: target and beam " + side(0, 1, charges) +
               ", products " + side(2, 3, charges) + hint);
    }
    double rounding = 0.0;
    for (const ReactionParticle& r : p) {
        if (!(r.mass > 0.0)) return;
        rounding += 5e-7 + 6e-8 * r.mass;
    }
    const double masses = (p[0].mass + p[1].mass - p[2].mass - p[3].mass) * kKevPerU;
    const double tolerance = rounding * kKevPerU + 10.0;
    const std::string written = "The reaction's Q value " + fmt::shortest(q) + " keV";
    const std::string given = fmt::adjustl_trim(fmt::F(static_cast<float>(masses), 14, 1)) +
                              " keV that the masses of " + p[0].name + ", " + p[1].name + ", " + p[2].name +
                              " and " + p[3].name + " give";
    // Whatever the size of the masses' Q value (3He(n,p)3H gives 763.8 keV), as long as the
    // value written is not itself the masses' one within the tolerance.
    const bool own_value = std::fabs(q - masses) <= tolerance;
    if (!own_value && std::fabs(1000.0 * q - masses) <= 0.02 * std::fabs(masses) + tolerance) {
        h.fail(written + " is a thousandth of the " + given + ": the Q value is written in keV, not MeV");
    }
    // A branch to an excited state has less than the masses' Q value: written in MeV, it is
    // a thousandth of a value at or below that one.
    if (masses > kLeastKevQ && !own_value && q > 0.0f && q < kLeastKevQ && 1000.0 * q <= masses + tolerance) {
        h.fail(written + " is below " + fmt::shortest(kLeastKevQ) + " keV, and a thousand times it, " +
               fmt::shortest(static_cast<float>(1000.0 * q)) + " keV, is at or below the " + given +
               ": the Q value was most likely written in MeV (a branch to an excited state too is written in keV)");
    }
    if (q > masses + tolerance) {
        h.fail(written + " is above the " + given +
               ": a reaction gives off at most the energy of its masses (less when a product is left excited)");
    }
}

// target beam productA productB Q detected: slot 3 of mnra and ion_z_mass describes the
// detected product, slot 4 the other one.
void reaction(GeoHeaderLines& h) {
    Vlkcom& v = h.v();
    const int g = h.ig();
    GeometrySetup& gs = v.geometry_setup;
    FArray<std::string, 2>& rn = gs.reaction_name;
    for (int k = 1; k <= 4; ++k) rn(g, k) = standard_particle_name(h.word(k));
    rn(g, 5) = standard_particle_name(h.word(6));
    gs.is_nra(g) = true;
    const std::string& beam = h.word(2);
    if (beam == "nn" || beam == "Nn" || beam == "NN") {
        gs.is_ndp(g) = true;
        if (v.batch_entry.link1(v.isample, g) == 0) gs.ndp_iong = g;
    }
    int z = 0;
    identify(h, rn(g, 2), z, gs.mnra(g, 1));
    identify(h, rn(g, 1), z, gs.mnra(g, 2));
    identify(h, rn(g, 5), z, gs.mnra(g, 3));
    int detected = 3, other = 4;
    if (rn(g, 5) == rn(g, 4)) {
        detected = 4;
        other = 3;
    } else if (rn(g, 5) != rn(g, 3)) {
        h.fail("The detected particle of the reaction is neither of its two products");
    }
    identify(h, rn(g, detected), gs.ion_z_mass(g, 3), gs.mnra(g, 3));
    identify(h, rn(g, other), gs.ion_z_mass(g, 4), gs.mnra(g, 4));
    gs.ion_name(g, 1) = standard_particle_name(h.word(2));
    gs.ion_name(g, 2) = standard_particle_name(h.word(6));
    h.number(5, gs.qnra(g), "reaction Q value");
    check_reaction(h, {rn(g, 1), rn(g, 2), rn(g, 3), rn(g, 4)}, gs.qnra(g));
    // Thermal neutrons bring next to no energy: a reaction that takes energy (Q at or below
    // 0) gives no products to detect.
    if (gs.is_ndp(g) && !(gs.qnra(g) > 0.0f)) {
        h.fail("The reaction's Q value " + fmt::shortest(gs.qnra(g)) +
               " keV is not above 0: thermal neutrons bring next to no energy, so a neutron depth-profiling "
               "reaction must give off energy (a positive Q value, in keV) for its products to be detected");
    }
}

// A helium-4 beam detecting hydrogen recoils has built-in recoil cross sections.
void recoil_switches(Vlkcom& v, int g) {
    GeometrySetup& gs = v.geometry_setup;
    gs.xnr_fit_on(g) = false;
    gs.xnr_fit_on2(g) = false;
    if (!gs.is_erda(g)) return;
    const float beam = gs.m1(g, 1);
    const float recoil = gs.m1(g, 2);
    if (!(beam > 3.99f && beam < 4.01f && gs.z1(g, 1) == 2 && gs.z1(g, 2) == 1)) return;
    if (recoil > 0.9f && recoil < 1.1f) {
        gs.xnr_fit_on2(g) = true;
    } else {
        gs.xnr_fit_on(g) = recoil > 1.9f && recoil < 2.1f;
    }
}

void read_particles(GeoHeaderLines& h) {
    h.next("particle line", true, GeoHeaderLines::Split::names);
    h.note_particle_line();
    Vlkcom& v = h.v();
    const int g = h.ig();
    GeometrySetup& gs = v.geometry_setup;
    if (gs.is_nrp(g) || gs.is_sims(g)) {
        gs.ion_name(g, 1) = standard_particle_name(h.word(1));
        gs.ion_name(g, 2) = standard_particle_name(h.word(2));
    } else if (h.nwords() == 2) {
        two_particles(h);
    } else if (h.nwords() == 6) {
        reaction(h);
    } else {
        h.fail("Something wrong with ion in/out line in the geometry file");
    }
    identify(h, gs.ion_name(g, 1), gs.z1(g, 1), gs.m1(g, 1));
    if (gs.is_pixe(g) && gs.z1(g, 1) > 2) {
        v.platform->message(" Geometry " + h.file_name(20) +
                            ": PIXE implemented in ZORIX only for H and He");
        h.fail("PIXE spectra are simulated for hydrogen and helium beams only");
    }
    if (gs.is_nrp(g)) {
        // The second name is the resonance nucleus; the particle detected is a proton.
        int z = 0;
        identify(h, gs.ion_name(g, 2), z, gs.mnra(g, 2));
        gs.ion_name(g, 2) = "1H";
    }
    identify(h, gs.ion_name(g, 2), gs.z1(g, 2), gs.m1(g, 2));
    recoil_switches(v, g);
}

// Window ends in compressed channels: each end becomes the summed channel (or averaged
// point) that holds it, at least 1, so that a window keeps every channel of the file it
// names; a last channel beyond the spectrum is its last channel.
void compress_windows(GeoHeaderLines& h) {
    Vlkcom& v = h.v();
    const int g = h.ig();
    GeometrySetup& gs = v.geometry_setup;
    const float a = static_cast<float>(grouping_factor(v, g));
    for (int k = 1; k <= gs.nroi(g); ++k) {
        gs.roi_lo(g, k) = std::max(1, compressed_channel(gs.roi_lo(g, k), a));
        gs.roi_hi(g, k) = std::max(1, compressed_channel(gs.roi_hi(g, k), a));
        if (gs.roi_hi(g, k) <= gs.nch(g) && gs.roi_hi(g, k) != 0) continue;
        gs.roi_hi(g, k) = gs.nch(g);
        v.platform->message(fmt::Line().x(1).text(h.file_name(20))
                                .text(" last channel in fit ROI corrected to maximum value ")
                                .i(gs.nch(g), 5).str());
    }
}

// Shape of the straggling distribution: gamma when a channel of the file is wider than the
// detector FWHM in a backscattering or recoil spectrum, else Gaussian.
void straggling_shape(Vlkcom& v, int g) {
    const GeometrySetup& gs = v.geometry_setup;
    const FArray<float, 2>& p = v.geo_params.exp_par;
    const bool wide_channels = p(exp_slot::kGain, g) / gs.xcmprfct(g) > p(exp_slot::kFwhm, g);
    const bool gamma = (gs.is_rbs(g) || gs.is_erda(g)) && wide_channels;
    v.spread_setup.stragg_shape(g) = gamma ? StragglingShape::kGamma : StragglingShape::kGaussian;
}

// The layouts 26 and 28 hold the line yields of an outside PIXE fit, every other layout a
// spectrum of channels (or an excitation curve or a depth profile): a PIXE geometry reads
// only the first, every other geometry only the second. A backscattering spectrum on a
// PIXE layout would have no channels at all.
void check_layout_technique(const GeoHeaderLines& h, int format_line) {
    const Vlkcom& v = h.v();
    const int g = h.ig();
    const int code = v.batch_entry.data_format_code(g);
    const bool pixe_layout = code == 26 || code == 28;
    const bool pixe = v.geometry_setup.is_pixe(g);
    if (pixe_layout == pixe) return;
    const std::string layout = "The layout code " + std::to_string(code) + " on the format line (line " +
                               std::to_string(format_line) + ")";
    if (pixe) {
        h.fail(layout + " is a spectrum of channels, but the particle line detects X-rays (PIXE): "
                        "a PIXE geometry reads the line yields of layout 26 (AXIL) or 28 (GUPIX)");
    }
    const char* technique = v.geometry_setup.is_rbs(g)    ? "backscattering"
                            : v.geometry_setup.is_erda(g) ? "recoil detection"
                                                          : "a nuclear reaction";
    h.fail(layout + " holds PIXE line yields, but the particle line describes " + technique +
           ": layouts 26 and 28 belong to geometries that detect X-rays only");
}

}  // namespace

void IREADGEO(Vlkcom& v, TextFile& file) {
    GeoHeaderLines h(v, file, v.iong);
    read_format_line(h);
    check_point_averaging(h);
    const int format_line = file.line_number();
    read_windows(h);
    const int window_line = file.line_number();
    read_particles(h);
    check_layout_technique(h, format_line);
    read_beam_line(h, true);
    read_resolution_line(h, true);
    read_geometry_type(h);
    read_angle_line(h, true);
    read_solid_angle(h);
    if (!read_calibration(h, 12)) return;  // PIXE: the header ends with the calibration file
    const bool whole_scan = whole_scan_written(h);
    compress_windows(h);
    if (v.geometry_setup.is_nrp(v.iong)) scan_windows(h, window_line, whole_scan);
    straggling_shape(v, v.iong);
}

}  // namespace vlk
