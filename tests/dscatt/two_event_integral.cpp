// The two-event integration of two_event_integral.h.
#include "dscatt/two_event_integral.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "dscatt/ds_oracles.h"

namespace vlk::testing {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDeg = kPi / 180;

double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

Vec3 unit(const Vec3& a) {
    const double n = std::sqrt(dot(a, a));
    return {a[0] / n, a[1] / n, a[2] / n};
}

double angle_between(const Vec3& a, const Vec3& b) { return std::acos(std::clamp(dot(a, b), -1.0, 1.0)); }

// ---- one element as a scatterer at one laboratory angle ------------------------------------

struct Scatterer {
    double k = 0;          // kinematic factor
    double sigma_e2 = 0;   // Rutherford cross section times E^2 (cm2 keV2 / sr)
    double half_sine = 1;  // sin(theta_cm / 2)
    double v1_ec = 0;      // Andersen's V1 (keV) times E / Ecm: r = v1_ec / E
    bool screened = false;

    // Cross section (cm2/sr) at laboratory energy e (keV).
    double sigma(double e) const {
        double s = sigma_e2 / (e * e);
        if (screened) {
            const double r = v1_ec / e;
            const double w = r / (2 * half_sine);
            const double num = 1 + r / 2, den = 1 + r + w * w;
            s *= num * num / (den * den);
        }
        return s;
    }
};

Scatterer scatterer(int z1, double m1, const TeiElement& el, double psi, bool screening) {
    Scatterer s;
    const double x = m1 / el.mass;
    if (x * std::sin(psi) >= 1) return s;  // beyond the largest angle of a heavier ion
    const double root = std::sqrt(1 - x * x * std::sin(psi) * std::sin(psi));
    const double kk = (x * std::cos(psi) + root) / (1 + x);
    s.k = kk * kk;
    s.sigma_e2 = kCoulombKeVcm * kCoulombKeVcm / 16 * rutherford_lab(z1, el.z, m1, el.mass, psi);
    const double thcm = psi + std::asin(x * std::sin(psi));
    s.half_sine = std::sin(thcm / 2);
    const double z1d = z1, z2d = el.z;
    const double v1 = 0.04873 * z1d * z2d * std::sqrt(std::cbrt(z1d * z1d) + std::cbrt(z2d * z2d));  // keV
    s.v1_ec = v1 * (1 + x);
    s.screened = screening;
    return s;
}

// ---- a layer's range and the way out ---------------------------------------------------------

// Path (1e15 at/cm2) against energy on a uniform energy grid, and its inverse on a uniform
// path grid; linear between the points.
struct RangeTable {
    double de = 1, dr = 1;
    std::vector<double> range;   // at k de
    std::vector<double> energy;  // at j dr

    double range_at(double e) const {
        const double q = e / de;
        if (q <= 0) return 0;
        const std::size_t last = range.size() - 1;
        if (q >= static_cast<double>(last)) return range[last];
        const auto k = static_cast<std::size_t>(q);
        const double f = q - static_cast<double>(k);
        return range[k] + f * (range[k + 1] - range[k]);
    }
    double energy_at(double r) const {
        const double q = r / dr;
        if (q <= 0) return 0;
        const std::size_t last = energy.size() - 1;
        if (q >= static_cast<double>(last)) return energy[last];
        const auto j = static_cast<std::size_t>(q);
        const double f = q - static_cast<double>(j);
        return energy[j] + f * (energy[j + 1] - energy[j]);
    }
};

RangeTable range_table(const TeiLayer& layer, double e_top, const TeiStopping& stopping) {
    constexpr int kPoints = 6000;
    RangeTable t;
    t.de = e_top / kPoints;
    t.range.assign(kPoints + 1, 0.0);
    double total = 0;
    for (const TeiElement& el : layer.elements) total += el.fraction;
    for (int k = 0; k < kPoints; ++k) {
        const double e = (k + 0.5) * t.de;
        double s = 0;
        for (const TeiElement& el : layer.elements) s += el.fraction / total * stopping(el.z, el.mass, e);
        // eV/(1e15 at/cm2): 1000 / s of path per keV.
        t.range[k + 1] = t.range[k] + t.de * 1000 / s;
    }
    const double rmax = t.range[kPoints];
    t.dr = rmax / (2 * kPoints);
    t.energy.assign(2 * kPoints + 1, 0.0);
    std::size_t k = 0;
    for (int j = 0; j <= 2 * kPoints; ++j) {
        const double r = std::min(j * t.dr, rmax);
        while (k + 1 < static_cast<std::size_t>(kPoints) && t.range[k + 1] < r) ++k;
        const double r0 = t.range[k], r1 = t.range[k + 1];
        const double f = r1 > r0 ? std::clamp((r - r0) / (r1 - r0), 0.0, 1.0) : 0.0;
        t.energy[j] = (static_cast<double>(k) + f) * t.de;
    }
    return t;
}

struct Model {
    struct Layer {
        double top = 0, bottom = 0;
        std::vector<TeiElement> elements;  // fractions normalised
        RangeTable table;
        std::vector<double> out;  // energy at the surface leaving the layer's top at k * table.de
    };
    std::vector<Layer> layers;
    double floor = 0;
    double exit_z = 1;  // z of the detector direction

    // The energy at the surface of a particle at depth t of layer l with energy e moving
    // toward the detector; below 0 when it stops on the way.
    double exit_energy(std::size_t l, double t, double e) const {
        const Layer& L = layers[l];
        const double r = L.table.range_at(e) - (t - L.top) / exit_z;
        if (r <= 0) return -1;
        const double e_top = L.table.energy_at(r);
        if (l == 0) return e_top;
        const double q = e_top / L.table.de;
        const std::size_t last = L.out.size() - 1;
        if (q >= static_cast<double>(last)) return L.out[last];
        const auto k = static_cast<std::size_t>(q);
        const double f = q - static_cast<double>(k);
        const double v = L.out[k] + f * (L.out[k + 1] - L.out[k]);
        return v > 0 ? v : -1;
    }
};

Model build_model(const TeiCase& c, const TeiStopping& stopping) {
    Model m;
    m.floor = c.floor;
    m.exit_z = c.geometry.detector[2];
    const double e_top = c.energy * 1.002;
    double depth = 0;
    for (const TeiLayer& in : c.layers) {
        if (!(in.thickness > 0)) continue;
        Model::Layer L;
        L.top = depth;
        depth += in.thickness;
        L.bottom = depth;
        double total = 0;
        for (const TeiElement& el : in.elements) total += el.fraction;
        for (TeiElement el : in.elements) {
            el.fraction /= total;
            L.elements.push_back(el);
        }
        L.table = range_table(in, e_top, stopping);
        m.layers.push_back(std::move(L));
    }
    // Out of the top of layer l through the layers above, on l's energy grid.
    for (std::size_t l = 1; l < m.layers.size(); ++l) {
        Model::Layer& L = m.layers[l];
        L.out.resize(L.table.range.size());
        for (std::size_t k = 0; k < L.out.size(); ++k) {
            double e = static_cast<double>(k) * L.table.de;
            for (std::size_t u = l; u-- > 0 && e > 0;) {
                const Model::Layer& A = m.layers[u];
                const double r = A.table.range_at(e) - (A.bottom - A.top) / m.exit_z;
                e = r > 0 ? A.table.energy_at(r) : 0;
            }
            L.out[k] = e;
        }
    }
    return m;
}

// Follows a particle from depth t of layer l with energy e along a direction of z component
// uz until it leaves the sample or falls to the floor, in steps of at most `step` keV (and
// at least `min_steps` per layer crossed), calling f(layer, depth, energy, path) at the
// middle of each step with the step's path (1e15 at/cm2).
template <class F>
void follow(const Model& m, std::size_t l, double t, double e, double uz, double step, int min_steps, F&& f) {
    const std::size_t n_layers = m.layers.size();
    while (l < n_layers && e > m.floor) {
        const Model::Layer& L = m.layers[l];
        double len;
        std::size_t next;
        if (uz < -1e-12) {
            len = (L.bottom - t) / -uz;
            next = l + 1;
        } else if (uz > 1e-12) {
            len = (t - L.top) / uz;
            next = l == 0 ? n_layers : l - 1;
        } else {
            len = std::numeric_limits<double>::infinity();
            next = n_layers;
        }
        const double r0 = L.table.range_at(e);
        const double r_floor = L.table.range_at(m.floor);
        double r_end = r0 - len;
        const bool stops = r_end <= r_floor;
        if (stops) r_end = r_floor;
        const double e_end = stops ? m.floor : L.table.energy_at(r_end);
        const double loss = e - e_end;
        if (loss > 0) {
            const int n = std::max(min_steps, static_cast<int>(std::ceil(loss / step)));
            const double h = loss / n;
            double r_hi = r0;
            for (int j = 0; j < n; ++j) {
                const double r_lo = j == n - 1 ? r_end : L.table.range_at(e - (j + 1) * h);
                const double s_mid = r0 - (r_hi + r_lo) / 2;
                f(l, t - uz * s_mid, e - (j + 0.5) * h, r_hi - r_lo);
                r_hi = r_lo;
            }
        }
        if (stops) return;
        t = uz < 0 ? L.bottom : L.top;
        e = e_end;
        l = next;
    }
}

// Adds w at energy e to a histogram of bins of width `bin`, shared between the two nearest
// bin centres.
void deposit(std::vector<double>& h, double bin, double e, double w) {
    const double q = e / bin - 0.5;
    if (q < 0) {
        if (e >= 0) h[0] += w;
        return;
    }
    const auto i = static_cast<std::size_t>(q);
    if (i + 1 >= h.size()) return;
    const double f = q - static_cast<double>(i);
    h[i] += w * (1 - f);
    h[i + 1] += w * f;
}

std::vector<double> fold(const std::vector<double>& h, double bin, double fwhm) {
    if (!(fwhm > 0)) return h;
    const double sigma = fwhm / (2 * std::sqrt(2 * std::log(2.0)));
    const int reach = static_cast<int>(std::ceil(5 * sigma / bin));
    std::vector<double> kernel(2 * reach + 1);
    for (int d = -reach; d <= reach; ++d) {
        const double a = (d - 0.5) * bin / (sigma * std::sqrt(2.0)), b = (d + 0.5) * bin / (sigma * std::sqrt(2.0));
        kernel[d + reach] = 0.5 * (std::erf(b) - std::erf(a));
    }
    std::vector<double> out(h.size(), 0.0);
    const int n = static_cast<int>(h.size());
    for (int i = 0; i < n; ++i) {
        if (h[i] == 0) continue;
        for (int d = -reach; d <= reach; ++d) {
            const int j = i + d;
            if (j >= 0 && j < n) out[j] += h[i] * kernel[d + reach];
        }
    }
    return out;
}

double range_counts(const std::vector<double>& h, double bin, double lo, double hi) {
    double s = 0;
    for (std::size_t i = 0; i < h.size(); ++i) {
        const double a = static_cast<double>(i) * bin, b = a + bin;
        s += h[i] * std::max(0.0, std::min(b, hi) - std::max(a, lo)) / bin;
    }
    return s;
}

// ---- the direction grid ----------------------------------------------------------------------

struct Direction {
    Vec3 u;
    double omega;  // sr
};

Vec3 polar_direction(double th, double ph) {
    return {std::sin(th) * std::cos(ph), std::sin(th) * std::sin(ph), std::cos(th)};
}

// The cells of the sphere: `polar` bands of equal polar angle, each cut into an even number
// of equal azimuth cells, about `azimuth` at the equator and fewer toward the poles. With
// `half`, only azimuths 0 to pi (the caller doubles them). A cell that a cone of half angle
// `cut` around `a` or `b` cuts is sampled on cut_samples^2 sub-directions: it keeps the share
// of its solid angle outside both cones, at the mean direction of that share.
// The band edges of the polar angle: `polar` equal bands, those next to the surface plane
// (90 degrees) cut finer, since the path of a grazing direction, and with it the integrand,
// grows as 1 / |cos|: the two bands at the plane on each side cut at dth / 2^k toward it
// (k = 1 .. grazing_levels), each piece again in four.
std::vector<double> polar_edges(const TeiGrid& g) {
    const int n = g.polar + g.polar % 2;
    const double dth = kPi / n;
    std::vector<double> edges;
    for (int i = 0; i <= n; ++i) edges.push_back(i * dth);
    for (const double side : {-1.0, 1.0}) {
        // [dth / 2^(k+1), dth / 2^k] for k = -1 .. levels - 1, each in four.
        for (int k = -1; k < g.grazing_levels; ++k) {
            const double lo = dth / std::pow(2.0, k + 1);
            for (int m = 0; m <= 3; ++m) edges.push_back(kPi / 2 + side * lo * (1 + m / 4.0));
        }
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end(), [](double a, double b) { return std::fabs(a - b) < 1e-12; }),
                edges.end());
    return edges;
}

std::vector<Direction> direction_cells(const TeiGrid& g, bool half, const Vec3& a, const Vec3& b, double cut) {
    std::vector<Direction> cells;
    const double cos_cut = std::cos(cut);
    auto outside = [&](const Vec3& u) { return dot(u, a) < cos_cut && dot(u, b) < cos_cut; };
    const std::vector<double> edges = polar_edges(g);
    for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
        const double th0 = edges[i], th1 = edges[i + 1], dth = th1 - th0;
        const double s_mid = std::sin(th0 + dth / 2);
        int n_phi = 2 * std::max(2, static_cast<int>(std::lround(g.azimuth * s_mid / 2)));
        const double dph = 2 * kPi / n_phi;
        if (half) n_phi /= 2;
        const double band = std::cos(th0) - std::cos(th1);
        // The angular half-diagonal of a cell of this band.
        const double s_max = (th0 < kPi / 2 && th1 > kPi / 2) ? 1.0 : std::max(std::sin(th0), std::sin(th1));
        const double radius = 0.5 * std::hypot(dth, s_max * dph) * 1.05;
        for (int j = 0; j < n_phi; ++j) {
            const double ph0 = j * dph;
            const double th_c = std::acos((std::cos(th0) + std::cos(th1)) / 2);
            const Vec3 u = polar_direction(th_c, ph0 + dph / 2);
            const double da = angle_between(u, a), db = angle_between(u, b);
            const bool cut_a = std::fabs(da - cut) < radius, cut_b = std::fabs(db - cut) < radius;
            const double omega = band * dph;
            if (!cut_a && !cut_b) {
                if (da >= cut && db >= cut) cells.push_back({u, omega});
                continue;
            }
            // Sub-directions on equal shares of the cell's solid angle.
            const int n = g.cut_samples;
            Vec3 mean{0, 0, 0};
            int kept = 0;
            for (int p = 0; p < n; ++p) {
                const double th = std::acos(std::cos(th0) - (p + 0.5) / n * band);
                for (int q = 0; q < n; ++q) {
                    const Vec3 v = polar_direction(th, ph0 + (q + 0.5) / n * dph);
                    if (!outside(v)) continue;
                    ++kept;
                    for (int k = 0; k < 3; ++k) mean[k] += v[k];
                }
            }
            if (kept > 0) cells.push_back({unit(mean), omega * kept / (n * n)});
        }
    }
    return cells;
}

}  // namespace

// ---- geometries ------------------------------------------------------------------------------

TeiGeometry ibm_geometry(double alpha, double theta) {
    const double a = alpha * kDeg, g = (180 - theta + alpha) * kDeg;
    TeiGeometry geo{{std::sin(a), 0, -std::cos(a)}, {-std::sin(g), 0, std::cos(g)}};
    if (!(geo.detector[2] > 1e-9)) throw std::invalid_argument("IBM angles of no backscattering set-up");
    return geo;
}

TeiGeometry cornell_geometry(double alpha, double theta) {
    const double a = alpha * kDeg, t = theta * kDeg;
    TeiGeometry geo{{-std::sin(a), 0, -std::cos(a)},
                    {-std::cos(t) * std::sin(a), -std::sin(t), -std::cos(t) * std::cos(a)}};
    if (!(geo.detector[2] > 1e-9)) throw std::invalid_argument("Cornell angles of no backscattering set-up");
    return geo;
}

TeiGeometry general_geometry(double alpha, double theta, double beta) {
    const double a = alpha * kDeg, t = theta * kDeg, b = beta * kDeg;
    TeiGeometry geo;
    geo.beam = {std::sin(a), 0, -std::cos(a)};
    const double dz = std::cos(b);
    double dx;
    if (std::fabs(std::sin(a)) < 1e-12) {
        if (std::fabs(std::cos(t) + std::cos(a) * dz) > 1e-6)
            throw std::invalid_argument("general angles that no set-up has");
        dx = std::sin(b);
    } else {
        dx = (std::cos(t) + std::cos(a) * dz) / std::sin(a);
    }
    const double dy2 = 1 - dx * dx - dz * dz;
    if (dy2 < -1e-9) throw std::invalid_argument("general angles that no set-up has");
    geo.detector = {dx, std::sqrt(std::max(0.0, dy2)), dz};
    if (!(dz > 1e-9)) throw std::invalid_argument("general angles of no backscattering set-up");
    return geo;
}

TeiGrid TeiGrid::refined() const {
    TeiGrid g = *this;
    g.beam_step /= 2;
    g.path_step /= 2;
    g.polar *= 2;
    g.azimuth *= 2;
    g.single_step /= 2;
    return g;
}

double TeiSpectrum::single_counts(double lo, double hi) const { return range_counts(single, bin, lo, hi); }
double TeiSpectrum::twice_counts(double lo, double hi) const { return range_counts(twice, bin, lo, hi); }

// ---- the integration -------------------------------------------------------------------------

TeiSpectrum two_event_integral(const TeiCase& c, const TeiStopping& stopping) {
    const Model m = build_model(c, stopping);
    const TeiGeometry geo{unit(c.geometry.beam), unit(c.geometry.detector)};
    const Vec3& b = geo.beam;
    const Vec3& d = geo.detector;
    if (!(d[2] > 0) || !(b[2] < 0)) throw std::invalid_argument("a backscattering set-up is needed");
    TeiSpectrum out;
    out.bin = 1;
    const std::size_t n_bins = static_cast<std::size_t>(std::ceil(c.energy * 1.05 / out.bin)) + 1;
    out.single_raw.assign(n_bins, 0.0);
    out.twice_raw.assign(n_bins, 0.0);
    // Ions times detector solid angle (sr), and atoms per cm2 in a path of 1 (1e15 at/cm2).
    const double norm = c.ions * c.solid_angle * 1e-3;
    constexpr double kAtoms = 1e15;
    const double cut = c.min_angle * kDeg;
    const TeiGrid& g = c.grid;

    // Single scattering, on a fine grid of beam energies.
    const double theta = angle_between(b, d);
    std::vector<std::vector<Scatterer>> single(m.layers.size());
    for (std::size_t l = 0; l < m.layers.size(); ++l)
        for (const TeiElement& el : m.layers[l].elements)
            single[l].push_back(scatterer(c.z1, c.m1, el, theta, c.screening));
    follow(m, 0, 0, c.energy, b[2], g.single_step, g.min_steps, [&](std::size_t l, double t, double e, double ds) {
        const auto& els = m.layers[l].elements;
        for (std::size_t k = 0; k < els.size(); ++k) {
            const Scatterer& s = single[l][k];
            if (s.k <= 0) continue;
            const double e_out = m.exit_energy(l, t, s.k * e);
            if (e_out < m.floor) continue;
            deposit(out.single_raw, out.bin, e_out, norm * els[k].fraction * ds * kAtoms * s.sigma(e));
        }
    });

    out.single = fold(out.single_raw, out.bin, c.fwhm);
    if (!c.twice) {
        out.twice.assign(n_bins, 0.0);
        return out;
    }

    // The first events: a slab of the beam's path in a layer at a depth and energy.
    struct Slab {
        std::size_t layer;
        double depth, energy, path;
    };
    std::vector<Slab> slabs;
    follow(m, 0, 0, c.energy, b[2], g.beam_step, g.min_steps,
           [&](std::size_t l, double t, double e, double ds) { slabs.push_back({l, t, e, ds}); });

    // Directions: beam and detector in the x-z plane make the two halves y > 0 and y < 0
    // mirror images.
    const bool half = std::fabs(b[1]) < 1e-12 && std::fabs(d[1]) < 1e-12;
    const std::vector<Direction> cells = direction_cells(g, half, b, d, cut);
    const double mirror = half ? 2 : 1;

    std::vector<Scatterer> first, second;
    for (const Direction& cell : cells) {
        const double psi1 = angle_between(b, cell.u), psi2 = angle_between(cell.u, d);
        if (psi1 < cut || psi2 < cut) continue;
        // Scatterers of every layer's elements at both angles, layer by layer.
        first.clear();
        second.clear();
        std::vector<std::size_t> offset(m.layers.size() + 1, 0);
        for (std::size_t l = 0; l < m.layers.size(); ++l) {
            offset[l + 1] = offset[l] + m.layers[l].elements.size();
            for (const TeiElement& el : m.layers[l].elements) {
                first.push_back(scatterer(c.z1, c.m1, el, psi1, c.screening));
                second.push_back(scatterer(c.z1, c.m1, el, psi2, c.screening));
            }
        }
        const double w_dir = norm * cell.omega * mirror;
        for (const Slab& slab : slabs) {
            const auto& els1 = m.layers[slab.layer].elements;
            for (std::size_t j = 0; j < els1.size(); ++j) {
                const Scatterer& s1 = first[offset[slab.layer] + j];
                if (s1.k <= 0) continue;
                const double e1 = s1.k * slab.energy;
                if (e1 <= m.floor) continue;
                const double w1 = w_dir * els1[j].fraction * slab.path * kAtoms * s1.sigma(slab.energy);
                follow(m, slab.layer, slab.depth, e1, cell.u[2], g.path_step, g.min_steps,
                       [&](std::size_t l, double t, double e, double ds) {
                           const auto& els2 = m.layers[l].elements;
                           for (std::size_t k = 0; k < els2.size(); ++k) {
                               const Scatterer& s2 = second[offset[l] + k];
                               if (s2.k <= 0) continue;
                               const double e_out = m.exit_energy(l, t, s2.k * e);
                               if (e_out < m.floor) continue;
                               const double w = w1 * els2[k].fraction * ds * kAtoms * s2.sigma(e);
                               deposit(out.twice_raw, out.bin, e_out, w);
                           }
                       });
            }
        }
    }
    out.twice = fold(out.twice_raw, out.bin, c.fwhm);
    return out;
}

// ---- a case from words -----------------------------------------------------------------------

namespace {

struct KnownElement {
    const char* name;
    int z;
    double mass;
};

// Standard atomic weights (and the masses of the light isotopes the beams use).
constexpr KnownElement kElements[] = {
    {"1H", 1, 1.00783},  {"H", 1, 1.008},     {"4He", 2, 4.0026},  {"He", 2, 4.0026},   {"Li", 3, 6.94},
    {"B", 5, 10.81},     {"C", 6, 12.011},    {"N", 7, 14.007},    {"O", 8, 15.999},    {"Al", 13, 26.982},
    {"Si", 14, 28.086},  {"Ti", 22, 47.867},  {"Fe", 26, 55.845},  {"Ni", 28, 58.693},  {"Cu", 29, 63.546},
    {"Ge", 32, 72.63},   {"Ag", 47, 107.868}, {"Hf", 72, 178.49},  {"Ta", 73, 180.948}, {"W", 74, 183.84},
    {"Pt", 78, 195.084}, {"Au", 79, 196.967}, {"Pb", 82, 207.2},   {"Bi", 83, 208.98},
};

const KnownElement* find_element(const std::string& name) {
    for (const KnownElement& e : kElements)
        if (name == e.name) return &e;
    return nullptr;
}

double number(const std::string& w) {
    std::size_t used = 0;
    double x = 0;
    try {
        x = std::stod(w, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != w.size() || w.empty()) throw std::invalid_argument("not a number: \"" + w + "\"");
    return x;
}

}  // namespace

TeiCase parse_tei_case(const std::string& line) {
    std::vector<std::vector<std::string>> parts(1);
    {
        std::istringstream in(line);
        std::string w;
        while (in >> w) {
            if (w == "|") {
                parts.emplace_back();
            } else {
                parts.back().push_back(w);
            }
        }
    }
    const std::vector<std::string>& head = parts[0];
    if (head.size() < 5 || parts.size() < 2)
        throw std::invalid_argument("a case reads: ion energy geometry angles | layers");
    TeiCase c;
    const KnownElement* ion = find_element(head[0]);
    if (!ion) throw std::invalid_argument("unknown ion \"" + head[0] + "\"");
    c.z1 = ion->z;
    c.m1 = ion->mass;
    c.energy = number(head[1]);
    std::size_t i = 3;
    const char kind = static_cast<char>(std::toupper(static_cast<unsigned char>(head[2][0])));
    if (kind == 'I') {
        c.geometry = ibm_geometry(number(head[3]), number(head[4]));
        i = 5;
    } else if (kind == 'C') {
        c.geometry = cornell_geometry(number(head[3]), number(head[4]));
        i = 5;
    } else if (kind == 'G' && head.size() >= 6) {
        c.geometry = general_geometry(number(head[3]), number(head[4]), number(head[5]));
        i = 6;
    } else {
        throw std::invalid_argument("geometry must be IBM a t, Cornell a t or General a t b");
    }
    int fine = 0;
    TeiGrid grid;
    while (i < head.size()) {
        const std::string& w = head[i++];
        auto value = [&]() {
            if (i >= head.size()) throw std::invalid_argument("\"" + w + "\" needs a value");
            return number(head[i++]);
        };
        if (w == "fwhm") {
            c.fwhm = value();
        } else if (w == "floor") {
            c.floor = value();
        } else if (w == "msr") {
            c.solid_angle = value();
        } else if (w == "ions") {
            c.ions = value();
        } else if (w == "noscreen") {
            c.screening = false;
        } else if (w == "fine") {
            ++fine;
        } else if (w == "beam_step") {
            grid.beam_step = value();
        } else if (w == "path_step") {
            grid.path_step = value();
        } else if (w == "polar") {
            grid.polar = static_cast<int>(value());
        } else if (w == "azimuth") {
            grid.azimuth = static_cast<int>(value());
        } else if (w == "min_steps") {
            grid.min_steps = static_cast<int>(value());
        } else {
            throw std::invalid_argument("unknown word \"" + w + "\"");
        }
    }
    for (int k = 0; k < fine; ++k) grid = grid.refined();
    c.grid = grid;
    for (std::size_t p = 1; p < parts.size(); ++p) {
        const std::vector<std::string>& words = parts[p];
        if (words.size() < 2) throw std::invalid_argument("a layer reads: thickness element [fraction] ...");
        TeiLayer layer;
        layer.thickness = number(words[0]);
        for (std::size_t k = 1; k < words.size();) {
            const KnownElement* el = find_element(words[k]);
            if (!el) throw std::invalid_argument("unknown element \"" + words[k] + "\"");
            ++k;
            double fraction = 1;
            if (k < words.size() && !find_element(words[k])) fraction = number(words[k++]);
            layer.elements.push_back({el->z, el->mass, fraction});
        }
        c.layers.push_back(layer);
    }
    return c;
}

}  // namespace vlk::testing
