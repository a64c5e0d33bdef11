#include "spread/angular_spread_tables.h"

#include <algorithm>
#include <cmath>

#include "physics/kinematics.h"
#include "toolbox/constants.h"
#include "toolbox/numerics.h"

namespace vlk {
namespace {

constexpr int kMaxIsotopes = 6;

// The spectrum's scattering-angle terms, changed while angles are sampled and given back
// exactly as they were when the builder ends.
class AngleTerms {
public:
    AngleTerms(Vlkcom& v, int g) : terms_(v.derived_tables), g_(g) {
        coth_ = terms_.coth(g_);
        sith_ = terms_.sith(g_);
        sithsq_ = terms_.sithsq(g_);
    }
    ~AngleTerms() { restore(); }
    AngleTerms(const AngleTerms&) = delete;
    AngleTerms& operator=(const AngleTerms&) = delete;

    void set(float theta, bool with_square) {
        terms_.coth(g_) = std::cos(theta);
        terms_.sith(g_) = std::sin(theta);
        if (with_square) terms_.sithsq(g_) = terms_.sith(g_) * terms_.sith(g_);
    }
    void restore() {
        terms_.coth(g_) = coth_;
        terms_.sith(g_) = sith_;
        terms_.sithsq(g_) = sithsq_;
    }

private:
    DerivedTables& terms_;
    int g_;
    float coth_ = 0, sith_ = 0, sithsq_ = 0;
};

// Andersen's screening of element j by the beam ion of spectrum g: the potential V1
// (eV) and the ratio of the masses, set once per element.
struct Andersen {
    float v1 = 0.0f;
    float mass_ratio = 0.0f;
    Andersen(const Vlkcom& v, int g, int j) {
        const float z1 = static_cast<float>(v.geometry_setup.z1(g, 1));
        const float z2 = static_cast<float>(v.sample_element.z2(j));
        const float third2 = 2.0f / 3.0f;
        v1 = 48.73f * z1 * z2 * std::sqrt(std::pow(z1, third2) + std::pow(z2, third2));
        mass_ratio = v.geometry_setup.m1(g, 1) / v.sample_element.m(j);
    }
    // The factor at energy E (keV, laboratory) and angle theta (radians); at least 0.
    float factor(float E, float theta) const {
        const float ec = E / (1.0f + mass_ratio);
        const float r = v1 / (1000.0f * ec);
        const float q = r / (2.0f * std::sin(theta / 2.0f));
        const float den = 1.0f + r + q * q;
        const float f = (1.0f + r / 2.0f) * (1.0f + r / 2.0f) / (den * den);
        return std::isfinite(f) ? std::max(0.0f, f) : 0.0f;
    }
};

// The spread sigma of the scattering angle at energy E, interpolated between the depth
// points that bracket it; false when no pair does.
bool scattering_spread(const DepthTables& t, int g, int j, int npts, float E, float& sigma) {
    if (E < t.depth(g, j, 1, npts)) {
        sigma = t.d_ascatt(g, j, npts);
        return true;
    }
    if (E > t.depth(g, j, 1, 1)) {
        sigma = t.d_ascatt(g, j, 1);
        return true;
    }
    for (int p = npts; p >= 2; --p) {
        if (t.depth(g, j, 1, p) <= E && E <= t.depth(g, j, 1, p - 1)) {
            sigma = INTERP2PTS(t.depth(g, j, 1, p), t.d_ascatt(g, j, p), t.depth(g, j, 1, p - 1),
                               t.d_ascatt(g, j, p - 1), E);
            return true;
        }
    }
    return false;
}

// Rutherford angular factor times screening of isotope iso at the angle theta.
float screened(Vlkcom& v, int g, AngleTerms& terms, const Andersen& screen, int j, int iso, float E, float theta) {
    terms.set(theta, true);
    return SIG_TRIG(v, g, j, iso) * screen.factor(E, theta);
}

// The averaged factor over its nominal value; 1 where the nominal value is 0 (the element
// cannot reach the detector at the nominal angle) or the average is not a number.
float ratio(float mean, float nominal) {
    const float r = mean / nominal;
    return nominal != 0.0f && std::isfinite(r) ? r : 1.0f;
}

// Mean path factor of one leg at depth a over the spread of its direction, nominal angle
// theta from the normal, relative to the straight path: the mean of two Gaussian samples,
// one of in-plane tilts +-delta and one of out-of-plane tilts. The untilted direction
// belongs to both samples and counts once in each (2 w0), not twice in each.
float mean_path(const AngleSample& s, float a, float theta) {
    if (!s.valid) return 1.0f;
    float u = 2.0f * s.w[0] * PATHMS(a, theta, theta);
    float w = 2.0f * s.w[0];
    for (int i = 1; i <= AngleSample::kSteps; ++i) {
        const float d = s.delta[static_cast<std::size_t>(i)];
        const float wi = s.w[static_cast<std::size_t>(i)];
        const float plus = PATHMS(a, theta, theta + d);
        const float minus = PATHMS(a, theta, theta - d);
        const float across = PATHMS(a, theta, std::acos(std::cos(d) * std::cos(theta)));
        u += wi * (plus + minus) + 2.0f * wi * across;
        w += 4.0f * wi;
    }
    return u / w * std::cos(theta);
}

}  // namespace

AngleSample angle_sample(float sigma_deg) {
    AngleSample s;
    if (!(sigma_deg > 0.0f) || !std::isfinite(sigma_deg)) return s;
    s.valid = true;
    const float step = 3.0f * sigma_deg / AngleSample::kSteps;
    float sum = 0.0f;
    s.w[0] = 1.0f;
    for (int i = 1; i <= AngleSample::kSteps; ++i) {
        const float x = static_cast<float>(i) * step;
        s.w[static_cast<std::size_t>(i)] = std::exp(-(x * x) / (2.0f * sigma_deg * sigma_deg));
        sum += s.w[static_cast<std::size_t>(i)];
        // The sample angles are the Gaussian's own abscissae, degrees turned into radians.
        s.delta[static_cast<std::size_t>(i)] = x * kDegToRad;
    }
    const float norm = 1.0f + 2.0f * sum;
    for (float& w : s.w) w /= norm;
    return s;
}

float ANGLE0_180(float angle) {
    constexpr float kTwoPi = 2.0f * kPi;
    // A turn added to or taken from an angle far beyond a few turns is lost in its
    // precision, so such an angle (from an absurd spread) is reduced in one step; an angle
    // that is not a number at all counts as 0.
    if (!std::isfinite(angle)) angle = 0.0f;
    if (std::abs(angle) > 8.0f * kTwoPi) angle = std::fmod(angle, kTwoPi);
    while (angle < 0.0f) angle += kTwoPi;
    while (angle > kTwoPi) angle -= kTwoPi;
    if (angle > kPi) angle = kTwoPi - angle;
    return std::max(angle, 20.0f * kPi / 180.0f);
}

float SCREEN(const Vlkcom& v, int g, int j, float E, float theta) { return Andersen(v, g, j).factor(E, theta); }

float PATHMS(float a, float f, float c) {
    if (a == 0.0f) return 1.0f;
    const float e = kPi / 2.0f - 2.0f * kPi / 180.0f;
    float cp = c;
    if (c > e) {
        cp = f < 0.0f ? e : std::max(e, (kPi / 2.0f + f) / 2.0f);
    } else if (c < -e) {
        cp = f > 0.0f ? -e : std::min(-e, (f - kPi / 2.0f) / 2.0f);
    }
    if (std::fabs(f - cp) < kPi / 180.0f) return 1.0f / std::cos(f);
    const float g = std::tan(f);
    const float h = (std::tan(cp) - g) / (2.0f * a);
    const float o = g + 2.0f * h * a;
    const auto primitive = [](float t) { return t * std::sqrt(1.0f + t * t) + std::asinh(t); };
    return (primitive(o) - primitive(g)) / (4.0f * h * a);
}

void XSECTION_ANGULAR_SPREAD(Vlkcom& v, int g, int j) {
    const DepthTables& t = v.depth_tables;
    if (t.depth_mode(g, j) != DepthMode::kProgram) return;
    const int npts = t.depth_npts(g, j);
    if (npts < 1) return;
    const float theta0 = v.geo_params.exp_par(exp_slot::kScatteringAngle, g);
    const float step = v.geometry_setup.scross(g);
    const int isotopes = std::min(v.sample_element.nisot(j), kMaxIsotopes);
    const bool nonrut = v.xsec_table.nonrut_on(j, g);
    FArray<float, 4>& x_as = v.depth_tables.x_as;
    AngleTerms terms(v, g);
    const Andersen screen(v, g, j);
    float sigma = t.d_ascatt(g, j, 1);
    bool reported = false;
    for (int k = 1; k <= v.sizing.icross; ++k) {
        const float E = static_cast<float>(k) * step;
        if (!scattering_spread(t, g, j, npts, E, sigma) && !reported) {
            v.platform->console_write("bleurk");  // energies that do not fall: the last sigma goes on
            reported = true;
        }
        if (nonrut) continue;
        const AngleSample s = angle_sample(sigma);
        for (int iso = 1; iso <= isotopes; ++iso) {
            if (!s.valid) {
                x_as(j, iso, k, g) = 1.0f;
                continue;
            }
            float sum = s.w[0] * screened(v, g, terms, screen, j, iso, E, theta0);
            float weight = s.w[0];
            for (int i = 1; i <= AngleSample::kSteps; ++i) {
                const float wi = s.w[static_cast<std::size_t>(i)];
                const float d = s.delta[static_cast<std::size_t>(i)];
                const float plus = screened(v, g, terms, screen, j, iso, E, ANGLE0_180(theta0 + d));
                const float minus = screened(v, g, terms, screen, j, iso, E, ANGLE0_180(theta0 - d));
                sum += wi * (plus + minus);
                weight += 2.0f * wi;
            }
            terms.restore();
            const float nominal = SIG_TRIG(v, g, j, iso) * screen.factor(E, theta0);
            x_as(j, iso, k, g) = ratio(sum / weight, nominal);
        }
    }
    if (nonrut) return;
    // Set once: the depth programs run again during a fit, while the annealing's threads
    // read the flags.
    for (int iso = 1; iso <= isotopes; ++iso)
        if (!v.spread_setup.f_d_ascatt(j, iso, g)) v.spread_setup.f_d_ascatt(j, iso, g) = true;
}

void KINEM_ANGULAR_SPREAD(Vlkcom& v, int g, int j) {
    const DepthTables& t = v.depth_tables;
    if (t.depth_mode(g, j) != DepthMode::kProgram) return;
    const int npts = t.depth_npts(g, j);
    if (npts < 2) return;
    const float theta0 = v.geo_params.exp_par(exp_slot::kScatteringAngle, g);
    FArray<float, 4>& k_as = v.depth_tables.k_as;
    AngleTerms terms(v, g);
    const float nominal = KINEM_F(v, g, j);
    for (int p = 1; p <= npts - 1; ++p) {
        k_as(j, p, g, 1) = t.depth(g, j, 1, p);
        const AngleSample s = angle_sample(t.d_ascatt(g, j, p));
        if (!s.valid) {
            k_as(j, p, g, 2) = 1.0f;
            continue;
        }
        float sum = s.w[0] * nominal;
        float weight = s.w[0];
        for (int i = 1; i <= AngleSample::kSteps; ++i) {
            const float wi = s.w[static_cast<std::size_t>(i)];
            const float d = s.delta[static_cast<std::size_t>(i)];
            terms.set(ANGLE0_180(theta0 + d), false);
            const float plus = KINEM_F(v, g, j);
            terms.set(ANGLE0_180(theta0 - d), false);
            const float minus = KINEM_F(v, g, j);
            sum += wi * (plus + minus);
            weight += 2.0f * wi;
        }
        terms.restore();
        k_as(j, p, g, 2) = ratio(sum / weight, nominal);
    }
    // The last row repeats the one before, down to energy 0, so that every energy below
    // row npts - 1 takes its factor.
    k_as(j, npts, g, 1) = 0.0f;
    k_as(j, npts, g, 2) = k_as(j, npts - 1, g, 2);
}

void STOPPING_ANGULAR_SPREAD(Vlkcom& v, int g, int j) {
    const DepthTables& t = v.depth_tables;
    if (t.depth_mode(g, j) != DepthMode::kProgram) return;
    const int npts = t.depth_npts(g, j);
    if (v.spread_setup.n_s_as(g) != npts) v.spread_setup.n_s_as(g) = npts;
    if (npts < 2) return;
    const float in = v.geo_params.exp_par(exp_slot::kIncidenceAngle, g);
    const float out = v.geo_params.exp_par(exp_slot::kExitAngle, g);
    FArray<float, 4>& s_as = v.depth_tables.s_as;
    s_as(j, 1, g, 1) = t.depth(g, j, 1, 1);
    s_as(j, 1, g, 2) = 1.0f;
    s_as(j, 1, g, 3) = 1.0f;

    // The incoming leg: the program's spread is the mean over the whole path down to depth
    // a; the table holds the factor of the stretch since the last point whose mean grew.
    float last_mean = 1.0f, last_depth = 0.0f, scale = 1.0f;
    for (int p = 2; p <= npts - 1; ++p) {
        s_as(j, p, g, 1) = t.depth(g, j, 1, p);
        const float a = t.depth_nm(g, j, p);
        const float mean = mean_path(angle_sample(t.fi1(g, p)), a, in);
        float value = mean * scale;
        if (mean - last_mean > 0.0005f * last_mean && a != last_depth) {
            value = (a * mean - last_mean * last_depth) / (a - last_depth);
            scale = value / mean;
            last_mean = mean;
            last_depth = a;
        }
        s_as(j, p, g, 2) = value;
    }
    for (int p = 2; p <= npts - 1; ++p) s_as(j, p, g, 3) = mean_path(angle_sample(t.fi2(g, p)), t.depth_nm(g, j, p), out);
    s_as(j, npts, g, 1) = 0.0f;
    s_as(j, npts, g, 2) = s_as(j, npts - 1, g, 2);
    s_as(j, npts, g, 3) = s_as(j, npts - 1, g, 3);
}

}  // namespace vlk
