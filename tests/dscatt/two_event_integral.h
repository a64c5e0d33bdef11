// An independent integration of single and double scattering in a layered sample, the
// oracle of the double-scattering tests. It is written from the physics alone:
//   - straight paths in and out, continuous slowing down with the stopping the caller gives
//     (electronic plus nuclear, Bragg's rule in a mixed layer), followed through every layer;
//   - laboratory Rutherford cross sections, with Andersen's screening when asked, on both
//     events;
//   - the first event at every depth of every layer along the beam, the intermediate
//     direction on a grid over the whole sphere (the cells cut by the cones of the least
//     angle around the beam and the detector direction counted by the share of their solid
//     angle outside both cones, at the centre of that share), the second event at every point
//     of the intermediate path in any layer (deeper or back toward the surface through the
//     layers above), and the way out to the detector through every layer above;
//   - the detected energies on bins of 1 keV, folded with a Gaussian of the detector's FWHM.
// A particle whose energy falls below the floor is dropped.
//
// Coordinates: the sample surface is z = 0, its outward normal +z, depth (in 1e15 at/cm2)
// grows downward. The beam moves along `beam` (z < 0), the detected particles along
// `detector` (z > 0: backscattering geometries only).
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace vlk::testing {

using Vec3 = std::array<double, 3>;

// The energy ranges (keV) the double-scattering checks count: the background falls by
// about a factor of two from one to the next.
inline constexpr double kDsRanges[5][2] = {{100, 200}, {200, 400}, {400, 800}, {800, 1200}, {1200, 2000}};

struct TeiElement {
    int z = 0;
    double mass = 0;      // amu
    double fraction = 1;  // atomic fraction in the layer (normalised over the layer)
};

struct TeiLayer {
    double thickness = 0;  // 1e15 at/cm2
    std::vector<TeiElement> elements;
};

// The directions of motion of the beam and of the detected particles.
struct TeiGeometry {
    Vec3 beam{};
    Vec3 detector{};
};

// The three set-up forms (angles in degrees). IBM: beam, normal and detector in one plane,
// exit angle |180 - theta + alpha| from the normal, a positive alpha turning the sample away
// from the detector (IBM 60 165 exits at 75 degrees). Cornell: the sample turned by alpha
// about an axis in the plane of beam and detector, cos(exit) = -cos(theta) cos(alpha).
// General: incidence alpha, scattering theta, exit beta, the detector out of the plane of
// incidence where the three require it. Throws std::invalid_argument for angles that no
// backscattering set-up has.
TeiGeometry ibm_geometry(double alpha, double theta);
TeiGeometry cornell_geometry(double alpha, double theta);
TeiGeometry general_geometry(double alpha, double theta, double beta);

// Stopping (eV/(1e15 at/cm2)) of the ion in the element (z2, m2) at e keV.
using TeiStopping = std::function<double(int z2, double m2, double e)>;

// The integration grid. Each step is an upper bound; a finer grid is refined().
struct TeiGrid {
    double beam_step = 10;     // keV of beam energy per first-event slab
    double path_step = 24;     // keV lost per step of the intermediate path
    int min_steps = 3;         // slabs and path steps per layer crossed (at least)
    int polar = 120;           // direction bands over 0..180 degrees from the normal
    int azimuth = 240;         // directions around the normal at the equator (fewer toward the poles)
    int grazing_levels = 8;    // pieces halving toward the surface plane in its two next bands
    int cut_samples = 8;       // sub-directions per side of a cell that a cone cuts
    double single_step = 0.25; // keV of beam energy per slab of the single scattering
    TeiGrid refined() const;   // every step halved, twice the directions each way
};

struct TeiCase {
    int z1 = 2;
    double m1 = 4.0026;
    double energy = 2000;  // keV
    std::vector<TeiLayer> layers;
    TeiGeometry geometry;
    double ions = 1e13;
    double solid_angle = 1;  // msr
    double fwhm = 15;        // keV, the Gaussian folded in
    double min_angle = 20;   // degrees, least angle of both events
    bool screening = true;   // Andersen's screening on both events (and the single scattering)
    double floor = 40;       // keV: particles below are dropped
    bool twice = true;       // false: the single scattering alone
    TeiGrid grid;
};

struct TeiSpectrum {
    double bin = 1;  // keV per bin, bin i holding [i, i + 1) bin
    std::vector<double> single, twice;              // folded with the FWHM
    std::vector<double> single_raw, twice_raw;      // unfolded
    // Counts of the bins between lo and hi keV (whole bins).
    double single_counts(double lo, double hi) const;
    double twice_counts(double lo, double hi) const;
};

TeiSpectrum two_event_integral(const TeiCase& c, const TeiStopping& stopping);

// A case from a line of words (see two_event_integral_test.cpp, TwoEventIntegral.PrintCase),
// e.g. "4He 2000 IBM 0 165 | 100 Au | 100000 Si": the ion (4He or 1H), the beam energy
// (keV), the geometry (IBM a t, Cornell a t, General a t b), then each layer as its
// thickness and its elements
// (an element with its fraction, "Au 1 Si 2", or alone). Further words "fwhm 15", "floor 40",
// "msr 1", "ions 1e13", "noscreen", the grid's "beam_step 10", "path_step 24", "polar 120",
// "azimuth 240", "min_steps 3", and "fine" (the grid refined, once per word, after the
// others) may come before the first "|".
// Throws std::invalid_argument on words it does not read.
TeiCase parse_tei_case(const std::string& line);

}  // namespace vlk::testing
