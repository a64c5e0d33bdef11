// What the final simulation of a sample hands back for its result files: the depth profiles
// read off the spectra and the per-slab physics of every isotope's synthesis. The synthesis
// fills them with numbers only; the run driver writes them (with their headers) through the
// writers of the result files, so the objective holds no file writer.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace vlk {

// One depth-profile file: rows of `columns` numbers each, in the order written.
struct ProfileTable {
    enum class Layout {
        element,         // depth (1e15 at/cm2), concentration (at.%), depth (nm), after the headers
        derived,         // depth (nm) and concentration of a measured depth profile, after the headers
        point_by_point,  // beam energy (keV) and yield ratio, without headers
    };
    Layout layout = Layout::element;
    std::string name;  // the file's name (trimmed) in the sample's folder
    int spectrum = 0;
    int element = 0;   // of the headers; 0 for the point-by-point file
    int columns = 2;
    std::vector<float> values;  // row after row

    int rows() const { return columns > 0 ? static_cast<int>(values.size()) / columns : 0; }
    float at(int row, int column) const {
        return values[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(column)];
    }
};

// The physics of every slab of the depth grid that contributed to isotope `isotope` of
// element `element` in spectrum `spectrum` (isotope 1 for a reaction).
struct VerboseTable {
    struct Row {
        int layer = 0;
        float layer_thick = 0;    // of the layer, 1e15 at/cm2
        float concentration = 0;  // of the element in the layer
        int point = 0;            // the slab's grid point
        // slab thickness, isotope atoms, mean beam and detected energies, cross section,
        // yield, FWHM, its energy derivative, yield per atom
        std::array<float, 9> physics{};
        // screening, resonance and multiple-scattering corrections
        std::array<float, 3> corrections{};
    };
    int spectrum = 0;
    int element = 0;
    int isotope = 0;
    std::string element_name;
    float mass = 0;
    float abundance = 0;
    float kinematic_factor = 0;
    std::vector<Row> rows;
};

struct FinalTables {
    std::vector<ProfileTable> profiles;
    std::vector<VerboseTable> verbose;

    bool empty() const { return profiles.empty() && verbose.empty(); }
    // A later table of the same file replaces the earlier one where it stood, as a file
    // written twice holds what was written last.
    void profile(ProfileTable t);
    void verbose_table(VerboseTable t);
    // Appends `from`'s tables (by the rule above) and empties it.
    void take(FinalTables& from);
};

}  // namespace vlk
