#include "output/fit_progress.h"

#include <limits>

#include "toolbox/format.h"

namespace vlk {

std::string fit_progress_line(float t, float x2, float best) {
    return fmt::Line().x(1).text("T=").e(t, 8, 3).text("  X2=").e(x2, 9, 4).text("  Best=")
        .e(best, 9, 4).str();
}

std::string sweep_progress_line(float x2) {
    return fmt::Line().x(1).text("X2 = ").e(x2, 9, 4).str();
}

// A figure over no point is none: shown as Infinity, as a state whose shift has emptied its
// windows is, never as the 0 of a perfect fit.
float shown_figure(const Vlkcom& v, float x2) {
    return v.fit_run.nothing_compared ? std::numeric_limits<float>::infinity() : x2;
}

void PRINTFIT(const Vlkcom& v, float t, float x2) {
    const std::string line = fit_progress_line(t, shown_figure(v, x2), shown_figure(v, v.fit_run.x2best));
    v.platform->log_write(line);
    v.platform->console_write(line);
}

void PRINTOLD(const Vlkcom& v, float x2) {
    const std::string line = sweep_progress_line(shown_figure(v, x2));
    v.platform->console_write(line);
    v.platform->log_write(line);
}

}  // namespace vlk
