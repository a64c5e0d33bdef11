/*
 * Prepares a sample's structure and, when a molecule's concentration follows a formula of depth,
 * evaluates that formula. INITSTRUCTURE reads the structure, builds the molecules, then loads and
 * translates the formula before its maximum is sought. Two evaluation paths share the translated
 * formula: MAX_FORMUL writes the depth into slot 0 of the sample's own parameters, while
 * DepthFormula uses a private copy and the caller's stack. VAR_FORMULA divides by formula_max, so
 * MAX_FORMUL must have run first.
 */
#include "input/structure_init.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "toolbox/format.h"
#include "toolbox/free_form.h"
#include "toolbox/interpreter.h"
#include "input/structure_file.h"
#include "input/molecules.h"
#include "platform/paths.h"
#include "platform/run_stop.h"

namespace vlk {

namespace {

// A concentration from the formula: values outside 0..1 count as 0 or 1, a value that is
// not a number (a formula undefined at this depth) as 0.
float clamped_value(Vlkcom& v) {
    const float x = EVALUATE(v, v.sample.formula_par.column(1));
    // Written as a negated test because every comparison with NaN is false; x <= 0 would let NaN
    // through.
    if (!(x > 0)) return 0;
    return x < 1 ? x : 1;
}

// The formula file: the formula, then the parameter records; returns the records read.
int read_formula_file(Vlkcom& v) {
    Sample& s = v.sample;
    std::unique_ptr<FreeFormReader> r = FreeFormReader::open(resolve_input_file(s.formula_file));
    if (!r) fatal(" Problem with formula file " + s.formula_file);
    std::string line;
    if (!r->read_line(line)) fatal("Error reading " + r->file_name() + ", line 1: end of file");
    s.formula_text = fmt::trim(fmt::first(line, kFormulaTextLength));
    int k = 1;
    for (; k <= kFormulaParams; ++k) {
        if (!r->try_read(s.formula_par(k, 1), s.formula_par(k, 2), s.formula_par(k, 3),
                         s.formula_fit(k))) {
            break;
        }
    }
    // One past the last record read, which also counts the depth t in slot 0: three records give
    // 4.
    return k;
}

}  // namespace

void INITSTRUCTURE(Vlkcom& v) {
    Sample& s = v.sample;
    s.mcmc_running = false;
    READSTR(v);
    MAKEMOLS(v);
    if (!v.sizing.flag_formula) return;

    DESTROYFUNC(v);
    s.n_formula_vars = read_formula_file(v);
    const std::vector<std::string> names = {"t",  "a0", "a1", "a2", "a3", "a4",
                                            "a5", "a6", "a7", "a8", "a9"};
    std::string status;
    INIT_FORMULA(v, s.formula_text, names, status);
    if (status == "error") {
        v.platform->console_write(fmt::Line().text(" Something wrong with the formula in file ")
                                      .pad(s.formula_file, 50).str());
    }
    v.platform->console_write(" Equation for molecule " +
                              fmt::adjustl_trim(v.sample_molecule.molname(s.formula_mol)) +
                              " in file " + fmt::adjustl_trim(s.formula_file));
    MAX_FORMUL(v);
}

void MAX_FORMUL(Vlkcom& v) {
    Sample& s = v.sample;
    const float maxthick = v.run_options.maxthick;
    const float step = v.run_options.xdminx / 10;
    const int n = static_cast<int>(maxthick / step) + 1;
    const float dt = maxthick / static_cast<float>(n);
    float m = 0;
    for (int k = 0; k < n; ++k) {
        s.formula_par(0, 1) = static_cast<float>(k) * dt;
        m = std::max(clamped_value(v), m);
    }
    // The huge substitute keeps the division in VAR_FORMULA from becoming 0/0 when the formula is
    // 0 at all sampled depths.
    s.formula_max = m != 0 ? m : 1e20f;
}

DepthFormula::DepthFormula(const InterpreterState& interpreter, const Sample& sample, std::vector<float>& stack)
    : interpreter_(interpreter) {
    const std::span<const float> par = sample.formula_par.column(1);
    std::copy(par.begin(), par.end(), values_.begin());
    const std::size_t n = static_cast<std::size_t>(formula_stack_size(interpreter));
    // The buffer only grows, so repeated use rarely allocates. stack_ points into it: resizing the
    // caller's vector while this object lives can leave the span dangling.
    if (stack.size() < n) stack.resize(n);
    stack_ = std::span<float>(stack.data(), n);
}

float DepthFormula::operator()(float t) {
    values_[0] = t;
    return EVALUATE(interpreter_, values_, stack_);
}

float DepthFormula::concentration(float t) {
    const float x = (*this)(t);
    if (!(x > 0)) return 0;
    return x < 1 ? x : 1;
}

float VAR_FORMULA(DepthFormula& f, const Sample& s, float h, float t0) {
    const float q = h / s.min_layer_thick + 0.5f;
    int m = 10;
    // A zero min_layer_thick makes q infinite or NaN, which must not be cast to int; the cap is
    // likewise tested before the cast.
    if (std::isfinite(q)) m = q >= 100 ? 100 : std::max(static_cast<int>(q), 10);
    // With h = 250 and min_layer_thick = 10, q is 25.5, m is 25 and dt about 9.6; the samples run
    // from t0 + 4.8 to about t0 + 235.6.
    const float dt = h / static_cast<float>(m + 1);

    float t = t0 + dt / 2;
    float lo = f.concentration(t);
    float hi = lo;
    for (int k = 2; k <= m; ++k) {
        t = t + dt;
        const float x = f.concentration(t);
        lo = std::min(lo, x);
        hi = std::max(hi, x);
    }
    return std::fabs(hi - lo) / s.formula_max;
}

float VAR_FORMULA(Vlkcom& v, float t0, int j) {
    // Built anew on each call, so it picks up the current parameter values.
    DepthFormula f(v.interpreter, v.sample, v.simulation.formula_stack);
    return VAR_FORMULA(f, v.sample, v.depth_slab.slab_thick(j), t0);
}

}  // namespace vlk
