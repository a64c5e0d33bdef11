#include "input/profile_file.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "datamodel/file_names.h"
#include "toolbox/constants.h"
#include "toolbox/format.h"
#include "toolbox/free_form.h"
#include "elements/layer_limits.h"
#include "platform/paths.h"
#include "platform/run_stop.h"

namespace vlk {

namespace {

constexpr int kPrfLineLength = 1000;

// The values of the layers as read, before they replace the profile.
struct LayerValues {
    int nlay = 0;
    int nmols = 0;
    std::vector<float> thick, conc, fvol, rough;
    std::vector<int> rough_fit;

    explicit LayerValues(int layers, int molecules)
        : nlay(layers), nmols(molecules), thick(layers), conc(layers * molecules),
          fvol(layers), rough(layers), rough_fit(layers) {}
    float& c(int i, int j) { return conc[static_cast<std::size_t>((j - 1) * nmols + i - 1)]; }
};

// Which values a layer line carries, by the structure file's switches.
struct LayerForm {
    bool values = false;      // the first roughness code is 0 or 1
    bool inclusions = false;
    bool roughness = false;   // first roughness code 1
    bool fit_flag = false;    // roughness, in a fitting run
};

LayerForm layer_form(const Vlkcom& v) {
    LayerForm f;
    const int code = v.sample.rough_code(1);
    f.values = code == 0 || code == 1;
    f.inclusions = v.sample.flag_sphere || v.sample.flag_cylinder;
    f.roughness = code == 1;
    f.fit_flag = f.roughness && v.run_options.option_number != 0;
    return f;
}

// The largest layer thickness read, 1e15 at/cm2: 1e25 at/cm2 is metres of any solid, far
// beyond what an ion beam probes, and it keeps every yield well inside single precision.
constexpr float kMaxThickness = 1e10f;
// The largest concentration read: concentrations are normalised per layer, and their sum
// must stay finite.
constexpr float kMaxConcentration = 1e30f;

// A layer no sample can have ends the run, naming the file and the line where its values end.
void check_layer(const FreeFormReader& r, int j, LayerValues& x) {
    auto refuse = [&](const std::string& what) {
        fatal("Error reading " + r.file_name() + ", line " + std::to_string(r.line_number()) +
              ": layer " + std::to_string(j) + " " + what);
    };
    const float t = x.thick[static_cast<std::size_t>(j - 1)];
    if (!(t >= 0.0f) || t > kMaxThickness) {
        refuse("has the thickness " + fmt::shortest(t) + ", 0 to " +
               fmt::shortest(kMaxThickness) + " (1e15 at/cm2) expected");
    }
    for (int i = 1; i <= x.nmols; ++i) {
        const float c = x.c(i, j);
        if (c >= 0.0f && c <= kMaxConcentration) continue;
        refuse("has the concentration " + fmt::shortest(c) + " of molecule " +
               std::to_string(i) + ", 0 to " + fmt::shortest(kMaxConcentration) + " expected");
    }
}

// The largest layer roughness (models 1 and 4, 1e15 at/cm2), as a multiple of the layer's
// thickness. The roughness is the FWHM of the layer's thickness distribution, and no
// thickness falls below 0: at a standard deviation equal to the thickness itself (a FWHM of
// 2.3548 thicknesses) the gamma distribution of the thickness is an exponential, whose most
// probable thickness is 0. Beyond it the layer is islands on a bare surface, which no
// thickness distribution of one layer describes.
constexpr float kMaxRoughnessPerThickness = kFwhmPerSigma;
// The largest relative density spread of model 6: a spread beyond the density itself would
// give matter of negative density.
constexpr float kMaxDensitySpread = 1.0f;

// A roughness no layer can have ends the run, naming the file and the line where the layer's
// values end.
void check_roughness(const Vlkcom& v, const FreeFormReader& r, int j, const LayerValues& x) {
    const auto k = static_cast<std::size_t>(j - 1);
    const float w = x.rough[k];
    const float t = x.thick[k];
    const bool density = v.sample.rough_model(6) == 1;
    const float most = density ? kMaxDensitySpread : kMaxRoughnessPerThickness * t;
    if (w >= 0.0f && w <= most) return;
    const std::string what =
        density ? "the relative density spread " + fmt::shortest(w) + " (roughness model 6), 0 to " +
                      fmt::shortest(kMaxDensitySpread) + " expected"
                : "the roughness " + fmt::shortest(w) + ", 0 to " + fmt::shortest(most) +
                      " (1e15 at/cm2, 2.3548 times its thickness) expected: the FWHM of the layer's thickness distribution, "
                        "whose standard deviation is at most the thickness";
    fatal("Error reading " + r.file_name() + ", line " + std::to_string(r.line_number()) + ": layer " +
          std::to_string(j) + " has " + what);
}

// A layer all void (a void inclusion fraction of 1 or more) holds none of the atoms its
// thickness gives: its depth would be infinite. Inclusions of a material may fill a layer.
void check_void_fraction(const Vlkcom& v, const FreeFormReader& r, int j, const LayerValues& x) {
    const float f = x.fvol[static_cast<std::size_t>(j - 1)];
    if (!v.sample.flag_void_incl || !(f >= 1.0f)) return;
    fatal("Error reading " + r.file_name() + ", line " + std::to_string(r.line_number()) + ": layer " +
          std::to_string(j) + " has the void fraction " + fmt::shortest(f) +
          ", below 1 expected: a layer all void holds none of the atoms of its thickness");
}

// The values one layer line carries, for messages.
std::string layer_values_text(const LayerForm& form, int nmols) {
    std::string s = "the thickness and " + fmt::count_of(nmols, "concentration");
    if (form.inclusions) s += ", the inclusion volume fraction";
    if (form.roughness) s += ", the roughness";
    if (form.fit_flag) s += " and its fit flag";
    return s;
}

// "the line holds 3 numbers, where a layer of this sample takes 4 (the thickness and 3
// concentrations)", of the line where the layer read last began.
std::string layer_line_count(const FreeFormReader& r, const LayerForm& form, int nmols, int values) {
    return "holds " + fmt::count_of(r.record_first_line_values(), "number") + ", where a layer of this sample takes " +
           std::to_string(values) + " (" + layer_values_text(form, nmols) + ")";
}

// The values the record read last took from its last line, as written there.
std::string taken_of_last_line(const FreeFormReader& r) {
    const std::string& line = r.line_text();
    return fmt::adjustl_trim(line.substr(0, line.size() - r.rest_of_line().size()));
}

// Ends the run when a layer cannot be read: a profile with layers missing or garbled would
// be simulated as some other sample. A layer may be wrapped over whole lines (a sample of
// many molecules); one that begins on a line short of its values and takes the first
// numbers of the next line, leaving the rest of that line unread, would read the next
// layer's thickness as its last concentration and lose that layer: it is refused, naming
// the line where it begins.
void read_layers(Vlkcom& v, FreeFormReader& r, const std::string& name, const LayerForm& form,
                 LayerValues& x) {
    using T = FreeFormReader::Target;
    std::vector<T> targets;
    auto problem = [&](const std::string& message) {
        v.platform->message(" Problem with file " + fmt::pad(name, 12));
        fatal(*v.platform, message);
    };
    for (int j = 1; j <= x.nlay; ++j) {
        const auto k = static_cast<std::size_t>(j - 1);
        targets.assign({T(&x.thick[k])});
        for (int i = 1; i <= x.nmols; ++i) targets.emplace_back(&x.c(i, j));
        if (form.inclusions) targets.emplace_back(&x.fvol[k]);
        if (form.roughness) targets.emplace_back(&x.rough[k]);
        if (form.fit_flag) targets.emplace_back(&x.rough_fit[k]);
        const std::string layer = "layer " + std::to_string(j) + " of " + std::to_string(x.nlay);
        const int values = static_cast<int>(targets.size());
        const FreeFormReader::Outcome o = r.read_list_outcome(targets);
        const int begun = r.record_line();
        if (o == FreeFormReader::Outcome::ok) {
            if (r.record_split()) {
                problem("Error reading " + r.file_name() + ", line " + std::to_string(begun) + ": the line " +
                        layer_line_count(r, form, x.nmols, values) + "; " + layer + " would take \"" +
                        taken_of_last_line(r) + "\" of line " + std::to_string(r.line_number()) +
                        " and leave the rest of that line unread. Write a layer on a line of its own, or "
                        "wrap a long layer over whole lines");
            }
            check_layer(r, j, x);
            if (form.roughness) check_roughness(v, r, j, x);
            if (form.inclusions) check_void_fraction(v, r, j, x);
            continue;
        }
        std::string message = r.failure_message() + " (" + layer + ": " + layer_values_text(form, x.nmols) + ")";
        // A layer that went on past the line where it began: say what that line holds.
        if (begun > 0 && begun < r.failure_line()) {
            message += "; the layer begins on line " + std::to_string(begun) + ", which " +
                       layer_line_count(r, form, x.nmols, values);
        }
        problem(message);
    }
}

// The layers read replace the profile (their values checked when read); every
// concentration is clamped at 0 before the layer is normalised.
void store_layers(Vlkcom& v, const LayerForm& form, LayerValues& x) {
    SampleLayer& lay = v.sample_layer;
    v.sample.nlay = x.nlay;
    for (int j = 1; j <= x.nlay; ++j) {
        const auto k = static_cast<std::size_t>(j - 1);
        lay.thick(j) = x.thick[k];
        for (int i = 1; i <= x.nmols; ++i) lay.atconc(i, j) = std::max(x.c(i, j), 0.0f);
        if (form.inclusions) lay.fvol_sphere(j) = x.fvol[k];
        if (form.roughness) lay.roughpar(1, j) = x.rough[k];
        if (form.fit_flag) lay.roughpar_fit(1, j) = x.rough_fit[k];
        if (v.sizing.flag_formula) lay.atconc(v.sample.formula_mol, j) = 0;
        LIMIT2(v, 1, j);
    }
}

void warn_wide_gaussian_roughness(Vlkcom& v) {
    if (v.sample.rough_code(1) != 1 || !v.sample.force_gauss_roughness) return;
    for (int j = 1; j <= v.sample.nlay; ++j) {
        if (v.sample_layer.roughpar(1, j) > 0.5f * v.sample_layer.thick(j)) {
            v.platform->message("Maximum Gaussian roughness in model 1 is 50% of layer thickness"
                                "   DISABLE DISABLED");
        }
    }
}

// The first nlay + 1 lines of the file, as they stand.
void keep_lines(Vlkcom& v, const std::filesystem::path& path, const std::string& name) {
    std::unique_ptr<FreeFormReader> r = FreeFormReader::open(path);
    if (!r) {
        v.platform->message(" Problem with file " + fmt::pad(name, 12));
        fatal(*v.platform, "Cannot open the profile file " + path.string());
    }
    const int nlay = v.sample.nlay;
    for (int j = 0; j <= nlay; ++j) {
        std::string line;
        if (!r->read_line(line)) {
            fatal("Error reading " + r->file_name() + ", line " + std::to_string(j + 1) +
                  ": end of file before the " + std::to_string(nlay) + " layer lines");
        }
        v.sample_layer.prf_start(j) = fmt::trim(fmt::first(line, kPrfLineLength));
    }
    v.sample_layer.nprf_start = nlay;
}

}  // namespace

std::filesystem::path profile_file(const Vlkcom& v) {
    if (!v.run_options.prf_from_batch) return "vlk.prf";
    // The profile that an earlier run wrote for this sample (the first name of FILESWR).
    return sample_file_path(v, batch_prefix(v) + I3_2_A2(v.isample) + ".prf");
}

void READPRF(Vlkcom& v) {
    const std::filesystem::path path = profile_file(v);
    const std::string name = path.filename().string();
    v.platform->message(v.run_options.prf_from_batch
                            ? " Reading initial/simulated depth profile from " + fmt::first(name, 9)
                            : " Reading initial/simulated depth profile from vlk.prf");

    const std::filesystem::path resolved = resolve_input_file(path.string());
    std::unique_ptr<FreeFormReader> r = FreeFormReader::open(resolved);
    if (!r) {
        // Going on would simulate an empty sample (or, in REPEAT mode, the old profile) and
        // report it as a result.
        v.platform->message(" Problem with file " + fmt::pad(name, 12));
        fatal(*v.platform, "Cannot open the profile file " + resolved.string() +
                               ", which gives the layers of the sample (the number of layers, then a line per layer)");
    }
    int nlay = 0;
    r->read(nlay);
    const int maxlay = v.run_constants.maxlay;
    if (nlay < 1 || nlay > maxlay) {
        fatal("Error reading " + r->file_name() + ", line 1: " + std::to_string(nlay) +
              " layers, the profile holds 1 to " + std::to_string(maxlay));
    }
    const LayerForm form = layer_form(v);
    if (form.values) {
        LayerValues x(nlay, v.sizing.nmols);
        read_layers(v, *r, name, form, x);
        store_layers(v, form, x);
    } else {
        v.sample.nlay = nlay;
    }
    r.reset();
    warn_wide_gaussian_roughness(v);
    keep_lines(v, resolved, name);
}

}  // namespace vlk
