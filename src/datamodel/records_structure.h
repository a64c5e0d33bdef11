// sample: the sample as a whole, as its structure file describes it. One instance, rebuilt
// for every sample by the structure reader and the molecule builder. The counts nels and
// nmols, and flag_formula, live in Sizing (datamodel/records_sizing.h), since the
// allocation of the sample arrays is written in them.
#pragma once

#include <string>

#include "toolbox/farray.h"

namespace vlk {

inline constexpr int kMaxElementNames = 92;    // entries of el_name and el_formula
inline constexpr int kFormulaTextLength = 275;  // characters of the depth formula
inline constexpr int kFormulaParams = 10;       // parameters a0 .. a9 of the formula

struct Sample {
    bool operator==(const Sample&) const = default;
    Sample() {
        rough_code.allocate("rough_code", 3);
        rough_model.allocate("rough_model", 6);
        rough_slots.allocate("rough_slots", 3);
        el_formula.allocate("el_formula", kMaxElementNames);
        formula_par.allocate("formula_par", Bounds{0, kFormulaParams}, 3);
        formula_fit.allocate("formula_fit", kFormulaParams);
    }

    // ---- Layers and thickness limits (1e15 at/cm2).
    int nlay = 0;                  // layers of the current profile, 1..maxlay
    float thick_min = 0;           // smallest layer thickness the fit allows, >= 0
    float thick_max = 0;           // largest one, >= thick_min; 1e32 means no limit
    // Largest maximum depth over the molecule depth windows; 1e32 once a molecule has a
    // window without maximum; 0 when no molecule has a window.
    float depth_window_max = 0;
    // Smallest layer thickness of the depth grid: the largest 3.01 sublayer_step over the
    // spectra, set by the stopping set-up; it decides how finely a formula slab is sampled.
    float min_layer_thick = 0;

    // ---- Fit state of the sample, set by the per-sample initialisation.
    int layer_limit = 0;            // most layers the fit may use (maxlay)
    float n_spectra_fit = 0;        // spectra not summed into another one
    float max_beam_energy = 0;      // largest beam energy of the sample's spectra, keV
    float last_thick_min = 0;       // bounds of the last layer's thickness when a
    float last_thick_max = 0;       // substrate molecule is named
    bool lld_any = false;           // lower-level discriminator switches of the fit
    bool lld_onlyfit = false;
    bool lld_fit = false;

    // ---- Molecule roles.
    bool flag_mol_s = false;  // a substrate molecule is named (concentration line S)
    int mol_s = 0;            // its index
    // Lengths of the molecule lists of sample_molecule: free concentration (normal, S and F
    // lines), D lines, depth windows, concentration limits.
    int n_mol_free = 0;
    int n_mol_d = 0;
    int n_mol_depth = 0;
    int n_mol_conc = 0;

    // ---- Inclusions: the last molecule entry is a "sphere" or "cylinder" keyword.
    bool flag_sphere = false;
    bool flag_cylinder = false;
    int incl_mol = 0;              // molecule filling the inclusions; 0: void inclusions
    bool flag_void_incl = false;   // incl_mol is 0
    float incl_radius = 0;         // nm
    float incl_height = 0;         // nm, cylinders only
    float incl_k = 0;              // organisation factor K

    // ---- Roughness section.
    bool roughness_on = false;            // a roughness model or inclusions are active
    bool force_gauss_roughness = false;   // roughness line "rough gauss"
    bool force_gamma_roughness = false;   // roughness line "rough gamma"
    // (3) the three roughness codes after mapping: the first is 1 for layer roughness (the
    // layer lines of the profile file then carry a roughness value), the second 1 for
    // model 2, the third 1 for models 3 and 5.
    FArray<int, 1> rough_code;
    // (6) switch (0/1) of roughness model k, for k = 1 (layer roughness), 4 (interfacial
    // roughness), 5 (interdiffusion) and 6 (density variation); entries 2 and 3 unused.
    FArray<int, 1> rough_model;
    // (3) per roughness parameter row, the number of layer slots of roughpar that carry it.
    FArray<int, 1> rough_slots;

    // ---- Element names (el_name is in sample_element).
    // (92) entry e of el_name belongs to the formula molecule (kept apart from equal names of
    // other molecules).
    FArray<bool, 1> el_formula;

    // ---- Concentration given by a formula of depth.
    int formula_mol = -1;          // index of the formula molecule; -1 when there is none
    std::string formula_file;      // name of the formula file, as written (132 characters)
    std::string formula_text;      // the formula (275 characters), normalised once translated
    // (0:10, 3) column 1: the values handed to the interpreter, row 0 the depth t, rows 1..10
    // the parameters a0..a9; columns 2 and 3: lowest and highest value of each parameter.
    FArray<float, 2> formula_par;
    // (10) 1 when the local grid search moves parameter a(k-1).
    FArray<int, 1> formula_fit;
    int n_formula_vars = 0;        // 1 (for t) + the parameter records read
    float formula_max = 0;         // largest formula value over the depth range; 1e20 for 0

    // ---- Markov chain of the sample.
    bool mcmc_running = false;
};

}  // namespace vlk
