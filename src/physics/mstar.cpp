/*
 * Computes an ion's stopping as the helium stopping of the same target times a fitted ratio.
 * MSTAR1 settles the mode letter, takes the helium value from MSSEAL and, for ions above helium,
 * the ratio from MSKORV. MSSEAL keeps one target's spline in v.installation.mstar and turns to
 * MSRDB1 when the target changes or the last fetch failed; MSRDB1 parses the file into that same
 * struct and then serves copies. In the file, numbers before the first header form the energy grid
 * shared by the targets, and those after a header are that target's stopping values.
 */
#include "physics/mstar.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string_view>

#include "toolbox/format.h"
#include "elements/installation.h"
#include "platform/ascii.h"

namespace vlk {

namespace {

constexpr int kMaxTargets = 100;
constexpr int kMaxPoints = 500;
// Must not fall below kMaxPoints, or MSSEAL would get kCapacity for a full grid.
constexpr int kSplineCapacity = 500;
constexpr std::size_t kLineLength = 120;

// These codes and those of the next group leave through the same ierr, so the values of both must
// stay distinct.
constexpr int kOk = 0, kOpenError = 11, kTooManyTargets = 13, kTooManyPoints = 14, kCorrupted = 15,
              kInternal = 17, kUnknownTarget = 18, kCapacity = 19, kOutsideRange = 30;
constexpr int kIllegalMode = 1, kUnsupportedIon = 2, kModeNotSupported = 4, kInternalStar = 5;

bool is_gas_target(int id) {
    static constexpr std::array<int, 17> gases{1, 2, 7, 8, 10, 18, 36, 54, 101, 104, 134, 155, 197, 238, 263, 264, 277};
    return std::find(gases.begin(), gases.end(), id) != gases.end();
}

// ---- the database file -----------------------------------------------------------------------

enum class LineKind { skip, header, number, bad };

// Edits the line as well as sorting it, and add_header and add_number parse the edited text. Two
// apostrophes make a header; none, with exactly one point, a number. So "0.5" is a number, while
// "5" and "0.5 0.6" are bad.
LineKind classify(std::string& line) {
    if (line.size() > kLineLength) line.resize(kLineLength);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::replace(line.begin(), line.end(), '\t', ' ');
    const std::size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos || line[first] == '#') return LineKind::skip;
    const auto apostrophes = std::count(line.begin(), line.end(), '\'');
    if (apostrophes == 2) return LineKind::header;
    if (apostrophes == 0 && std::count(line.begin(), line.end(), '.') == 1) return LineKind::number;
    return LineKind::bad;
}

// A block is complete when it has as many values as the energy grid.
bool block_complete(const MstarDatabase& db) {
    return db.stopping.empty() || db.stopping.back().size() == db.energy.size();
}

// Opens an empty block that add_number then fills. The previous block must be full first, since
// values carry no energy of their own and are matched to the grid by position alone.
int add_header(const std::string& line, MstarDatabase& db) {
    if (db.energy.empty() || !block_complete(db)) return kCorrupted;
    if (static_cast<int>(db.id.size()) == kMaxTargets) return kTooManyTargets;
    auto in = FreeFormReader::from_text("msdbs1.d", line);
    in->read_quietly();  // a header that does not read is a corrupted database, said by its code
    int id = 0;
    std::string name;
    if (!in->try_read(id, name) || id <= 0) return kCorrupted;
    db.id.push_back(id);
    db.name.push_back(fmt::pad(name, 80));
    db.stopping.emplace_back();
    return kOk;
}

int add_number(const std::string& line, MstarDatabase& db) {
    auto in = FreeFormReader::from_text("msdbs1.d", line);
    in->read_quietly();  // a word that is no number is a corrupted database, said by its code
    double x = 0;
    // Written as !(x > 0.0) so that a NaN is refused along with zero and negative values.
    if (!in->try_read(x) || !(x > 0.0)) return kCorrupted;
    std::vector<double>& block = db.stopping.empty() ? db.energy : db.stopping.back();
    if (static_cast<int>(block.size()) == kMaxPoints) return kTooManyPoints;
    block.push_back(x);
    return kOk;
}

// Run after the last line, because add_header checks a block only when the next header arrives.
// The strictly rising grid keeps the interval widths that MSSPL1 and MSSPL2 divide by above zero.
int check_complete(const MstarDatabase& db) {
    if (db.id.empty() || db.energy.size() < 4 || !block_complete(db)) return kCorrupted;
    for (std::size_t i = 1; i < db.energy.size(); ++i)
        if (!(db.energy[i] > db.energy[i - 1])) return kCorrupted;
    return kOk;
}

// ---- the natural cubic spline (MSSPL1 builds, MSSPL2 evaluates) -------------------------------

void MSSPL1(const std::vector<double>& x, const std::vector<double>& y, std::vector<double>& y2) {
    // Solves the tridiagonal system for the second derivatives. In the forward sweep y2 holds the
    // elimination factors and u the reduced right-hand sides; the backward sweep turns y2 into the
    // result. Zero at both ends is the natural condition.
    const std::size_t n = x.size();
    std::vector<double> u(n, 0.0);
    y2.assign(n, 0.0);
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const double sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
        const double p = sig * y2[i - 1] + 2.0;
        y2[i] = (sig - 1.0) / p;
        const double d = (y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1]);
        u[i] = (6.0 * d / (x[i + 1] - x[i - 1]) - sig * u[i - 1]) / p;
    }
    y2[n - 1] = 0.0;
    // The test comes before the decrement, so k runs from n - 2 down to 0 without the unsigned
    // index wrapping inside the body.
    for (std::size_t k = n - 1; k-- > 0;) y2[k] = y2[k] * y2[k + 1] + u[k];
}

// Bisects to the interval around e, then adds the cubic term to the straight line. For knots 1, 2,
// 4 and e = 3, lo ends at the knot 2, h is 2 and a = b = 0.5: the mean of the two y values, less a
// quarter of each y2. Outside the grid it would extrapolate, so MSSEAL checks the range first.
double MSSPL2(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& y2, double e) {
    std::size_t lo = 0, hi = x.size() - 1;
    while (hi - lo > 1) {
        const std::size_t mid = (hi + lo) / 2;
        if (x[mid] > e) {
            hi = mid;
        } else {
            lo = mid;
        }
    }
    const double h = x[hi] - x[lo];
    const double a = (x[hi] - e) / h;
    const double b = (e - x[lo]) / h;
    return a * y[lo] + b * y[hi] + ((a * a * a - a) * y2[lo] + (b * b * b - b) * y2[hi]) * (h * h) / 6.0;
}

// ---- the ratio function ----------------------------------------------------------------------

double condensed_ratio(double X, double x) {
    const double sx = std::sqrt(X);
    const double u = ((369.6135044 - 134.506826 * sx + 32.02328376 * X) * X + 764.0597161 - 666.456225 * sx) * X +
                     152.3281067 - 509.175005 * sx - 4.8024784 * std::pow(X, 3.5) - 0.015353889 * std::pow(X, 4.5) +
                     0.411498619 * std::pow(X, 4.0);
    const double t = (((0.0077231543 * X + 0.601973528) * sx - 1.73972608 - 0.10683182 * X) * X + 2.594689067 * sx -
                      1.60299361) /
                     (((-0.24591206 - 0.00042121782 * X) * sx + 0.027726119 * X + 0.871321669) * X + 1.0 - 1.44605189 * sx);
    const double w = 1.0 / ((0.0016853943 * sx - 0.0023161329 * std::log(X)) * X * X + 0.15607719);
    const double k = 17.18567 - 0.65734 * X;
    // At x = t the power y^k equals ln 2, so the exponential is one half and the bracket lies
    // midway between u and 1.01; w sets the width of the step. The floor at 0 keeps pow from a
    // negative base, which would give NaN for a fractional k.
    const double y = std::max(0.0, (x - t) / w + std::pow(std::log(2.0), 1.0 / k));
    return (0.9958533581 - 0.0010098198 * std::exp(-x)) * (u + (1.0 - std::exp(-std::pow(y, k))) * (1.01 - u));
}

// Equals a + b at x = -shift and tends to a far from it. For targets 11 to 18 this is a dip to
// about 0.889 at x = -1.59.
double lorentz_group(double x, double a, double b, double shift, double width) {
    const double g = (x + shift) / width;
    return a + b / (1.0 + g * g);
}

// The target-group factor of mode "d"; false for a target outside the groups.
bool group_factor(int b, double x, double& factor) {
    // Targets below 5 or above 92, and 10, 19, 36 and 62 between the groups, get no factor and
    // return false.
    if (b >= 5 && b <= 9) {
        factor = lorentz_group(x, 1.0012171149, -0.04021975, 2.0388341, 0.48193661);
    } else if (b >= 11 && b <= 18) {
        factor = lorentz_group(x, 1.003491232, -0.11423452, 1.5906109, 0.41741941);
    } else if (b >= 20 && b <= 35) {
        factor = 1.0;
    } else if (b >= 37 && b <= 61) {
        factor = lorentz_group(x, 0.9969071391, 0.11488954, 1.4359953, 0.37177939);
    } else if (b >= 63 && b <= 92) {
        // A Gaussian dip centred near x = -0.656, slightly skewed by the error function. At the
        // centre d is 0 and the factor is about 0.931.
        const double xs = x + 0.65644678;
        const double d = -0.0010104478 * xs / 0.047771503341001983;
        const double var = 0.03378006446613412;
        factor = 1.0 - (0.012710058094593439 / std::sqrt(var)) * std::exp(-xs * xs / (2.0 * var)) * (1.0 + MSERF1(d));
    } else {
        return false;
    }
    return true;
}

// Parameters of the step in MSKORV: v is the low-energy level, d the x at which the ratio is
// midway between v and 1.01, w the width.
struct GasParameters {
    int z1;
    double v, d, w;
};
// Ions 12 to 15 have no row, so mode "h" reports them as unsupported and a caller who asked for
// "b" falls back to "g".
constexpr std::array<GasParameters, 12> kGasIonTable{{
    {3, 0.59251, -0.71211, 1.91956},  {4, 0.3503, -0.28291, 2.92675},  {5, 0.32192, -0.13151, 2.97854},
    {6, 0.27061, -0.01952, 2.80761},  {7, 0.21054, 0.01528, 3.99705},  {8, 0.16969, 0.1075, 3.75755},
    {9, 0.12192, 0.08955, 3.59459},   {10, 0.09358, 0.08692, 3.39734}, {11, 0.06353, 0.21303, 4.29082},
    {16, 0.05698, 0.34491, 3.01333},  {17, 0.05163, 0.37948, 2.81286}, {18, 0.048, 0.38887, 2.84076},
}};

// Mode "g" uses smooth functions of the ion number, with a separate set for targets 1 and 2; mode
// "h" needs a table row and a heavier target. X must exceed 1, as log(1) = 0 would be a divisor.
bool gas_parameters(char mode, int z1, int b, double X, GasParameters& p) {
    const double sx = std::sqrt(X);
    if (mode == 'g' && b <= 2) {
        p.v = ((16.771605 - 2.1732999 * sx + 0.11514042 * X) * X + 149.94474 - 67.608335 * sx) * X + 82.333704 - 173.53839 * sx;
        p.d = 0.74789173 - 1.6701292 / std::log(X);
        p.w = 3.2370042 - 0.049755185 * X;
        return true;
    }
    if (mode == 'g') {
        p.v = (0.3682134 * X - 5.0998443) * X + 38.150347 - 151.25405 / X + 301.77474 / (X * X) - 0.013542411 * X * X * X -
              225.08009 / (X * X * X) + 0.00019888596 * X * X * X * X;
        p.d = 0.032653672 * X - 0.1983923 - 12.281832 * std::exp(-X);
        p.w = std::exp((2.3894315 - 0.5460869 * std::log(X)) * std::log(X) - 1.3058678);
        return true;
    }
    if (b <= 2) return false;
    for (const GasParameters& row : kGasIonTable) {
        if (row.z1 == z1) {
            p = row;
            return true;
        }
    }
    return false;
}

}  // namespace

double MSERF1(double d) {
    const double sign = d < 0.0 ? -1.0 : 1.0;
    const double ad = std::fabs(d);
    // The true function differs from 1 by only about 1.5e-12 here, well below the error of the
    // fit.
    if (ad > 5.0) return sign;
    const double q = 1.0 / (1.0 + 0.3275911 * ad);
    const double poly = q * (0.254829592 + q * (-0.284496736 + q * (1.421413741 + q * (-1.453152027 + q * 1.061405429))));
    return sign * (1.0 - poly * std::exp(-d * d));
}

int parse_mstar_database(FreeFormReader& in, MstarDatabase& db) {
    db = MstarDatabase{};
    std::string line;
    while (in.read_line(line)) {
        int err = kOk;
        switch (classify(line)) {
            case LineKind::skip: break;
            case LineKind::header: err = add_header(line, db); break;
            case LineKind::number: err = add_number(line, db); break;
            case LineKind::bad: err = kCorrupted; break;
        }
        if (err != kOk) return err;
    }
    return check_complete(db);
}

// On failure only ierr is set; name, n and the spans keep their contents. The name is assigned
// after any reset of db, which matters because MSSEAL passes db.spline_name, a member of that
// struct.
void MSRDB1(Vlkcom& v, int id, int capacity, std::string& name, std::span<double> energy,
            std::span<double> stopping, int& n, int& ierr) {
    MstarDatabase& db = v.installation.mstar;
    if (!db.loaded) {
        auto in = FreeFormReader::open(install_file(v, "msdbs1.d"));
        if (!in) {
            ierr = kOpenError;
            return;
        }
        ierr = parse_mstar_database(*in, db);
        if (ierr != kOk) {
            db = MstarDatabase{};
            return;
        }
        db.loaded = true;
    }
    const int targets = static_cast<int>(db.id.size());
    const int points = static_cast<int>(db.energy.size());
    if (targets < 1 || targets > kMaxTargets || points < 1 || points > kMaxPoints) {
        ierr = kInternal;
        return;
    }
    // If an id occurs twice in the file, its first block is used.
    const auto it = std::find(db.id.begin(), db.id.end(), id);
    if (it == db.id.end()) {
        ierr = kUnknownTarget;
        return;
    }
    if (points > capacity || points > static_cast<int>(energy.size()) || points > static_cast<int>(stopping.size())) {
        ierr = kCapacity;
        return;
    }
    const auto t = static_cast<std::size_t>(it - db.id.begin());
    std::copy(db.energy.begin(), db.energy.end(), energy.begin());
    std::copy(db.stopping[t].begin(), db.stopping[t].end(), stopping.begin());
    name = db.name[t];
    n = points;
    ierr = kOk;
}

void MSSEAL(Vlkcom& v, int id, double e, double& s, std::string& name, int& ierr) {
    MstarDatabase& db = v.installation.mstar;
    ierr = kOk;
    if (db.reload || id != db.spline_id) {
        std::array<double, kSplineCapacity> x{}, y{};
        int n = 0;
        MSRDB1(v, id, kSplineCapacity, db.spline_name, x, y, n, ierr);
        if (ierr != kOk) {
            // A failed parse has replaced the whole struct, spline vectors included. The flag
            // makes the next call fetch a table before it touches them.
            db.reload = true;
            return;
        }
        db.x.assign(x.begin(), x.begin() + n);
        db.y.assign(y.begin(), y.begin() + n);
        MSSPL1(db.x, db.y, db.y2);
        db.spline_id = id;
        db.reload = false;
    }
    // The spline stays valid after this error, so a later call with an energy inside the grid
    // needs no reload.
    if (e < db.x.front() || e > db.x.back()) {
        ierr = kOutsideRange;
        return;
    }
    s = MSSPL2(db.x, db.y, db.y2, e);
    name = db.spline_name;
}

void MSKORV(char mode, int z1, int id, double e, double& ratio, int& ierr) {
    ierr = kOk;
    ratio = 0.0;
    const double X = static_cast<double>(z1);
    // Needs e > 0. MSTAR1 ensures it, since 4e has already passed the range check against a grid
    // of positive energies.
    const double x = std::log10(e);
    const int b = static_cast<int>(static_cast<double>(id) + 0.5);
    if (mode == 'c' || mode == 'd') {
        ratio = condensed_ratio(X, x);
        if (mode == 'd') {
            double factor = 1.0;
            if (group_factor(b, x, factor)) {
                ratio *= factor;
            } else {
                // The ratio still holds the plain "c" value here, but MSTAR1 uses it only after
                // asking again in mode "c".
                ierr = kModeNotSupported;
            }
        }
        return;
    }
    GasParameters p{};
    if ((mode != 'g' && mode != 'h') || !gas_parameters(mode, z1, b, X, p)) {
        ierr = kModeNotSupported;
        return;
    }
    const double k = 9.1963 - 0.29643 * X;
    const double y = std::max(0.0, (x - p.d) / p.w + std::pow(std::log(2.0), 1.0 / k));
    ratio = p.v + (1.0 - std::exp(-std::pow(y, k))) * (1.01 - p.v);
}

void MSTAR1(Vlkcom& v, int id, char& mode, int z1, double e, std::string& name, double& s, int& ierr) {
    if (std::string_view("ABCDGH").find(mode) != std::string_view::npos) mode = ascii_lower(mode);
    const char asked = mode;
    if (mode == 'a') mode = is_gas_target(id) ? 'g' : 'c';
    if (mode == 'b') mode = is_gas_target(id) ? 'h' : 'd';
    const bool known = mode == 'c' || mode == 'g' || mode == 'd' || mode == 'h';
    // A helium ion passes even with an unknown letter, because it needs no ratio. Otherwise the
    // ion range is judged first: z1 = 20 gives kUnsupportedIon, z1 = 6 gives kIllegalMode.
    if (!(known || z1 == 2)) {
        ierr = (z1 < 2 || z1 > 18) ? kUnsupportedIon : kIllegalMode;
        return;
    }
    if (known && (z1 < 2 || z1 > 18)) {
        ierr = kUnsupportedIon;
        return;
    }
    double helium = 0.0;
    // Helium has mass 4, so the same velocity means four times the energy per nucleon: e = 1 MeV/u
    // looks up 4 MeV.
    MSSEAL(v, id, 4.0 * e, helium, name, ierr);
    if (ierr != kOk) return;
    if (z1 == 2) {
        s = helium;
        return;
    }
    double ratio = 0.0;
    MSKORV(mode, z1, id, e, ratio, ierr);
    // Only a caller who left the phase open with "b" gets the simpler mode; an explicit "d" or "h"
    // keeps its error. Ion 12 in target 10 goes from "h" to "g", and "g" is written back.
    if (ierr == kModeNotSupported && asked == 'b') {
        mode = mode == 'd' ? 'c' : (mode == 'h' ? 'g' : mode);
        MSKORV(mode, z1, id, e, ratio, ierr);
        if (ierr != kOk) ierr = kInternalStar;
    }
    if (ierr != kOk) return;
    // The charge scaling is (z1 / 2)^2, so z1 = 6 multiplies the helium stopping by 9 before the
    // ratio acts.
    s = 0.25 * ratio * static_cast<double>(z1 * z1) * helium;
}

}  // namespace vlk
