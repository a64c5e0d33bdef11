// Detector, foils and layers: "eff", "beamfoil", "foil", "dead", "active", "nil".
#include <string>
#include <string_view>
#include <vector>

#include "toolbox/format.h"
#include "toolbox/words.h"
#include "input/keyword_context.h"
#include "elements/element_names.h"
#include "platform/paths.h"

namespace vlk::keywords {

namespace {

const char* const kBeamFoilWrong = " There is something wrong with the beam foil in geometry file ";
const char* const kFoilWrong = " There is something wrong with the foil in geometry file ";
const char* const kDeadWrong = " There is something wrong with the dead layer in geometry file ";

// A spectrum has one beam foil, one absorber foil (its layers, for PIXE, on the lines after
// its own) and one dead layer. A second line for one of them would replace the material of
// the first in the particle's path without a word: the run ends with `wrong`, naming both
// lines.
void take_once(Context& c, Context::TakenLine& taken, std::string_view what, const std::string& wrong) {
    if (!c.full()) return;
    if (taken.number > 0) {
        c.stop(wrong, "Error in the keyword section: \"" + fmt::first(c.keyword_text, 40) + "\" would replace the " +
                          std::string(what) + " of line " + std::to_string(taken.number) + " (\"" +
                          fmt::first(taken.text, 40) + "\"); a spectrum has one " + std::string(what));
    }
    taken = {c.keyword_line, c.keyword_text};
}

// The element of the detector's active layer, through which the non-ionising energy loss
// is walked.
const char* const kActiveElement = "Si";

// The thickest absorber, 1e15 at/cm2: 1e25 at/cm2 is metres of any solid, and no particle
// passes it. The amounts of a layer's elements are normalised; their sum must stay finite.
constexpr float kMaxThickness = 1e10f;
constexpr float kMaxFraction = 1e30f;

// Fraction of the nuclear energy loss that the detected particle (mass m, amu) leaves as
// non-ionising energy in the active layer.
float nil_factor(float m) {
    if (m <= 56.3f) return (((-1.09e-7f * m + 1.864e-5f) * m - 9.103e-4f) * m + 0.0109f) * m + 0.559f;
    return (5.898e-6f * m - 0.00288f) * m + 0.654f;
}

// One element of a layer line.
struct Component {
    std::string name;  // standard case; d and t written 2H and 3H
    int z = 0;
    float mass = 0.0f;
    float fraction = 0.0f;
};

// Messages of a layer whose element name (name_message) or fraction (number_message) is
// wrong.
struct LayerFailure {
    std::string name_message;
    std::string number_message;
};

// The `count` name-fraction pairs of the current line from word `first` on.
std::vector<Component> read_components(Context& c, int first, int count, const LayerFailure& f) {
    std::vector<Component> layer(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) {
        Component& e = layer[static_cast<std::size_t>(k)];
        e.name = std::string(c.w(first + 2 * k).substr(0, 5));
        STANDARD(e.name);
        std::string symbol;
        int a = 0;
        ID(c.v, e.name, symbol, e.z, e.mass, a);
        if (e.z < 0) c.stop(f.name_message);
        if (!c.number(first + 2 * k + 1, e.fraction)) c.stop(f.number_message);
        c.check_range(e.fraction, 0.0f, kMaxFraction, "amount of " + e.name);
    }
    return layer;
}

// Divides the fractions by their sum; false when the sum is 0.
bool normalise(std::vector<Component>& layer) {
    float sum = 0.0f;
    for (const Component& e : layer) sum += e.fraction;
    if (sum == 0.0f) return false;
    for (Component& e : layer) e.fraction /= sum;
    return true;
}

// Reads the line after a foil or layer keyword (`what` it is, for the message) as it stands
// and splits it: not lower-cased, and a backslash is no comment there. Its words from
// `first` on are element-fraction pairs. The end of the file there ends the run with
// `end_message`; a word left over (an element without its amount, or a keyword line where
// the elements belong) with `wrong`: the material would otherwise be left out of the
// particle's path without a word. A blank line there ends the run too (read_following_line).
void read_pairs_line(Context& c, std::string_view what, int first, const std::string& end_message,
                     const std::string& wrong) {
    if (!c.read_following_line(what)) c.stop(end_message);
    PARSE(c.v);
    if ((c.nw() - first + 1) % 2 != 0) c.stop(wrong);
}

// The element line of a one-layer absorber (beam foil, dead layer) after its keyword line:
// its components, with their fractions as written. The first pre-scan adds the elements to
// the list.
std::vector<Component> absorber_elements(Context& c, std::string_view what, const std::string& end_message,
                                         const LayerFailure& f) {
    read_pairs_line(c, what, 1, end_message, f.name_message);
    std::vector<Component> layer = read_components(c, 1, c.nw() / 2, f);
    if (c.pass == Pass::sizing1) {
        for (const Component& e : layer) c.add_element(e.name);
    }
    return layer;
}

// The non-ionising energy loss needs the active-layer element: it is added whenever the
// loss is switched on, by "dead", "nil" or "active".
void add_active_element(Context& c) {
    const int i = c.add_element(kActiveElement);
    if (c.full()) c.v.detector_setup.active2nelstot(c.g) = i;
}

void set_nil_factor(Context& c) {
    float& f = c.v.detector_setup.factornil(c.g);
    if (f < 0.0f) f = nil_factor(c.v.geometry_setup.m1(c.g, 2));
}

std::vector<Component> foil_layer(Context& c, int j, int first, int count) {
    const LayerFailure failure{kFoilWrong + c.name(12), kFoilWrong + c.name(12)};
    std::vector<Component> layer = read_components(c, first, count, failure);
    if (c.pass == Pass::sizing1) {
        for (const Component& e : layer) c.add_element(e.name);
    }
    if (c.pass == Pass::sizing2) c.v.detector_setup.nelsfoil(c.g, j) = count;
    if (!c.full()) return layer;
    FoilTables& t = c.v.foil_tables;
    c.v.detector_setup.nelsfoil(c.g, j) = count;
    for (int k = 1; k <= count; ++k) {
        const Component& e = layer[static_cast<std::size_t>(k - 1)];
        t.foil_name(k, c.g, j) = e.name;
        t.zfoil(k, c.g, j) = e.z;
        if (c.pixe) t.mfoil(k, c.g, j) = e.mass;
        t.cpfoil(k, c.g, j) = e.fraction;
    }
    return layer;
}

// Normalises every layer of the absorber foil and, while the foil stays on, adds its
// elements to the extended element list.
void finish_foil(Context& c) {
    DetectorSetup& d = c.v.detector_setup;
    FoilTables& t = c.v.foil_tables;
    const int g = c.g;
    for (int j = 1; j <= d.nlayfoil(g); ++j) {
        float sum = 0.0f;
        for (int k = 1; k <= d.nelsfoil(g, j); ++k) sum += t.cpfoil(k, g, j);
        if (sum == 0.0f) {
            d.foil_on(g) = false;
            continue;
        }
        for (int k = 1; k <= d.nelsfoil(g, j); ++k) t.cpfoil(k, g, j) /= sum;
    }
    if (!d.foil_on(g)) return;
    for (int j = 1; j <= d.nlayfoil(g); ++j) {
        for (int k = 1; k <= d.nelsfoil(g, j); ++k) t.foil2nelstot(k, g, j) = c.add_element(t.foil_name(k, g, j));
    }
}

// One layer: "foil" thickness [inhomogeneity], then a line of element-fraction pairs.
void single_layer_foil(Context& c) {
    DetectorSetup& d = c.v.detector_setup;
    const int g = c.g;
    const std::string wrong = kFoilWrong + c.name(12);
    float thickness = 0.0f, inhomogeneity = 0.0f;
    if (!c.number(2, thickness)) c.stop(wrong);
    if (c.nw() == 3 && !c.number(3, inhomogeneity)) c.stop(wrong);
    c.check_range(thickness, 0.0f, kMaxThickness, "foil thickness (1e15 at/cm2)");
    c.check_range(inhomogeneity, 0.0f, kMaxThickness, "foil inhomogeneity (1e15 at/cm2)");
    if (c.pass != Pass::sizing1) {
        d.nlayfoil(g) = 1;
        d.foil_on(g) = true;
    }
    if (c.full()) {
        d.thfoil(g, 1) = thickness;
        if (c.nw() == 3) d.inhfoil(g, 1) = inhomogeneity;
        d.foil_line(g) = c.keyword_line;
    }
    read_pairs_line(c, "the foil's element line", 1, wrong, wrong);
    foil_layer(c, 1, 1, c.nw() / 2);
    if (c.full()) finish_foil(c);
}

// PIXE: "foil" n, then one line per layer: thickness and element-fraction pairs.
void layered_foil(Context& c) {
    DetectorSetup& d = c.v.detector_setup;
    const int g = c.g;
    const std::string wrong = kFoilWrong + c.name(12);
    int layers = 0;
    if (!c.number(2, layers)) c.stop(wrong);
    if (layers > c.v.run_constants.maxfoillay) c.stop_always("Maximum of 10 layers in foil+dead layer allowed");
    // A negative count would read no layer line and drop the filter from the X-rays' path.
    if (layers < 0) {
        c.stop_always("The foil's layer count " + std::to_string(layers) + " is below 0: a layer count is 0 to " +
                      std::to_string(c.v.run_constants.maxfoillay));
    }
    int read = 0;
    for (int j = 1; j <= layers; ++j) {
        read_pairs_line(c, "the line of foil layer " + std::to_string(j), 2, wrong, wrong);
        float thickness = 0.0f;
        if (!c.number(1, thickness)) c.stop(wrong);
        c.check_range(thickness, 0.0f, kMaxThickness, "foil thickness (1e15 at/cm2)");
        if (c.full()) d.thfoil(g, j) = thickness;
        foil_layer(c, j, 2, (c.nw() - 1) / 2);
        read = j;
    }
    if (c.pass == Pass::sizing1) return;
    // The foil has the layers that were read; none leaves it off.
    d.nlayfoil(g) = read;
    d.foil_on(g) = read > 0;
    if (c.full()) finish_foil(c);
}

}  // namespace

void kw_eff(Context& c) {
    DetectorSetup& d = c.v.detector_setup;
    // A word after the efficiency would leave the line's meaning in doubt, and without the
    // efficiency the spectrum's counts are wrong: the run ends.
    if (c.nw() > 2) c.refuse_word_count();
    if (c.v.geometry_setup.is_nrp(c.g)) {
        c.input_number(2, c.v.detector_setup.effi(1, c.g));
        c.check_range(c.v.detector_setup.effi(1, c.g), 0.0f, kMaxFraction, "efficiency");
    } else {
        d.effi_file(c.g) = c.w(2);
        // A missing file would simulate a spectrum of zero counts: the run stops here.
        if (c.w(2).empty()) c.stop(" No efficiency file given in geometry file " + c.name(40), "Please correct this");
        if (!c.v.platform->file_exists(resolve_input_file(c.w(2)))) {
            c.stop(" Efficiency file " + c.w(2) + " given in geometry file " + c.name(20) + " does not exist",
                   "Please correct this");
        }
    }
    d.effi_flag(c.g) = true;
}

// "beamfoil" thickness, then the line of element-fraction pairs. Like every line that puts
// material in the beam's or the detected particle's path, a line that cannot be used ends
// the run, naming the file and the line.
void kw_beamfoil(Context& c) {
    DetectorSetup& d = c.v.detector_setup;
    const int g = c.g;
    const std::string wrong = kBeamFoilWrong + c.name(12);
    if (c.nw() != 2) c.stop(wrong);
    take_once(c, c.beamfoil_taken, "beam foil", wrong);
    // (The first pre-scan runs before the technique flags exist.)
    if (c.pass != Pass::sizing1 && c.v.geometry_setup.is_nrp(g)) {
        c.stop(" Beamfoil not implemented for NRP in geometry file " + c.name(40));
    }
    float thickness = 0.0f;
    if (!c.number(2, thickness)) c.stop(wrong);
    c.check_range(thickness, 0.0f, kMaxThickness, "beam-foil thickness (1e15 at/cm2)");
    if (c.pass != Pass::sizing1) {
        d.nlaybeamfoil(g) = 1;
        d.beamfoil_on(g) = true;
    }
    if (c.full()) {
        d.thbeamfoil(g, 1) = thickness;
        d.beamfoil_line(g) = c.keyword_line;
    }
    std::vector<Component> layer =
        absorber_elements(c, "the beam foil's element line", wrong, LayerFailure{wrong, wrong});
    const int n = static_cast<int>(layer.size());
    if (c.pass == Pass::sizing2) d.nelsbeamfoil(g, 1) = n;
    if (!c.full()) return;
    d.nelsbeamfoil(g, 1) = n;
    d.beamfoil_on(g) = normalise(layer);
    FoilTables& t = c.v.foil_tables;
    for (int k = 1; k <= n; ++k) {
        const Component& e = layer[static_cast<std::size_t>(k - 1)];
        t.beamfoil_name(k, g, 1) = e.name;
        t.zbeamfoil(k, g, 1) = e.z;
        t.cpbeamfoil(k, g, 1) = e.fraction;
        if (d.beamfoil_on(g)) t.beamfoil2nelstot(k, g, 1) = c.add_element(e.name);
    }
}

void kw_foil(Context& c) {
    // A foil line of another word count ("foil 115000 C 10 H 8 O 4" on one line) would leave
    // the foil out of the detected particle's path.
    if (c.nw() != 2 && c.nw() != 3) c.stop(kFoilWrong + c.name(12));
    take_once(c, c.foil_taken, "foil", kFoilWrong + c.name(12));
    if (c.pixe) {
        layered_foil(c);
    } else {
        single_layer_foil(c);
    }
}

void kw_dead(Context& c) {
    DetectorSetup& d = c.v.detector_setup;
    const int g = c.g;
    const std::string wrong12 = kDeadWrong + c.name(12);
    const std::string wrong40 = kDeadWrong + c.name(40);
    if (c.nw() != 2) c.stop(wrong12);
    take_once(c, c.dead_taken, "dead layer", wrong12);
    if (c.full()) {
        d.nil_on(g) = true;
        set_nil_factor(c);
    }
    if (c.pass != Pass::sizing2) add_active_element(c);
    float thickness = 0.0f;
    if (!c.number(2, thickness)) c.stop(wrong40);
    c.check_range(thickness, 0.0f, kMaxThickness, "dead-layer thickness (1e15 at/cm2)");
    if (c.full()) {
        d.dead_on(g) = true;
        d.thdead(g) = thickness;
        d.dead_line(g) = c.keyword_line;
    }
    std::vector<Component> layer =
        absorber_elements(c, "the dead layer's element line", wrong40, LayerFailure{wrong12, wrong40});
    const int n = static_cast<int>(layer.size());
    if (!c.full()) return;
    d.nelsdead(g) = n;
    d.dead_on(g) = normalise(layer);
    FoilTables& t = c.v.foil_tables;
    for (int k = 1; k <= n; ++k) {
        const Component& e = layer[static_cast<std::size_t>(k - 1)];
        t.dead_name(k, g) = e.name;
        t.zdead(k, g) = e.z;
        t.mdead(k, g) = e.mass;
        t.cpdead(k, g) = e.fraction;
        if (d.dead_on(g)) t.dead2nelstot(k, g) = c.add_element(e.name);
    }
}

void kw_active(Context& c) {
    DetectorSetup& d = c.v.detector_setup;
    if (c.full() && c.nw() == 2) {
        d.active_on(c.g) = true;
        d.nil_on(c.g) = true;
        set_nil_factor(c);
        if (!c.number(2, d.thick_active(c.g))) c.stop(kDeadWrong + c.name(40));
        c.check_range(d.thick_active(c.g), 0.0f, kMaxThickness, "active-layer thickness (1e15 at/cm2)");
    }
    if (!c.full() || d.nil_on(c.g)) add_active_element(c);
}

void kw_nil(Context& c) {
    if (c.full()) {
        DetectorSetup& d = c.v.detector_setup;
        d.nil_on(c.g) = true;
        if (c.nw() == 2) {
            c.input_number(2, d.factornil(c.g));
        } else {
            d.factornil(c.g) = nil_factor(c.v.geometry_setup.m1(c.g, 2));
        }
    }
    add_active_element(c);
}

}  // namespace vlk::keywords
