/*
 * Works out how far the totals over a sample's layers reach, and formats the element and molecule
 * lists and the notice that a file is being written. ProbedTotals does its work in the
 * constructor, and mark() then only looks up the result for a layer.
 */
#include "output/result_lines.h"

#include "elements/molecule_density.h"
#include "simulation/probed_depth.h"
#include "simulation/simulation_driver.h"
#include "toolbox/format.h"

namespace vlk {

// Members are initialised in the order of their declaration, so depth has to be declared before
// probed and parts_, and parts_ before cut_.
ProbedTotals::ProbedTotals(const Vlkcom& v)
    : depth(deepest_probed_depth(v)), nlay(v.sample.nlay), probed(layers_within(v.model(), depth)),
      parts_(probed_thicknesses(v.model(), depth)), cut_(parts_.size(), false) {
    for (int l = 1; l <= probed; ++l) {
        // A layer counts as cut when its probed part is thinner than the layer. If layers 2 and 4
        // are cut, first_cut is 2 and last_cut 4.
        if (!(part(l) < v.sample_layer.thick(l))) continue;
        cut_[static_cast<std::size_t>(l)] = true;
        if (first_cut == 0) first_cut = l;
        last_cut = l;
    }
    if (any_gamma_layer(v.model()))
        reach_line = "     Layers" + std::string(kGammaTotalsNote.substr(6));
    else if (first_cut > 0 || probed < nlay)
        reach_line = "     The totals reach the deepest probed depth " + fmt::E(depth, 10, 4) + " (1e15at/cm2)";
    if (probed < nlay)
        left_out_line = "     Not probed, left out of the totals: " + not_probed_layers_text(probed, nlay, depth);
}

std::string ProbedTotals::mark(int l) const {
    // Tested first, because cut_ is filled only up to probed.
    if (l > probed) return std::string(kNotProbedMark);
    return cut_[static_cast<std::size_t>(l)] ? probed_to_mark(depth) : "";
}

void WRITE_ELS_ALL(const Vlkcom& v, ResultLines& out) {
    out.push_back(fmt::Line().text("elements ").i(v.sizing.nels, 2).str());
    std::string names;
    // All names share one line, which is added even when there are no elements.
    for (int k = 1; k <= v.sizing.nels; ++k) names += " " + fmt::pad(v.sample_element.el_name(k), 5);
    out.push_back(std::move(names));
}

void WRITE_MOLS(const Vlkcom& v, ResultLines& out) {
    out.push_back(fmt::Line().text("molecules ").i(v.sizing.nmols, 2).str());
    for (int i = 1; i <= v.sizing.nmols; ++i) {
        out.push_back(fmt::Line()
                          .f(MOLATRHO_FULL(v, i), 7, 3)
                          .x(1)
                          .pad(v.sample_molecule.molname(i), 132)
                          .str());
    }
}

void announce_writing(const Vlkcom& v, std::string_view name, bool final_simulation) {
    const std::string line = fmt::list("write writing ", fmt::pad(name, 12));
    if (final_simulation) {
        v.platform->message(line);
    } else {
        v.platform->log_write(line);
    }
}

}  // namespace vlk
