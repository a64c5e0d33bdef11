// The 7Li(p,a0)4He reaction of the reaction examples: atomic masses and Q value, the
// points of an R33 cross-section file read on their own (not by vlk's reader), and the
// two-body energy of the emitted alpha particle.
#pragma once

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vlk::testing {

inline constexpr double kMassP = 1.00782503;  // atomic masses, u
inline constexpr double kMassLi7 = 7.01600343;
inline constexpr double kMassAlpha = 4.00260325;
inline constexpr double kQLi7pa0 = 17346.82;  // keV

struct R33Point {
    double e;      // keV
    double sigma;  // mb/sr
};

// The points of an R33 file (energy, its uncertainty, value, its uncertainty).
inline std::vector<R33Point> read_r33(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line) && line.rfind("Data:", 0) != 0) {}
    std::vector<R33Point> pts;
    while (std::getline(in, line)) {
        for (char& c : line)
            if (c == ',') c = ' ';
        std::istringstream is(line);
        double e = 0, de = 0, y = 0;
        if (!(is >> e >> de >> y)) break;
        pts.push_back({e, y});
    }
    return pts;
}

// Linear between the points; the last value beyond them.
inline double sigma_at(const std::vector<R33Point>& p, double e) {
    for (std::size_t k = 1; k < p.size(); ++k)
        if (e <= p[k].e) return p[k - 1].sigma + (e - p[k - 1].e) * (p[k].sigma - p[k - 1].sigma) / (p[k].e - p[k - 1].e);
    return p.back().sigma;
}

// Non-relativistic two-body energy (keV) of the alpha particle emitted at theta (degrees)
// by protons of energy ep (keV) on 7Li at rest.
inline double alpha_energy(double ep, double theta) {
    const double c = std::cos(theta * 3.14159265358979 / 180.0);
    const double m1 = kMassP, m3 = kMassAlpha, m4 = kMassAlpha;
    const double a = std::sqrt(m1 * m3 * ep) * c / (m3 + m4);
    const double b = (m4 * kQLi7pa0 + (m4 - m1) * ep) / (m3 + m4);
    const double r = a + std::sqrt(a * a + b);
    return r * r;
}

}  // namespace vlk::testing
