#include "output/result_lines.h"

#include "elements/molecule_density.h"
#include "toolbox/format.h"

namespace vlk {

void WRITE_ELS_ALL(const Vlkcom& v, ResultLines& out) {
    out.push_back(fmt::Line().text("elements ").i(v.sizing.nels, 2).str());
    std::string names;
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
