#include "fit/printed_state.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "datamodel/calibration_scale.h"
#include "fit/experiment_limits.h"
#include "physics/foils.h"
#include "simulation/objective.h"
#include "toolbox/constants.h"
#include "toolbox/format.h"

namespace vlk {

namespace {

// How the results file prints a slot: F.1 (the beam energy, keV), F.2 (the angles, degrees)
// or E.5 (five figures).
enum class Digits { kNone, kTenths, kHundredths, kFiveFigures };

Digits digits_of(const Vlkcom& v, int k, int g) {
    const GeometrySetup& gs = v.geometry_setup;
    const BatchEntry& b = v.batch_entry;
    const int is = v.isample;
    switch (k) {
        case exp_slot::kGain:
        case exp_slot::kOffset:
        case exp_slot::kQuadratic:
            // A PIXE spectrum prints the name of its calibration file instead.
            if (gs.is_pixe(g) || b.link3(is, g) != 0) return Digits::kNone;
            return Digits::kFiveFigures;
        case exp_slot::kCharge: return b.link2(is, g) != 0 ? Digits::kNone : Digits::kFiveFigures;
        case exp_slot::kBeamEnergy:
            if (gs.is_nrp(g) || gs.is_sims(g) || gs.is_ndp(g)) return Digits::kNone;
            return gs.is_rbs(g) || gs.is_erda(g) || gs.is_nra(g) || gs.is_pixe(g) ? Digits::kTenths : Digits::kNone;
        case exp_slot::kScatteringAngle:
        case exp_slot::kIncidenceAngle:
            return gs.is_sims(g) ? Digits::kNone : Digits::kHundredths;
        case exp_slot::kExitAngle:
            // Line 7 of an IBM or Cornell geometry holds the other two angles only.
            return gs.is_sims(g) || gs.geometry(g) != 3 ? Digits::kNone : Digits::kHundredths;
        case exp_slot::kFwhm:
        case exp_slot::kFwhmSlope: return Digits::kFiveFigures;
        default: return Digits::kNone;
    }
}

// The slot as the results file prints it, before its digits are cut: in keV in front of a
// beam foil, in degrees, on the channels as read, per solid angle and live time.
float shown_value(const Vlkcom& v, int k, int g) {
    const GeoParams& gp = v.geo_params;
    switch (k) {
        case exp_slot::kGain:
        case exp_slot::kOffset:
        case exp_slot::kQuadratic: {
            float offset = 0, gain = 0, quad = 0, cubic = 0;
            CHANGE_X_SCALE(v, g, false, gp.exp_par(exp_slot::kOffset, g), gp.exp_par(exp_slot::kGain, g),
                           gp.exp_par(exp_slot::kQuadratic, g), 0.0f, offset, gain, quad, cubic);
            return k == exp_slot::kGain ? gain : k == exp_slot::kOffset ? offset : quad;
        }
        case exp_slot::kCharge: {
            const float omega = v.detector_setup.omega(g);
            if (v.geometry_setup.is_pixe(g)) return gp.exp_par(k, g) / omega;
            return gp.exp_par(k, g) / (v.pileup_setup.live_real(g) * omega);
        }
        case exp_slot::kBeamEnergy: return incident_beam_energy(v, g);
        case exp_slot::kScatteringAngle:
        case exp_slot::kIncidenceAngle:
        case exp_slot::kExitAngle: return kRadToDeg * gp.exp_par(k, g);
        default: return gp.exp_par(k, g);
    }
}

// The number a field of the results file shows, read back.
double read_back(const std::string& text) {
    const char* s = text.c_str();
    char* end = nullptr;
    const double x = std::strtod(s, &end);
    return end == s ? NAN : x;
}

double printed(double x, Digits d) {
    switch (d) {
        case Digits::kTenths: return read_back(fmt::F(x, 40, 1));
        case Digits::kHundredths: return read_back(fmt::F(x, 40, 2));
        default: return read_back(fmt::E(x, 40, 5));
    }
}

// The last printed digit of the printed value x.
double digit(double x, Digits d) {
    switch (d) {
        case Digits::kTenths: return 0.1;
        case Digits::kHundredths: return 0.01;
        default: {
            if (x == 0.0) return 0.0;
            // 0.ddddd times 10^e: the fifth figure is 10^(e - 5).
            const std::string text = fmt::E(x, 40, 5);
            const std::size_t at = text.find('E');
            const int e = at == std::string::npos ? 0 : std::atoi(text.c_str() + at + 1);
            return std::pow(10.0, e - 5);
        }
    }
}

// The state's value of slot k that the printed value `shown` reads back as: the geometry
// file's and batch file's readers take it in single precision, and the set-up turns it into
// the state's units (compressed channels, radians, the charge times the solid angle and the
// live-time ratio, the energy behind a beam foil).
float state_value(const Vlkcom& v, int k, int g, double shown) {
    const float x = static_cast<float>(shown);
    switch (k) {
        case exp_slot::kGain:
        case exp_slot::kOffset:
        case exp_slot::kQuadratic: {
            float offset = 0, gain = 0, quad = 0, cubic = 0;
            CHANGE_X_SCALE(v, g, true, k == exp_slot::kOffset ? x : 0.0f, k == exp_slot::kGain ? x : 0.0f,
                           k == exp_slot::kQuadratic ? x : 0.0f, 0.0f, offset, gain, quad, cubic);
            return k == exp_slot::kGain ? gain : k == exp_slot::kOffset ? offset : quad;
        }
        case exp_slot::kCharge: {
            const float charge = x * v.detector_setup.omega(g);
            return v.geometry_setup.is_pixe(g) ? charge : charge * v.pileup_setup.live_real(g);
        }
        case exp_slot::kBeamEnergy:
            return v.detector_setup.beamfoil_on(g) ? beam_energy_behind_foil(v, g, x) : x;
        case exp_slot::kScatteringAngle:
        case exp_slot::kIncidenceAngle:
        case exp_slot::kExitAngle: return x * (v.run_constants.pi / 180.0f);
        default: return x;
    }
}

struct Slot {
    int k = 0, g = 0;
};

std::vector<Slot> printed_slots(const Vlkcom& v) {
    std::vector<Slot> out;
    for (int g = 1; g <= v.sizing.ngeom(v.isample); ++g) {
        for (int k = 1; k <= v.run_constants.npargeo; ++k) {
            if (v.geo_params.fit_par(k, g) && digits_of(v, k, g) != Digits::kNone) out.push_back({k, g});
        }
    }
    return out;
}

// Slot k of spectrum g at `value`, with what follows it (the limits, the exit angle of an
// IBM or Cornell geometry, the tables derived from the angles and the resolution, linked
// spectra); false when the limits keep it from that value.
bool put(Vlkcom& v, int k, int g, float value) {
    float& p = v.geo_params.exp_par(k, g);
    const float before = p;
    p = value;
    LIMIT3(v, before, k, g);
    return p == value;
}

// Slot k of spectrum g, with every slot of that spectrum, back at `saved`.
void put_back(Vlkcom& v, int k, int g, const std::array<float, exp_slot::kCount + 1>& saved) {
    const float current = v.geo_params.exp_par(k, g);
    for (int s = 1; s <= exp_slot::kCount; ++s) v.geo_params.exp_par(s, g) = saved[static_cast<std::size_t>(s)];
    // The tables that follow the resolution are moved from the value in place.
    LIMIT3(v, current, k, g);
}

float figure(Vlkcom& v, const FigureOfMerit& fom) {
    for (int g = 1; g <= v.sizing.ngeom(v.isample); ++g) v.fit_flags.recalc(g) = true;
    return fom ? fom(v) : sample_figure_of_merit(v);
}

// Up to this many printed digits on from the rounded value while the figure falls.
constexpr int kMostDigitsOn = 4;

}  // namespace

bool printed_value(const Vlkcom& v, int k, int g, int steps, float& value) {
    const Digits d = digits_of(v, k, g);
    if (d == Digits::kNone) return false;
    double shown = printed(shown_value(v, k, g), d);
    if (!std::isfinite(shown)) return false;
    for (int n = 0; n < std::abs(steps); ++n) {
        const double unit = digit(shown, d);
        if (unit == 0.0) return false;
        const double way = steps > 0 ? 1.0 : -1.0;
        double next = printed(shown + way * unit, d);
        // Five figures toward 0 from 0.10000E+n: the next one down is 0.99999E+(n-1).
        if (d == Digits::kFiveFigures && digit(next, d) < unit) next = printed(shown + way * unit / 10, d);
        shown = next;
        if (!std::isfinite(shown)) return false;
    }
    value = state_value(v, k, g, shown);
    return std::isfinite(value);
}

bool on_printed_state(const Vlkcom& v) {
    for (const Slot& s : printed_slots(v)) {
        float x = 0;
        if (printed_value(v, s.k, s.g, 0, x) && x != v.geo_params.exp_par(s.k, s.g)) return false;
    }
    return true;
}

float take_printed_state(Vlkcom& v, const FigureOfMerit& fom) {
    const std::vector<Slot> slots = printed_slots(v);
    if (slots.empty()) {
        const float x = figure(v, fom);
        v.best_state.chig0x = v.spectrum_set.chig;
        return x;
    }
    // A general geometry's angles are held to a set-up together: one put may move another,
    // which the next pass takes to its printed value again.
    for (int pass = 1; pass <= 3; ++pass) {
        bool moved = false;
        for (const Slot& s : slots) {
            float target = 0;
            if (!printed_value(v, s.k, s.g, 0, target) || target == v.geo_params.exp_par(s.k, s.g)) continue;
            // Where the limits keep the slot off its rounded value, the printed value next to
            // it on their side.
            if (put(v, s.k, s.g, target)) {
                moved = true;
                continue;
            }
            const float kept = v.geo_params.exp_par(s.k, s.g);
            float inside = 0;
            if (printed_value(v, s.k, s.g, 0, inside) && inside == kept) continue;
            const int toward = kept > target ? 1 : -1;
            for (int n = 1; n <= 2; ++n) {
                float next = 0;
                if (!printed_value(v, s.k, s.g, toward, next) || put(v, s.k, s.g, next)) break;
            }
            moved = true;
        }
        if (!moved) break;
    }
    float best = figure(v, fom);
    bool current = true;  // the spectra in v are those of the state in v
    for (const Slot& s : slots) {
        bool up_helped = false;
        for (const int way : {1, -1}) {
            if (way == -1 && up_helped) break;
            for (int n = 1; n <= kMostDigitsOn; ++n) {
                std::array<float, exp_slot::kCount + 1> saved{};
                for (int q = 1; q <= exp_slot::kCount; ++q) saved[static_cast<std::size_t>(q)] = v.geo_params.exp_par(q, s.g);
                float next = 0;
                if (!printed_value(v, s.k, s.g, way, next)) break;
                if (!put(v, s.k, s.g, next)) {
                    put_back(v, s.k, s.g, saved);
                    break;
                }
                const float x = figure(v, fom);
                if (x < best) {
                    best = x;
                    current = true;
                    if (way == 1) up_helped = true;
                    continue;
                }
                put_back(v, s.k, s.g, saved);
                current = false;
                break;
            }
        }
    }
    if (!current) best = figure(v, fom);
    // The figures the results file gives per spectrum are those of this state.
    v.best_state.chig0x = v.spectrum_set.chig;
    return best;
}

void write_printed_state(Vlkcom& v, const FigureOfMerit& fom, const std::function<void()>& write) {
    const std::vector<Slot> slots = printed_slots(v);
    const FArray<float, 2> searched = v.geo_params.exp_par;
    const FArray<float, 1> figures = v.best_state.chig0x;
    take_printed_state(v, fom);
    write();
    bool moved = false;
    for (const Slot& s : slots) {
        const float value = searched(s.k, s.g);
        if (v.geo_params.exp_par(s.k, s.g) == value) continue;
        put(v, s.k, s.g, value);
        moved = true;
    }
    v.best_state.chig0x = figures;
    // The spectra of the search's own state again (an evaluation simulates the spectra it
    // marks, and takes the others' figures as they stand).
    if (moved) figure(v, fom);
}

}  // namespace vlk
