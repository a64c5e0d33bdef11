// The sections of the IDF document of a sample, written in order by WRITE_IDF
// (output/idf/idf_document.h), and the small file readers they share.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "datamodel/vlkcom.h"
#include "output/idf/idf_tags.h"

namespace vlk::idf {

// The "spectrum" element of spectrum `spectrum` up to the opening of "process" and its
// "physicsdefaults": log, beam, geometry, detection, calibrations, reactions, data.
void write_spectrum_setup(const Vlkcom& v, int spectrum, IdfOut& out);
// The "simulations" of spectrum `spectrum` (physics, simulated, partial, per-isotope and layer
// spectra), then the closing of "process" and "spectrum".
void write_spectrum_simulations(const Vlkcom& v, int spectrum, IdfOut& out);
// The name of molecule i (1..nmols) as the structure file wrote it: the set-up keeps a
// compound's name expanded and without blanks, the document shows what the user wrote.
inline const std::string& written_molecule_name(const Vlkcom& v, int i) {
    const SampleMolecule& sm = v.sample_molecule;
    return i >= 1 && i <= v.sizing.nmols ? sm.molname_in(i) : sm.molname(i);
}

// "vlk:control": the input files of the run, embedded.
void write_control(const Vlkcom& v, IdfOut& out, const std::string& idf_file);

// The "layerelements" of a sample or foil layer at `level`: the elements k = 1..n with a
// concentration above 0, in at%.
void write_layer_elements(IdfOut& out, int level, int n, const auto& name, const auto& fraction) {
    out.open(level, "layerelements");
    for (int k = 1; k <= n; ++k) {
        if (!(fraction(k) > 0.0f)) continue;
        out.open(level + 1, "layerelement");
        out.text(level + 2, "name", name(k));
        out.units("at%");
        out.real(level + 2, "concentration", 100.0f * fraction(k));
        out.no_attributes();
        out.close(level + 1, "layerelement");
    }
    out.close(level, "layerelements");
}

// The spectra j = spectrum .. ngeom of the current sample that add into spectrum
// `spectrum`: that spectrum itself and every later spectrum whose first link names it.
std::vector<int> contributing_spectra(const Vlkcom& v, int spectrum);

// Rows of `columns` numbers, one row per line, read from the start of a text file until a
// line does not begin with that many numbers (or the file ends). Extra text after the
// numbers is ignored. Returns false (and no rows) when the file cannot be opened.
bool read_rows(const std::filesystem::path& path, int columns,
               std::vector<std::vector<float>>& rows, int skip_lines = 0);
// The numbers of one line (at least `columns` of them), or false.
bool parse_row(std::string_view line, int columns, std::vector<float>& row);

// The element name of a sample element index, or "" when the index is out of range.
std::string element_name(const Vlkcom& v, int k);

// Technique names of spectrum j: the IDF "technique" list and the program's own.
std::string idf_technique(const Vlkcom& v, int j);
std::string vlk_technique(const Vlkcom& v, int j);

// The target element of spectrum j's technique: the recoil element, the reaction element
// (reactions, resonance profiling) or the depth-profile element; 0 for other techniques.
int target_index(const Vlkcom& v, int j);
// The detected particle of a recoil, reaction or depth-profile spectrum j ("" otherwise).
std::string exit_particle(const Vlkcom& v, int j);

// The product of a reaction that is not detected: entry 4 when the detected particle is
// entry 3, entry 3 when it is entry 4, else the detected particle again.
std::string final_target(const Vlkcom& v, int j);

// Name and version of a stopping model (the outside stopping-table generator with its
// installed version; "other" and no version for the user's table).
std::string stopping_model_name(const Vlkcom& v, StoppingModel model);
std::string stopping_model_version(const Vlkcom& v, StoppingModel model);

// "computercode" at `level` with the name and version of stopping model `model`.
void write_stopping_code(const Vlkcom& v, IdfOut& out, int level, StoppingModel model);
// "vlk:spectrumnumber" (the spectrum written) and "vlk:linkedfromspectrumnumber"
// (the spectrum j an entry comes from) at `level`.
void write_linked_numbers(const Vlkcom& v, int spectrum, IdfOut& out, int level, int j);

// The energy spread of spectrum j as a whole, in the terms of an element's depth mode: the
// spread of an outside depth program is kProgram when a program is named, else kFile.
DepthMode spectrum_spread_mode(const Vlkcom& v, int j);

// Texts of the energy-spread choices of spectrum j: the straggling model for spread mode d
// (none below kComputed, the computed model's name, from kFile on the outside depth
// program's settings), the straggling shape, and the outside depth program ("wdep" chooses
// WDEPTH).
std::string straggling_text(const Vlkcom& v, int j, DepthMode d);
std::string straggling_shape_text(const Vlkcom& v, int j);
std::string depth_program_name(const Vlkcom& v, int j);

// The energy-spread effects of spectrum j at `level`: the straggling text of mode d, then
// multiple scattering, Doppler effect, beam angular spread and geometric spread (all
// `effects`), then the Tschalar effect.
void write_spread_effects(const Vlkcom& v, IdfOut& out, int level, int j, DepthMode d, bool effects);

// Axis blocks: "<prefix>xaxis"/"<prefix>yaxis" with "<prefix>axisname" and "<prefix>axisunit".
void write_axis(IdfOut& out, int level, std::string_view tag, std::string_view prefix,
                std::string_view name, std::string_view unit);
// An element holding an array of reals between its opening and closing lines.
void write_real_array(IdfOut& out, int level, std::string_view tag, const std::vector<float>& values);

}  // namespace vlk::idf
