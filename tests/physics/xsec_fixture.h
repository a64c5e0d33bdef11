// A sample for the cross-section tests: elements O (16) and Au (197), one spectrum of a
// 2000 keV helium-4 beam (backscattering unless a test says otherwise), and the analytic
// kinematics that the angle set-up would write for a scattering angle.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "support/sample_setup.h"

namespace vlk::testing {

inline constexpr double kDegree = 3.14159265358979323846 / 180;

// Elastic kinematic factor of a projectile m1 on a target m2 at theta (radians).
inline double kinematic_factor(double m1, double m2, double theta) {
    const double r = m1 / m2;
    const double root = std::sqrt(1 - r * r * std::sin(theta) * std::sin(theta));
    const double k = (r * std::cos(theta) + root) / (1 + r);
    return k * k;
}

// Centre-of-mass angle of elastic scattering into the laboratory angle theta.
inline double cm_angle(double m1, double m2, double theta) {
    return theta + std::asin(m1 / m2 * std::sin(theta));
}

// The Rutherford factor of a target isotope without its 1/E^2 (Z1^2 Z2^2 8088.5957 B).
inline double rutherford_factor(int z1, int z2, double m1, double m2, double theta) {
    const double c = std::cos(theta), s2 = std::sin(theta) * std::sin(theta);
    const double root = std::sqrt(m2 * m2 - m1 * m1 * s2);
    const double b = 4 * (m2 * c + root) * (m2 * c + root) / (m2 * s2 * s2 * root);
    return static_cast<double>(z1 * z1 * z2 * z2) * 8088.5957 * b;
}

struct XsecSample {
    SampleState s;
    Vlkcom& v = s.v;

    explicit XsecSample(int grid = 1000) : s(2, 1, false, grid) {
        v.batch_entry.geo_file.allocate("geo_file", 1, 1);
        v.batch_entry.geo_file(1, 1) = "run.geo";
        v.run_options.batch_file = "run.spc";
        SampleElement& e = v.sample_element;
        e.el_name(1) = "O";
        e.z2(1) = 8;
        e.m(1) = 15.9949f;
        e.el_name(2) = "Au";
        e.z2(2) = 79;
        e.m(2) = 196.9666f;
        GeometrySetup& g = v.geometry_setup;
        g.is_rbs(1) = true;
        g.z1(1, 1) = 2;
        g.m1(1, 1) = 4.0026f;
        g.ion_name(1, 1) = "4He";
        v.ds_setup.screen_code(1) = Screening::kAndersen;
        v.geo_params.exp_par(exp_slot::kBeamEnergy, 1) = 2000;
        angle(165);
    }

    // Scattering angle in degrees: the angle terms and, for backscattering, the kinematic
    // factors and centre-of-mass half-angle sines of both elements.
    void angle(double degrees) {
        const double theta = degrees * kDegree;
        GeometrySetup& g = v.geometry_setup;
        v.geo_params.exp_par(exp_slot::kScatteringAngle, 1) = static_cast<float>(theta);
        v.derived_tables.coth(1) = static_cast<float>(std::cos(theta));
        v.derived_tables.sith(1) = static_cast<float>(std::sin(theta));
        v.derived_tables.sithsq(1) = static_cast<float>(std::sin(theta) * std::sin(theta));
        const double m1 = g.m1(1, 1);
        for (int i = 1; i <= 2; ++i) {
            const double m2 = v.sample_element.m(i);
            v.derived_tables.recoi(i, 1) = static_cast<float>(kinematic_factor(m1, m2, theta));
            v.derived_tables.sith2_cm(1, i) = static_cast<float>(std::sin(cm_angle(m1, m2, theta) / 2));
            v.derived_tables.sigfact(i, 1, 1) = static_cast<float>(
                rutherford_factor(g.z1(1, 1), v.sample_element.z2(i), m1, m2, theta));
        }
    }

    // Grid step so that the grid ends at `top` keV.
    void grid_to(float top) { v.geometry_setup.scross(1) = top / static_cast<float>(v.sizing.icross); }

    // A table of element i (points 1..n).
    void table(int i, const std::vector<std::pair<float, float>>& points) {
        XsecTable& t = v.xsec_table;
        t.nxnr(i, 1) = static_cast<int>(points.size());
        t.xnr(0, i, 1) = 0;
        t.ynr(0, i, 1) = v.geometry_setup.is_rbs(1) || v.geometry_setup.is_erda(1) ? 1.0f : 0.0f;
        for (std::size_t k = 0; k < points.size(); ++k) {
            t.xnr(static_cast<int>(k) + 1, i, 1) = points[k].first;
            t.ynr(static_cast<int>(k) + 1, i, 1) = points[k].second;
        }
    }

    std::vector<std::string> console() const { return s.console(); }
};

}  // namespace vlk::testing
