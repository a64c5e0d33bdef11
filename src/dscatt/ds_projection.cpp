#include "dscatt/ds_projection.h"

#include <algorithm>
#include <cmath>

#include "dscatt/ds_events.h"
#include "physics/fitted_xsec.h"
#include "toolbox/constants.h"
#include "toolbox/numerics.h"

namespace vlk {

namespace {

constexpr float kWindowLow = 0.969838f;
constexpr float kWindowHigh = 1.0311f;

// Bracket of x in the ascending table t(1..n): indices and the weight of the first.
struct Bracket {
    int lo = 1, hi = 1;
    float w = 0.5f;
};

template <class T>
Bracket bracket(const T& table, int n, float x) {
    Bracket b;
    if (n < 1) return b;
    if (x <= table(1)) return b;
    if (x >= table(n)) {
        b.lo = b.hi = n;
        return b;
    }
    for (int i = 1; i < n; ++i) {
        if (table(i) <= x && x <= table(i + 1)) {
            b.lo = i;
            b.hi = i + 1;
            const float d = table(i + 1) - table(i);
            b.w = d > 0.0f ? (table(i + 1) - x) / d : 1.0f;
            return b;
        }
    }
    return b;
}

// The counts of consecutive bins of one walk gathered per slab and band before they go into
// the path's table (DsPath::note_bin): a walk stays many bins in one band and slab.
class BandNotes {
public:
    explicit BandNotes(DsPath& path) : path_(path) {}
    BandNotes(const BandNotes&) = delete;
    BandNotes& operator=(const BandNotes&) = delete;
    ~BandNotes() { flush(); }
    void add(int q, int c, float y) {
        const int band = (c - 1) / kDsReachBandBins;
        if (q != q_ || band != band_) {
            flush();
            q_ = q;
            band_ = band;
            first_bin_ = c;
        }
        sum_ += y;
    }

private:
    void flush() {
        if (q_ >= 0 && sum_ != 0.0) path_.note_bin(q_, first_bin_, sum_);
        sum_ = 0.0;
    }
    DsPath& path_;
    int q_ = -1, band_ = -1, first_bin_ = 1;
    double sum_ = 0.0;
};

}  // namespace

float ds_path_cut_factor(float r, float co) {
    if (kWindowLow < r && r < kWindowHigh) return 0.0f;
    if (r >= co || r <= 1.0f / co) return 1.0f;
    if (r <= 1.0f) return (kWindowLow - r) / (kWindowLow - 1.0f / co);
    return (r - kWindowHigh) / (co - kWindowHigh);
}

float CALC_SIGMACALC(const Vlkcom& v, int g, float e, float angle, int el, int leg) {
    const SigmacalcTable& t = v.sigmacalc_table;
    const float a = angle * 180.0f / kPi;
    const Bracket ba = bracket([&](int i) { return t.xa_sc(i, el, g, leg); }, t.sigmacalc_nangles(el, g, leg), a);
    const Bracket be = bracket([&](int i) { return t.xe_sc(i, el, g, leg); }, t.sigmacalc_nenergies(el, g, leg), e);
    auto y = [&](int i, int r) { return t.y_sc(i, r, el, g, leg); };
    return ba.w * (be.w * y(ba.lo, be.lo) + (1.0f - be.w) * y(ba.lo, be.hi)) +
           (1.0f - ba.w) * (be.w * y(ba.hi, be.lo) + (1.0f - be.w) * y(ba.hi, be.hi));
}

void EXPAND_DS(const Vlkcom& v, const DsWork& w, DsPath& path, int k, int i1, int i2, int j, DsCounts& out) {
    const int g = w.g;
    const GeometrySetup& gs = v.geometry_setup;
    const int m = path.nsub_el(i1);
    const int nbins = kDsBins;
    const float width = w.bin_width;
    path.cum_atoms(1) = 0.0f;
    for (int s = 1; s <= m; ++s) path.cum_atoms(s + 1) = path.cum_atoms(s) + path.slab_atoms(s);

    // The walk visits the points lo..l (lo = first_point, 2 unless the first points' particles
    // stop on their way out) along increasing detected energy: upwards on a rising
    // path, downwards on a falling one. Point p: detected energy eout_iso(p), atoms before
    // it cum_atoms(p), arrival energy e1(p - 1).
    const int l = std::min(path.last_point(i2), m);
    const int lo = path.first_point(i2);
    if (l < lo) return;
    const bool up = path.rising(i2);
    const int n = l - lo + 1;
    auto point = [&](int idx) { return up ? lo + idx : l - idx; };
    auto energy = [&](int idx) { return path.eout_iso(point(idx)); };
    auto atoms = [&](int idx) { return path.cum_atoms(point(idx)); };
    auto arrival = [&](int idx) { return path.e1(point(idx) - 1, i1); };
    // The slab of the deeper event of a piece between the walk points a and b: the path is
    // straight, so the deeper of its ends (or the first event's slab k).
    auto deeper = [&](int a, int b) { return std::max({k, path.sub_slab(point(a)), path.sub_slab(point(b))}); };

    float n_prev = 0, a_prev = 0;
    const float ebeam = w.ebeam(k);
    const bool cut_on = !ds_settings(v, g).no_path_cutoff && w.cut(j);
    const float co = v.ds_setup.ds_co(g);
    const float scross = gs.scross(g);
    const int icross = v.sizing.icross;
    const bool table = v.sigmacalc_table.sigmacalc(i2, g, w.ipart);
    const bool nonrut = !table && (gs.is_rbs(g) || (gs.is_erda(g) && w.process[2] == DsProcess::erd));
    const ScreenPrep& screen = w.scr2(i2, j);  // SCREEN2 of every bin
    const float cs2 = w.cs2(i2, j);
    // The counts between the walk's last position (atoms n_prev, arrival a_prev) and the
    // position nn, aa, at or before point idx; false when the particle has no energy left.
    auto piece = [&](float nn, float aa, int at, float& y) {
        y = 0.0f;
        const float ebar = (aa + a_prev) / 2.0f;
        if (!(ebar > 0.0f) || !(ebeam > 0.0f)) return false;
        float f = 1.0f;
        if (cut_on) {
            const int p = point(at);
            const int q = std::max(path.sub_slab(p), 2);
            const int kk = std::max(q, k);
            const float r = (w.path_out(q) + 1e-5f + w.path_in(k) + path.cum_len(p)) /
                            (w.path_in(kk) + 1e-5f + w.path_out(kk));
            f = ds_path_cut_factor(r, co);
        }
        const float x = ebar / scross + 0.5f;
        if (x >= 0.0f && x < static_cast<float>(icross) + 1.0f) {
            const int gi = static_cast<int>(x);
            const float inv = 1.0f / ebar;
            y = path.yield * f * screening_eval_inv(screen, inv) * cs2 * std::fabs(n_prev - nn) * (inv * inv);
            if (nonrut) {
                y *= xsec_on_grid_ds(v, i2, gi, g);
            } else if (table) {
                y *= CALC_SIGMACALC(v, w.g, ebar, w.psi2(j), i2, w.ipart);
            }
        }
        n_prev = nn;
        a_prev = aa;
        return true;
    };

    if (w.coarse) {
        // Point to point: each piece of the path between two of its points at its mean
        // arrival energy, spread evenly over the detected energies it covers (the resolution
        // fold, wider than a piece, smooths the spread away).
        const double inv_width = 1.0 / static_cast<double>(width);
        n_prev = atoms(0);
        a_prev = arrival(0);
        for (int b = 1; b < n; ++b) {
            float y = 0;
            if (!piece(atoms(b), arrival(b), b, y)) return;
            const double from = energy(b - 1) * inv_width, to = energy(b) * inv_width;
            out.add_even(from, to, y);
            path.note_counts(deeper(b - 1, b), from, to, y);
        }
        return;
    }

    float e0 = energy(0);
    int c0 = channel_int(e0 / width) + path.esign(i2);
    if (c0 < 1) {
        // Below the grid: the walk starts at the lower edge of bin 1.
        c0 = 1;
        e0 = std::max(e0, 0.0f);
    }
    int idx = 0;
    while (idx < n && !(energy(idx) > e0)) ++idx;
    if (idx >= n) return;
    // Interpolation between the walk points a (before) and b at energy e.
    auto interpolate = [&](int a, int b, float e, float& na, float& aa) {
        const float d = energy(b) - energy(a);
        const float t = d != 0.0f ? (e - energy(a)) / d : 0.0f;
        na = atoms(a) + t * (atoms(b) - atoms(a));
        aa = arrival(a) + t * (arrival(b) - arrival(a));
    };
    interpolate(std::max(idx - 1, 0), idx, e0, n_prev, a_prev);
    if (c0 > nbins) return;

    // Bin by bin, each bin's piece of the path at the mean arrival energy of its ends.
    BandNotes notes(path);
    for (int c = c0; c <= nbins; ++c) {
        const float eb = static_cast<float>(c) * width;
        if (!(eb > e0)) continue;
        // The piece starts between the points idx - 1 and idx.
        const int start = std::max(idx - 1, 0);
        while (idx < n - 1 && energy(idx) <= eb) ++idx;
        float nn = 0, aa = 0;
        const bool ended = eb > energy(idx);
        if (!ended) {
            interpolate(std::max(idx - 1, 0), idx, eb, nn, aa);
        } else {
            nn = atoms(idx);
            aa = arrival(idx);
        }
        float y = 0;
        if (!piece(nn, aa, idx, y)) return;
        out.add(c, y);
        notes.add(deeper(start, idx), c, y);
        if (ended) return;
    }
}

}  // namespace vlk
