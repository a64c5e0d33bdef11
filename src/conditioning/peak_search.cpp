/*
 * Finds the peaks and edges of a spectrum and smooths it with a spline whose weights are raised
 * around them. SMOOTH drives the steps: a first evenly weighted spline yields slopes, extrema of
 * the counts become peak and valley candidates, and extrema of the slope become rising and falling
 * edges. ELIMPEAK then drops edges that are only flanks, and GAUSHIT fits what is left and sets
 * the weights for three final spline passes. The steps share SmoothSearch and the smoothing_work
 * arrays, where daxx holds the counts on entry and is overwritten at the end, so their order
 * matters.
 */
#include "conditioning/peak_search.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "conditioning/lld.h"
#include "conditioning/smoothing_spline.h"
#include "toolbox/format.h"
#include "toolbox/numerics.h"

namespace vlk {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

int nint(float x) { return static_cast<int>(x + 0.5f); }

constexpr float kHalf = 1.17741f;  // half width at half maximum per sigma

// int() of a real, toward zero, kept within the int range.
int trunc_int(float x) {
    // Written as a negated comparison so that NaN also ends here instead of reaching the cast,
    // which is undefined for it.
    if (!(x > -2.0e9f)) return -2000000000;
    if (!(x < 2.0e9f)) return 2000000000;
    return static_cast<int>(x);
}

// Flat within its noise at j: the neighbours differ by less than the given fractions of
// sigma(j).
bool flat(std::span<const float> sigma, std::span<const float> y, int j, int far, float near_f) {
    const float s = sigma[at(j)];
    return near_f * s > std::abs(y[at(j - 1)] - y[at(j + 1)]) &&
           0.5f * s > std::abs(y[at(j + far)] - y[at(j)]);
}

// The smoothed level at a foot: an integer running sum of the three smoothed counts,
// truncated after each addition, divided by 3.
int smoothed_level(std::span<const float> ysm, int p) {
    // Truncating after each addition loses fractions: three values of 1.6 run through 1, 2 and 3
    // and give level 1.
    int t = trunc_int(ysm[at(p - 1)]);
    t = trunc_int(static_cast<float>(t) + ysm[at(p)]);
    t = trunc_int(static_cast<float>(t) + ysm[at(p + 1)]);
    return t / 3;
}

// One test for both kinds of extremum, with i an array index and n the last index. It looks for a
// foot on either side of i and accepts when the extremum stands out from both feet by enough
// sigmas; each early return leaves accept at 0.
void extremum_test(std::span<const float> sigma, std::span<const float> y, int i, int& accept,
                   int mode, std::span<const float> ysm, float w, int n, bool maximum) {
    accept = 0;
    // A larger (smaller) value nearby: not the extremum.
    const int k5 = nint(5.0f * w);
    // Equal values do not reject. On a plateau the strict comparison with the left neighbour in
    // search_curve lets just its first point come here.
    for (int j = std::max(i - k5, 0); j <= std::min(i + k5, n); ++j) {
        if (maximum ? y[at(j)] > y[at(i)] : y[at(j)] < y[at(i)]) return;
    }
    const int kL = nint(2.4f * w);
    // Left foot: where the curve stops falling away from the extremum or turns flat.
    int j = i - kL;
    // flat reads two points to the left and one to the right, so j has to stay within 2..n-1.
    if (j < 2) j = 2;
    if (j >= n) j = n - 1;
    int left = 2;
    for (; j >= 2; --j) {
        const bool turns = maximum ? y[at(j - 1)] >= y[at(j)] : y[at(j)] >= y[at(j - 1)];
        if (flat(sigma, y, j, -2, 0.5f) || turns) {
            left = j;
            break;
        }
    }
    const int k8 = nint(8.0f * w);
    const int a = std::max(i - k8, left);
    // Right foot.
    int right = n - 3;
    // Mirror of the left search; stopping at n - 3 keeps j + 2 inside the curve, and that bound is
    // also the foot when none is found.
    for (j = std::min(i + kL, n - 3); j <= n - 3; ++j) {
        const bool turns = maximum ? y[at(j + 1)] >= y[at(j)] : y[at(j)] >= y[at(j + 1)];
        if (flat(sigma, y, j, 2, maximum ? 0.5f : 1.0f) || turns) {
            right = j;
            break;
        }
    }
    const int b = std::min(i + k8, right);
    // The three-point means below read a - 1 to a + 1 and b - 1 to b + 1, which must lie in 0..n.
    if (a < 1 || b < 1 || a + 1 > n || b + 1 > n) return;

    const float sa = sigma[at(a)], sb = sigma[at(b)], si = sigma[at(i)];
    // Mode 1, for counts: with 400 counts at a maximum (sigma 20) and 100 at a foot (sigma 10) the
    // drop of 300 has to reach 2.5 * 10 + 1.5 * 20 = 55.
    if (mode == 1) {
        const float da = maximum ? y[at(i)] - y[at(a)] : y[at(a)] - y[at(i)];
        const float db = maximum ? y[at(i)] - y[at(b)] : y[at(b)] - y[at(i)];
        if (2.5f * sa + 1.5f * si > da || 1.5f * si + 2.5f * sb > db) return;
        accept = 1;
        return;
    }
    // Mode 2, for slopes: the change of the smoothed counts between the feet is compared with e, a
    // share of what the slopes at the feet alone would add. Feet 10 points apart with slope 3 each
    // give e = 6 for a maximum and 10 for a minimum.
    if (mode != 2) return;
    const float ya = (y[at(a - 1)] + y[at(a)] + y[at(a + 1)]) / 3.0f;
    const float yb = (y[at(b - 1)] + y[at(b)] + y[at(b + 1)]) / 3.0f;
    const float qa = static_cast<float>(smoothed_level(ysm, a));
    const float qb = static_cast<float>(smoothed_level(ysm, b));
    const float e = static_cast<float>(b - a) * (ya + yb) / (maximum ? 10.0f : 6.0f);
    if (std::abs(ya - yb) > 4.0f * std::max(sa, sb)) return;
    if (std::abs(e) > std::abs(qa - qb) && 3.0f * (sa + sb) > std::abs(e)) return;
    const float rise = maximum ? (qb - qa) - e : (qa - qb) + e;
    if (2.0f * (sa + sb) > rise) return;
    accept = 1;
}

// Searches positions 5..nch-6 of y for accepted maxima and minima.
void search_curve(std::span<const float> sigma, std::span<const float> y,
                  std::span<const float> ysm, float w, int n, int mode, CandidateList& maxima,
                  CandidateList& minima) {
    const int nch = n + 1;
    // Ascending i leaves each candidate list sorted, which the merge in ELIMPEAK relies on.
    for (int i = 5; i <= nch - 6; ++i) {
        int accept = 0;
        if (y[at(i)] > y[at(i - 1)]) {
            YMAX(sigma, y, i, accept, mode, ysm, w, n);
            if (accept == 1) maxima.append(static_cast<float>(i));
        }
        if (y[at(i - 1)] > y[at(i)]) {
            YMIN(sigma, y, i, accept, mode, ysm, w, n);
            if (accept == 1) minima.append(static_cast<float>(i));
        }
    }
}

// One spline through daxx with the weights of s; false when it cannot be made.
bool spline_pass(Vlkcom& v, SmoothSearch& s, int n) {
    SmoothingWork& sw = v.smoothing_work;
    int ier = 0;
    CFSP3D(n, s.abscissa, sw.daxx.flat().first(at(n + 1)), s.spline_weight, 0.0f, 0.0f,
           sw.aspline.flat(), sw.bspline.flat(), sw.cspline.flat(), sw.dspline.flat(), ier);
    return ier == 0;
}

// sdata and spline_slope from the spline, or the counts and no slope without one.
void take_spline(Vlkcom& v, SmoothSearch& s, int n, bool ok) {
    SmoothingWork& sw = v.smoothing_work;
    for (int k = 0; k <= n; ++k) {
        // Coefficients are read up to n - 1 only, so the last point repeats those of the point
        // before it.
        const int q = k == n && n > 0 ? n - 1 : k;
        sw.sdata(k) = ok ? sw.aspline(q) : sw.daxx(k);
        s.spline_slope[at(k)] = ok ? sw.bspline(q) : 0.0f;
    }
}

// Weight level of a peak or edge of half width H (points): high for narrow ones.
float weight_level(float& H) {
    // H is clipped in the caller's variable too, so a FWHM summed from two half widths afterwards
    // is at most 30. Below the limit the weight falls steeply at first, from about 1.4e5 at H = 0
    // to about 200 at H = 1.
    if (H > 15.0f) {
        H = 15.0f;
        return 0.25f;
    }
    const float p = ((((((-7.39747e-6f * H + 0.000448249f) * H - 0.0111459f) * H + 0.146387f) * H -
                      1.08729f) * H + 4.53601f) * H - 10.1593f) * H + 11.8742f;
    return std::exp(p);
}

// Raises the weights of points lo..hi (point q is weight q - 1, within 1..n+1) to level.
void raise(std::vector<float>& weight, int lo, int hi, float level, int n) {
    // Taking the larger value lets overlapping features be raised in any order without one
    // lowering the weights of another.
    for (int q = std::max(lo, 1); q <= std::min(hi, n + 1); ++q)
        weight[at(q - 1)] = std::max(weight[at(q - 1)], level);
}

// Sign of the fit: +1 when x is among the candidates before the first empty or removed one.
float fit_sign(const CandidateList& cands, float x) {
    // Exact comparison works because ELIMPEAK copies the positions unchanged and fit_list replaces
    // an entry only in that entry's own turn.
    for (float c : cands.pos) {
        if (c == x) return 1.0f;
        if (c <= 0.0f) return -1.0f;
    }
    return -1.0f;
}

// Distances in points: G is the reach of the fit window, K a margin added to the fully weighted
// zone, Zmax the cap on that zone and B the width of the shoulder outside it. A width unit of 2
// gives 40, 2, 20 and 8.
struct FitRules {
    int G, K, Zmax, B;
    bool edges;  // fitting edges: single-edge window, no widening, no K in the weights
};

// Fits the positions of `list` on curve y, bounded by the positions of `others`.
void fit_list(Vlkcom& v, SmoothSearch& s, FinalList& list, const FinalList& others,
              const CandidateList& cands, std::span<const float> y, const FitRules& r, int n) {
    float& sig_l = v.smoothing_work.gauss_sig_left;
    float& sig_r = v.smoothing_work.gauss_sig_right;
    const int np = list.count;
    for (int j = 1; j <= np; ++j) {
        const float P = list(j);
        const float sign = fit_sign(cands, P);
        int lo = 0, hi = 0;
        if (j == 1) {
            lo = std::max(trunc_int(P) - r.G, 1);
            if (np >= 2) {
                hi = std::min(trunc_int(P) + r.G, trunc_int((P + list(2)) / 2.0f));
            } else {
                hi = std::min(trunc_int(P) + (r.edges ? 20 : r.G), n + 1);
            }
        } else {
            // The window ends halfway to each neighbour. The left neighbour already holds its
            // fitted position, the right one still its searched position.
            lo = std::max(trunc_int((list(j - 1) + P) / 2.0f), trunc_int(P) - r.G);
            hi = j < np ? std::min(trunc_int((P + list(j + 1)) / 2.0f), trunc_int(P) + r.G)
                        : std::min(trunc_int(P) + r.G, n + 1);
        }
        // Features of the other kind cut the window at the midpoint as well, so that a peak fit
        // does not take in a nearby edge.
        for (int o = 1; o <= others.count; ++o) {
            const int c = trunc_int((P + others(o)) / 2.0f);
            if (P > others(o)) {
                lo = std::max(lo, c);
            } else {
                hi = std::min(hi, c);
            }
        }
        int L = lo, U = hi;
        // Neighbours may have squeezed the window, so a peak gets back about 2.5 points on either
        // side: P = 10 with hi = 11 ends at 12.
        if (!r.edges) {
            if (trunc_int(P - 2.5f) < lo) L = std::max(trunc_int(P - 2.5f), 1);
            if (hi < trunc_int(P + 2.5f)) U = std::min(trunc_int(P + 2.5f), n);
        }
        float pos = P;
        // sig_l and sig_r live in smoothing_work and carry over from fit to fit, so they serve as
        // fallback widths for the next one. A window that FITG refuses leaves pos at P and keeps
        // the previous widths.
        FITG(y, L, U, pos, sig_l, sig_r, sign, s.width, s.window);
        list(j) = pos;
        // Keeps the list ascending: a fitted position that passes a neighbour is set equal to it.
        if (np >= 2) {
            if (j == 1) {
                list(1) = std::min(list(1), list(2));
            } else if (j == np || !(list(j) > list(j + 1))) {
                list(j) = std::max(list(j - 1), list(j));
            } else {
                list(j) = list(j + 1);
            }
        }
        float sl = sig_l, sr = sig_r;
        const float K = static_cast<float>(r.K);
        // Narrow widths are drawn together with their sum kept: 1 and 5 become 2 and 4. The
        // temporary l is needed because sr still uses the old sl.
        if (K > sl || K > sr) {
            const float l = (3.0f * sl + sr) / 4.0f;
            sr = (sl + 3.0f * sr) / 4.0f;
            sl = l;
        }
        float HL = kHalf * sl, HR = kHalf * sr;
        const float wl = weight_level(HL);
        const float wr = weight_level(HR);
        list.fwhm[at(j - 1)] = HL + HR;
        const float t = list(j);
        const int kk = r.edges ? 0 : r.K;
        // A Gaussian falls to a tenth of its height at 2.145966 sigma, so the full weight covers
        // the feature down to there, plus the margin for peaks.
        const int ZL = std::min(kk + trunc_int(2.145966f * sl), r.Zmax);
        const int ZR = std::min(kk + trunc_int(2.145966f * sr), r.Zmax);
        raise(s.spline_weight, trunc_int(t - static_cast<float>(ZL)), trunc_int(t), wl, n);
        // The shoulder of B points outside the zone gets the square root of the weight, 10 for
        // 100, to soften the step down to the base level.
        raise(s.spline_weight, trunc_int(t - static_cast<float>(r.B + ZL)),
              trunc_int(t - 1.0f - static_cast<float>(ZL)), std::sqrt(wl), n);
        raise(s.spline_weight, trunc_int(t), trunc_int(t + static_cast<float>(ZR)), wr, n);
        raise(s.spline_weight, trunc_int(t + 1.0f + static_cast<float>(ZR)),
              trunc_int(t + static_cast<float>(r.B + ZR)), std::sqrt(wr), n);
    }
}

void write_list(std::ostream& out, const char* what, const FinalList& list) {
    if (list.count <= 0) return;
    for (int j = 1; j <= list.count; ++j) {
        out << fmt::Line()
                   .text(what)
                   .i(j, 3)
                   .text(" mean= ")
                   .f(list(j), 8, 2)
                   .text(" FWHM=")
                   .f(list.fwhm[at(j - 1)], 7, 2)
                   .str()
            << '\n';
    }
    out << '\n';
}

}  // namespace

void YMAX(std::span<const float> sigma, std::span<const float> y, int i, int& accept, int mode,
          std::span<const float> ysm, float w, int n) {
    extremum_test(sigma, y, i, accept, mode, ysm, w, n, true);
}

void YMIN(std::span<const float> sigma, std::span<const float> y, int i, int& accept, int mode,
          std::span<const float> ysm, float w, int n) {
    extremum_test(sigma, y, i, accept, mode, ysm, w, n, false);
}

// Removes candidates that describe the same structure twice and fills the final lists. With a
// width unit of 2 the distance d is 6.5 points.
void ELIMPEAK(Vlkcom& v, SmoothSearch& s) {
    const float d = 3.0f * s.width + 0.5f;
    CandidateList& P = s.peak_cands;
    CandidateList& R = s.rise_cands;
    CandidateList& F = s.fall_cands;
    // A first peak at or just above the first rising edge is taken as the low-energy edge of the
    // spectrum: it leaves the peak list and its position goes to MAKE_LLD. This must come before
    // the marking, which would otherwise remove that rising edge on account of this peak.
    if (R.count > 0 && P.count > 0) {
        const float r1 = R(1), p1 = P(1);
        if ((p1 - d <= r1 && r1 <= p1) || std::abs(r1 - p1) <= 3.0f) {
            for (int j = 1; j < P.count; ++j) P(j) = P(j + 1);
            // The zero keeps the unused tail empty, which is where fit_sign stops looking.
            P(P.count) = 0.0f;
            --P.count;
            MAKE_LLD(v, r1);
        }
    }
    // Rising edges up to d below x and falling edges up to d above it count as flanks of x, as
    // does either kind within 3 points. They are set to -1 rather than taken out, so the indices
    // stay valid during the loops.
    auto mark = [&](float x) {
        for (int k = 1; k <= R.count; ++k) {
            const float dr = R(k) - x;
            if ((-d <= dr && dr <= 0.0f) || std::abs(dr) <= 3.0f) R(k) = -1.0f;
        }
        for (int k = 1; k <= F.count; ++k) {
            const float df = F(k) - x;
            if ((0.0f <= df && df <= d) || std::abs(df) <= 3.0f) F(k) = -1.0f;
        }
    };
    for (int j = 1; j <= P.count; ++j) mark(P(j));
    for (int j = 1; j <= s.valley_cands.count; ++j) mark(s.valley_cands(j));
    s.peaks.clear();
    for (int j = 1; j <= P.count; ++j) s.peaks.append(P(j));
    s.edges.clear();
    int a = 1, b = 1;
    // Merges the two sorted lists into one ascending edge list, skipping removed entries; on a tie
    // the rising edge goes first. It ends early when append reports failure.
    while (true) {
        while (a <= R.count && !(R(a) > 0.0f)) ++a;
        while (b <= F.count && !(F(b) > 0.0f)) ++b;
        if (a > R.count && b > F.count) break;
        const bool rising = b > F.count || (a <= R.count && R(a) <= F(b));
        if (!s.edges.append(rising ? R(a) : F(b))) break;
        if (rising) {
            ++a;
        } else {
            ++b;
        }
    }
}

void GAUSHIT(Vlkcom& v, SmoothSearch& s, std::span<const float> daxx, int n) {
    // Replaces the weights of the first spline by a low base level, from which fit_list only
    // raises.
    std::fill(s.spline_weight.begin(), s.spline_weight.begin() + static_cast<long>(n + 1), 0.1f);
    const float w = s.width;
    const FitRules peaks{nint(20.0f * w), nint(w), nint(10.0f * w), nint(4.0f * w), false};
    FitRules edges = peaks;
    edges.edges = true;
    // Peaks are fitted on the counts against edges still at their searched positions; the edges
    // follow on the slope of the counts, bounded by the fitted peaks.
    fit_list(v, s, s.peaks, s.edges, s.peak_cands, daxx, peaks, n);
    fit_list(v, s, s.edges, s.peaks, s.rise_cands, s.count_slope, edges, n);
}

void SMOOTH(Vlkcom& v, int mode, std::ostream& listing) {
    SmoothSearch s;
    SMOOTH(v, mode, listing, s);
}

void SMOOTH(Vlkcom& v, int /*mode*/, std::ostream& listing, SmoothSearch& s) {
    const int g = v.iong;
    const int nch = v.geometry_setup.nch(g);
    const int n = nch - 1;
    if (n < 0) return;
    SmoothingWork& sw = v.smoothing_work;
    const std::size_t size = at(n + 1);
    for (auto* vec : {&s.spline_weight, &s.count_sigma, &s.spline_slope, &s.count_slope,
                      &s.abscissa})
        vec->assign(size, 0.0f);
    for (int k = 0; k <= n; ++k) {
        s.abscissa[at(k)] = static_cast<float>(k);
        sw.sdata(k) = sw.aspline(k) = sw.bspline(k) = 0.0f;
    }
    for (CandidateList* c : {&s.peak_cands, &s.valley_cands, &s.rise_cands, &s.fall_cands})
        c->clear();
    s.peaks.clear();
    s.edges.clear();

    // The width unit is the FWHM in channels divided by 4.5: a FWHM of 18 at gain 2 gives 9
    // channels and a unit of 2. Without a FWHM, 1024 channels give 0.5.
    const float fwhm = v.geo_params.exp_par(exp_slot::kFwhm, g);
    const float width = fwhm != 0.0f ? fwhm / v.geo_params.exp_par(exp_slot::kGain, g) / 4.5f
                                     : 512.0f / static_cast<float>(nch);
    // The search and fit windows are whole multiples of the width unit in channels, a unit
    // that is a width whatever the signs of the FWHM and the gain. A unit beyond the
    // spectrum's length (an absurd FWHM or gain) searches as one of its length, so that no
    // window passes the int range or reaches outside the spectrum.
    const float reach = static_cast<float>(nch);
    // NaN is tested separately because std::min would pass it on; a zero gain gives infinity,
    // which the limit catches.
    s.width = std::isnan(width) ? reach : std::min(std::abs(width), reach);
    std::fill(s.spline_weight.begin(), s.spline_weight.end(), 0.2f);
    take_spline(v, s, n, spline_pass(v, s, n));
    // The floor of 2 equals the square root at 4 counts, so sigma has no jump there and is never
    // zero.
    for (int k = 0; k <= n; ++k)
        s.count_sigma[at(k)] = sw.daxx(k) > 4.0f ? std::sqrt(std::abs(sw.daxx(k))) : 2.0f;

    // These are views, not copies, so the search and the fits have to finish before the passes
    // below overwrite daxx.
    const std::span<const float> counts = sw.daxx.flat().first(size);
    const std::span<const float> smoothed = sw.sdata.flat().first(size);
    // With 11 channels the search covers the single position 5; shorter spectra have none.
    if (nch >= 11) {
        search_curve(s.count_sigma, counts, smoothed, s.width, n, 1, s.peak_cands,
                     s.valley_cands);
        // A maximum of the slope is a rising edge and a minimum a falling one.
        search_curve(s.count_sigma, s.spline_slope, smoothed, s.width, n, 2, s.rise_cands,
                     s.fall_cands);
    }
    ELIMPEAK(v, s);
    // Central differences of the counts themselves, not of the spline; the two end points copy
    // their neighbours.
    if (n >= 2) {
        for (int j = 1; j <= n - 1; ++j)
            s.count_slope[at(j)] = (sw.daxx(j + 1) - sw.daxx(j - 1)) / 2.0f;
        s.count_slope[0] = s.count_slope[1];
        s.count_slope[at(n)] = s.count_slope[at(n - 1)];
    }
    GAUSHIT(v, s, counts, n);
    write_list(listing, "Peak ", s.peaks);
    write_list(listing, "Edge ", s.edges);

    bool ok = true;
    // Each pass smooths the result of the one before with the same weights. Point 0 of daxx is not
    // replaced, and point n takes the value at n - 1.
    for (int pass = 1; pass <= 3 && ok; ++pass) {
        ok = spline_pass(v, s, n);
        if (!ok) break;
        for (int k = 1; k <= n - 1; ++k) sw.daxx(k) = sw.aspline(k);
        sw.daxx(n) = sw.aspline(n - 1);
    }
    // After a failed pass daxx still holds the last successful result, or the counts if the first
    // failed; that becomes sdata, with zero slope.
    take_spline(v, s, n, ok);
}

}  // namespace vlk
