/*
 * Computes how strongly a proton or helium ion excites the K and L X-ray lines of an element.
 * xrayProductionCrossSections is the entry: it takes K vacancies from kShellECPSSR and L vacancies
 * from lSubshellECPSSR, then splits them over the line slots with the fractions of the FCK record.
 * Both shell routines get their corrected velocity and binding from ecpssrShell and multiply a
 * fitted reduced cross section by the same kind of prefactor. No state is kept between calls, and
 * a shell without a usable edge contributes 0.
 */
#include "pixe/engine/cross_sections.h"

#include <cmath>

namespace vlk::zorix {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kProtonMass = 1.00727646677;      // u
constexpr double kAlphaMass = 4.001506179127;      // u
constexpr double kMeVPerU = 931.52181;
constexpr double kElectronMass = 0.0005485803563248846;   // u
constexpr double kC = 137.03604;                   // speed of light, atomic units
constexpr double kC2 = 18778.876258881603;
constexpr double kHartree = 27.2116;               // eV
constexpr double kA0Squared = 2.800283608e-21;     // m2
constexpr double kBarn = 1e-28;                    // m2
constexpr double kToEngine = 1e-9;                 // barn -> cm2 x 1e15

double poly(const double* c, int n, double x) {
    double s = 0, p = 1;
    for (int j = 0; j < n; ++j) {
        s += c[j] * p;
        p *= x;
    }
    return s;
}

// The quantities shared by the K and L branches for one (sub)shell.
struct Ecpssr {
    bool valid = false;
    double theta = 0, xiR = 0, C = 0, Zs = 0;
};

Ecpssr ecpssrShell(int kind, int subshell, double edgeKeV, double E, int Z1, int Z, double M2) {
    Ecpssr r;
    if (!(edgeKeV > 0)) return r;
    const double M1 = Z1 == 1 ? kProtonMass : kAlphaMass;
    const double gamma = 1 + (E / 1000) / (M1 * kMeVPerU);
    const double v1 = kC * std::sqrt(1 - 1 / (gamma * gamma));
    // Reduced mass of ion and target atom, M1 * M2 / (M1 + M2), in electron masses.
    const double mu = M1 / (M1 / M2 + 1) / kElectronMass;
    const double Zs = kind == 0 ? Z - 0.3 : Z - 4.15;
    const double U = 1000 * edgeKeV;
    const double theta = (kind == 0 ? 2 : 8) * U / (Zs * Zs * kHartree);
    const double xi = kind == 0 ? 2 * v1 / (Zs * theta) : 2 * v1 / ((Zs / 2) * theta);
    const double F = ecpssrFunctionF(kind, subshell, xi);
    const double g = ecpssrBindingFunction(kind, subshell, xi, theta);
    // The F term raises zeta, as a slow ion inside the shell binds the electron more tightly; the
    // g term lowers it, the polarisation of the shell by a distant ion.
    const double zeta = 1 + 2 * Z1 * (F - g) / (Zs * theta);
    const double w = kind == 0 ? 0.4 : (subshell == 1 ? 0.2 : 0.15);
    const double B = Zs * Zs * zeta / (xi * kC2) * w;
    // Relativistic electron mass factor; it enters as a raised velocity, xiR, and grows with Zs
    // squared.
    const double mR = B + std::sqrt(1 + 1.1 * B * B);
    const double xiR = xi * std::sqrt(mR);
    const double q = zeta * (Z1 * Z / (v1 * v1 * mu)) * 2 * kPi * U / (v1 * kHartree);
    // Energy-loss term. When the ion has too little energy the root's argument turns negative, z
    // and C become NaN, and the isfinite test below marks the shell invalid, so callers must check
    // valid before using the rest.
    const double z = std::sqrt(1 - 4 * zeta / (theta * mu * xi * xi * mR));
    const int n = (kind == 0 || subshell == 1) ? 9 : 11;
    r.C = n * ecpssrCoulombFunction(q / (z * (1 + z)), n + 1);
    r.theta = theta;
    r.xiR = xiR;
    r.Zs = Zs;
    r.valid = std::isfinite(r.C) && std::isfinite(xiR);
    return r;
}

}  // namespace

double legendreP(double x, int n) {
    switch (n) {
        case 3: return (5 * x * x * x - 3 * x) / 2;
        case 4: return (35 * std::pow(x, 4) - 30 * x * x + 3) / 8;
        case 5: return (63 * std::pow(x, 5) - 70 * x * x * x + 15 * x) / 8;
        case 6: return (231 * std::pow(x, 6) - 315 * std::pow(x, 4) + 105 * x * x - 5) / 16;
        default: return 0;
    }
}

// Has the form of xi in ecpssrShell, as a base-10 logarithm: sqrt(y) is the non-relativistic
// velocity over Z - 0.3, and the ratio g stands where theta does.
double kShellReducedVelocity(double e, int Z) {
    const double y = 40.0283 * e / ((Z - 0.3) * (Z - 0.3));
    const double g = (0.313076 + 0.149231 * Z - 5.54982e-05 * Z * Z + 3.7093e-06 * Z * Z * Z) /
                     (1 + 0.166608 * Z);
    return std::log10(2 * std::sqrt(y) / g);
}

double kShellProtonCrossSection(double E, int Z) {
    const double e = E / 1000;
    if (!(e > 0) || Z < 1) return 0;
    // The fit runs on the logarithm of MeV over Z squared, and x shifts it to the argument of the
    // Legendre terms. For Z = 14 at 1 MeV, y0 = log10(1 / 196) = -2.29 and x = 0.23; x spans -1 to
    // 1 for y0 from about -3.70 to -1.40.
    const double y0 = std::log10(e / (static_cast<double>(Z) * Z));
    const double x = y0 / 1.15 + 2.22;
    const double v = kShellReducedVelocity(e, Z);
    double c = 0;
    if (v < -0.86)
        c = 0;
    else if (v <= -0.582)
        c = -2.1717 - 10.8883 * v - 9.45875 * v * v;
    else if (v <= -0.037)
        c = 0.975316 - 0.0165458 * std::cos(13.6 * (v + 0.393));
    else
        c = 1.00859 + 0.0474606 * std::cos(6.23 * (v - 0.33));
    if (c == 0) return 0;

    static constexpr double a[7][6] = {
        {4.97159, -0.0334597, 0.00456721, -4.17618e-06, -0.0152467, 0.000911304},
        {-3.89274, -0.883283, -0.0177272, 0.000103168, 0.824937, 0.0110194},
        {597612.0, 597919.0, 25220.1, -37.2554, -362099.0, -13942.3},
        {0.107444, -0.00447727, 0.000130581, -1.9793e-06, 1.00964e-08, 0},
        {0.113657, -0.0084197, 0.000240606, -2.95528e-06, 1.26726e-08, 0},
        {0.0105593, 0.00074928, -1.30255e-05, 9.19824e-08, 0, 0},
        {-0.0306492, 0.00100377, -1.68953e-05, 8.74937e-08, 0, 0}};
    const double z = Z;
    double b[7];
    for (int k = 0; k < 3; ++k)
        b[k] = (a[k][0] + a[k][1] * z + a[k][2] * z * z + a[k][3] * z * z * z) /
               (1 + a[k][4] * z + a[k][5] * z * z);
    for (int k = 3; k < 5; ++k)
        b[k] = a[k][0] + a[k][1] * z + a[k][2] * z * z + a[k][3] * z * z * z + a[k][4] * z * z * z * z;
    for (int k = 5; k < 7; ++k) b[k] = a[k][0] + a[k][1] * z + a[k][2] * z * z + a[k][3] * z * z * z;
    const double S = b[0] + b[1] * (y0 - b[2]) * (y0 - b[2]) + b[3] * legendreP(x, 3) +
                     b[4] * legendreP(x, 4) + b[5] * legendreP(x, 5) + b[6] * legendreP(x, 6);
    return c * std::exp(S * std::log(10.0) - 2.2 * std::log(z));
}

// Equals 1 at x = 0 and falls off as 1 / x squared for fast ions, so the binding correction fades
// with velocity. For the K shell at x = 1 it is 180.715 / 512 = 0.35.
double ecpssrFunctionF(int kind, int subshell, double x) {
    if (kind == 0) {
        static constexpr double c[8] = {1, 9, 31, 98, 12, 25, 4.2, 0.515};
        return poly(c, 8, x) / std::pow(1 + x, 9);
    }
    if (subshell == 1) {
        static constexpr double c[8] = {1, 9, 31, 49, 162, 63, 18, 1.97};
        return poly(c, 8, x) / std::pow(1 + x, 9);
    }
    static constexpr double c[9] = {1, 10, 45, 102, 331, 6.7, 58, 7.8, 0.888};
    return poly(c, 9, x) / std::pow(1 + x, 10);
}

// Despite its name this is the term that zeta subtracts. For h of 11 or more r stays 0, so slow
// ions get no such correction: in the K shell xi = 0.1 gives h = 1.5 / 0.1 = 15.
double ecpssrBindingFunction(int kind, int subshell, double xi, double theta) {
    const double e = kind == 0 ? 1 : 2;
    const double f = (kind == 0 || subshell == 1) ? 1.5 : 1.25;
    const double h = f * e / xi;
    double r = 0;
    if (h > 0 && h <= 0.035)
        r = 2.356194490192345 * std::log(1 / (h * h) - 1);
    else if (h > 0.035 && h <= 3.1)
        r = std::exp(-2 * h) /
            (0.031 + 0.21 * std::sqrt(h) + 0.005 * h - 0.069 * std::pow(h, 1.5) + 0.324 * h * h);
    else if (h > 3.1 && h < 11)
        r = 2 * std::exp(-2 * h) / std::pow(h, 1.6);
    return r * 2 * e / (theta * xi * xi * xi);
}

// Approximates the exponential integral of order n. ecpssrShell multiplies it by n - 1, so that
// the deflection factor tends to 1 for fast ions: at x = 0 and n = 10 the result is 0.1 * 1.111 =
// 0.1111, and 9 times that is 0.9999.
double ecpssrCoulombFunction(double x, int n) {
    const double a = x + n;
    return std::exp(-x) / a *
           (1 + n / (a * a) + n * (n - 2 * x) / std::pow(a, 4) + n * (n * n + 6 * x * x - 8 * n * x) / std::pow(a, 6));
}

double ecpssrExpFactor(double xiR, double theta) {
    static constexpr double c[8] = {23.19824741, -81.04287642, 139.1171157, -108.2345631,
                                    48.50082158, -12.76174216, 1.827484424, -0.1097155512};
    const double t = 1 / std::sqrt(xiR * std::pow(theta, 0.2));
    return std::exp(-poly(c, 8, t)) / std::pow(theta, 4.5);
}

// Returns the whole reduced cross section of a subshell, the L counterpart of ecpssrExpFactor, not
// a factor near 1. The exponents p and q and the coefficients belong together as one fit and must
// be changed together.
double lShellCorrectionTable(int Z1, int subshell, double xiR, double theta) {
    static constexpr double L1a[8] = {-436.8250294, 3159.205867, -9530.044614, 15756.88361,
                                      -15373.33539, 8839.690626, -2765.561292, 361.6587014};
    static constexpr double L1b[8] = {-639.8583961, 2165.818566, -3011.266588, 2282.149409,
                                      -1017.887812, 267.8563649, -38.58289301, 2.350395126};
    static constexpr double L2[8] = {9.462755502, -29.24263154, 74.9759166, -75.84096762,
                                     44.79998013, -15.329294, 2.793615528, -0.209242464};
    static constexpr double L3p[8] = {14.85336928, -45.51932583, 102.2102189, -102.1417289,
                                      59.43972132, -20.00194225, 3.59603094, -0.266984058};
    static constexpr double L3a[8] = {16.56622121, -55.3481382, 111.6376907, -100.7602992,
                                      52.83511593, -16.1197906, 2.644080668, -0.1800106374};
    static constexpr double zero[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    double p = 0, q = 0;
    const double* c = zero;
    if (subshell == 1) {
        p = 0.3;
        q = 3.8;
    } else if (subshell == 2) {
        p = 0.2;
        q = 2.5;
        c = L2;
    } else {
        p = 0.32;
        q = Z1 == 1 ? 5 : 3.5;
        // Only protons and helium ions reach the engine (refused at set-up otherwise).
        c = Z1 == 1 ? L3p : (Z1 == 2 ? L3a : zero);
    }
    const double t = 1 / std::sqrt(xiR * std::pow(theta, p));
    // The L1 fit is in two pieces split on t, so its table can only be chosen once t is known;
    // both ions share it.
    if (subshell == 1) c = t < 1.35 ? L1a : L1b;
    return std::exp(-poly(c, 8, t)) / std::pow(theta, q);
}

// Here kind is the subshell number 1 to 3, unlike the kind of ecpssrShell, and x is 1 / xiR.
// Outside the fitted range of x or of Z the factor is 1, which leaves the cross section as it was.
double relativisticCorrection(int kind, int Z, double x) {
    if (x < 0.6 || x > 2.6) return 1;
    static constexpr double L1[8] = {0.7800031227, 0.5779760376, 0.01209015664, 1.38207225,
                                     -2.555731314, 1.534786106, -0.3844825563, 0.03457310793};
    static constexpr double L2[8] = {-4.910259919, 27.43184219, -50.44519949, 48.46725025,
                                     -26.40954176, 8.230146858, -1.365807669, 0.0933254771};
    static constexpr double L3a[8] = {4.980374404, -18.84795179, 37.53135546, -39.83029409,
                                      23.94060788, -8.048533664, 1.397129084, -0.09706728869};
    static constexpr double L3b[8] = {-1.859600742, 12.30009972, -21.6792061, 20.3850554,
                                      -11.17032345, 3.60452125, -0.6347055945, 0.04676377726};
    if (kind == 1 && Z >= 62 && Z <= 71) return poly(L1, 8, x);
    if (kind == 2 && Z >= 55 && Z <= 74) return poly(L2, 8, x);
    if (kind == 3 && Z >= 30 && Z <= 63) return poly(L3a, 8, x);
    if (kind == 3 && Z >= 64) return poly(L3b, 8, x);
    return 1;
}

void kShellECPSSR(const AbsRecord& abs, const FCKRecord& fck, double E, int Z1, int Z, double M2,
                  LineRecord& out) {
    out[1] = 0;
    const Ecpssr s = ecpssrShell(0, 0, abs[25], E, Z1, Z, M2);
    if (!s.valid) return;
    // Undoes the division by theta in xi, which leaves v1 / Zs times the root of the relativistic
    // mass factor.
    const double half = s.theta * s.xiR / 2;
    const double sigma = ecpssrExpFactor(s.xiR, s.theta) * 8 * kPi * kA0Squared * (Z1 / s.Zs) * (Z1 / s.Zs) *
                         s.C / (half * half * s.theta) / kBarn;
    out[1] = sigma * fck[2];
}

void lSubshellECPSSR(const AbsRecord& abs, const FCKRecord& fck, double E, int Z1, int Z, double M2,
                     LineRecord& out, LineRecord* ionisation) {
    double sigma[4] = {0, 0, 0, 0};
    double k[4] = {1, 1, 1, 1};
    for (int i = 1; i <= 3; ++i) {
        const Ecpssr s = ecpssrShell(1, i, abs[static_cast<std::size_t>(25 + i)], E, Z1, Z, M2);
        if (!s.valid) continue;
        const double quarter = s.theta * s.xiR / 4;
        sigma[i] = lShellCorrectionTable(Z1, i, s.xiR, s.theta) * 8 * kPi * kA0Squared * (Z1 / s.Zs) *
                   (Z1 / s.Zs) * s.C / (s.theta * quarter * quarter) / kBarn;
        if (Z1 == 1) k[i] = relativisticCorrection(i, Z, 1 / s.xiR);
    }
    // Coster-Kronig transfer moves vacancies to higher subshells before they radiate, L1 to L3
    // both directly and through L2. With f12 = 0.1, f13 = 0.5 and f23 = 0.2, L3 gains 0.5 + 0.1 *
    // 0.2 = 0.52 of the L1 ionisation. The optional record gets sigma before transfer, yields and
    // k.
    const double w1 = fck[3], w2 = fck[4], w3 = fck[5];
    const double f12 = fck[11], f13 = fck[12], f23 = fck[13];
    out[1] = k[1] * w1 * sigma[1];
    out[2] = k[2] * w2 * (sigma[2] + f12 * sigma[1]);
    out[3] = k[3] * w3 * (sigma[3] + f23 * sigma[2] + (f13 + f12 * f23) * sigma[1]);
    if (ionisation)
        for (int i = 1; i <= 3; ++i) (*ionisation)[static_cast<std::size_t>(i)] = sigma[i];
}

void xrayProductionCrossSections(const AbsRecord& abs, const FCKRecord& fck, int Z1, int Z, double M2,
                                 double E, LineRecord& out) {
    out.fill(0);
    if (Z <= 9 || Z >= 100) return;
    double sigmaK = 0;
    // The K shell of protons and helium ions alike comes from the ECPSSR theory. The empirical
    // proton fit (kShellProtonCrossSection) falls short of it by factors of 2 to 30 for Z = 13..35
    // at 1..3 MeV (Si at 1 MeV: 500 b against about 9000 b ionisation), so it is not used here.
    if (Z <= 53) {
        LineRecord k{};
        kShellECPSSR(abs, fck, E, Z1, Z, M2, k);
        sigmaK = k[1];
    }
    // Lines open up with Z: one K slot for 10 to 14, two for 15 to 29, three K slots plus the L
    // lines for 30 to 53, and L lines alone for 54 to 99. Slots not reached stay 0 from the fill.
    if (Z <= 14) {
        out[1] = sigmaK * fck[15] * kToEngine;
        return;
    }
    if (Z <= 29) {
        out[1] = sigmaK * fck[15] * kToEngine;
        out[2] = sigmaK * fck[16] * kToEngine;
        return;
    }
    if (Z <= 53)
        for (int s = 1; s <= 3; ++s)
            out[static_cast<std::size_t>(s)] = sigmaK * fck[static_cast<std::size_t>(14 + s)] * kToEngine;
    // lSubshellECPSSR writes slots 1 to 3, which in out already hold the K lines, so it needs a
    // record of its own.
    LineRecord V{};
    lSubshellECPSSR(abs, fck, E, Z1, Z, M2, V);
    for (int j = 0; j < 3; ++j) {
        out[static_cast<std::size_t>(9 + j)] = fck[static_cast<std::size_t>(23 + j)] * V[3] * kToEngine;
        out[static_cast<std::size_t>(13 + j)] = fck[static_cast<std::size_t>(27 + j)] * V[2] * kToEngine;
        out[static_cast<std::size_t>(17 + j)] = fck[static_cast<std::size_t>(31 + j)] * V[1] * kToEngine;
    }
}

}  // namespace vlk::zorix
