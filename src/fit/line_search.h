// The search of one scalar of the local grid search: steps in the direction that lowers the
// figure of merit, doubling the step every fifth step, until the figure stops falling; then
// the vertex of the parabola through the last three points, a new increment for the next
// sweep, and the old value back when the result is worse than the start.
#pragma once

#include <cmath>
#include <type_traits>
#include <utility>

namespace vlk {

// Most steps of one search. The step doubles every fifth step, so the last allowed step is
// 2^39 increments long: a figure of merit that still falls there has no minimum in reach.
inline constexpr int kLineSearchMaxSteps = 200;

struct LineSearchResult {
    float x2 = 0;        // figure of merit of the value left in p
    int steps = 0;       // steps of the stepping loop (n)
    bool reversed = false;
    bool restored = false;
    int evaluations = 0;
};

// p: the scalar searched, in place; v: its increment, rescaled for the next sweep. The
// caller has saved what `restore` puts back.
//   evaluate()            the figure of merit of the present state; or evaluate(settled),
//                         settled true for the evaluations after the stepping (the last of
//                         them leaves the state the search ends in);
//   clamp(before)         after every change of p (before: p just before that change);
//   reverse(before)       after the reversal of the first step;
//   restore(before_final) puts p (or its group) back and clamps it (before_final: p just
//                         before the final step).
// A figure of merit that is not finite counts as a rise. The stepping ends after
// kLineSearchMaxSteps steps at the latest.
template <class Evaluate, class Clamp, class Reverse, class Restore>
LineSearchResult search_scalar(float& p, float& v, Evaluate&& evaluate, Clamp&& clamp,
                               Reverse&& reverse, Restore&& restore) {
    LineSearchResult r;
    auto eval = [&](bool settled = false) {
        ++r.evaluations;
        if constexpr (std::is_invocable_v<Evaluate&, bool>) {
            return evaluate(settled);
        } else {
            return evaluate();
        }
    };
    auto finite = [](float x) { return std::isfinite(x); };
    float xa = eval();
    const float x0 = xa;
    float d = v;
    float before = p;
    p += d;
    clamp(before);
    float xb = eval();
    if (!(xa - xb > 0)) {
        d = -d;
        before = p;
        p += d;
        reverse(before);
        std::swap(xa, xb);
        r.reversed = true;
    }
    int n = 0;
    float xc = 0;
    float pb = p;  // where xb was found
    bool capped = false;
    for (;;) {
        ++n;
        if (n % 5 == 0) d *= 2;
        before = p;
        p += d;
        clamp(before);
        xc = eval();
        if (!(xc < xb) || !finite(xc)) break;
        if (n >= kLineSearchMaxSteps) {
            capped = true;
            break;
        }
        xa = xb;
        xb = xc;
        pb = p;
    }
    r.steps = n;
    v = static_cast<float>(n) * 0.25f * v;
    if (capped) {
        // Still falling at the last step: the state stays where it is.
        r.x2 = xc;
        return r;
    }
    before = p;
    if (xb != xc && finite(xa) && finite(xb) && finite(xc)) {
        d = d * (1 / ((xa - xb) / (xc - xb) + 1) + 0.5f);
        p -= d;
    } else {
        // No parabola: back to the best point. Where no clamp acted that is one step back;
        // where the clamp held p on a limit the last steps did not move it, and the limit
        // is kept.
        p = pb;
    }
    clamp(before);
    r.x2 = eval(true);
    if (!(r.x2 <= x0)) {
        restore(before);
        r.x2 = eval(true);
        r.restored = true;
    }
    return r;
}

}  // namespace vlk
