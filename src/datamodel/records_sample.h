// The sample model: elements, layers, gamma-distributed thicknesses, molecules and
// sub-molecules, and the lists of fitted molecular quantities.
#pragma once

#include <string>

#include "datamodel/array_list.h"
#include "toolbox/farray.h"

namespace vlk {

// The per-sample arrays of sample_element (see datamodel/sample_arrays.h).
#define VLK_SAMPLE_ELEMENT_ARRAYS(X)                                                               \
    /* Isotope switch. */                                                                          \
    /* (nels) the element is named as one particular isotope, so that one mass is used instead */  \
    /* of the natural isotopes */                                                                  \
    X(sample_element, first, bool, 1, flag_isotope, (x.nels))                                      \
    /* Element data. The first block allocates the isotope tables, rho and atrho over nels and */  \
    /* m, z2 over nelstot_final+nmols; the second block replaces all eight with */                 \
    /* nelstot_final+nmols entries. */                                                             \
    /* (nelstot_final+nmols, 6) masses (amu) of the isotopes used in the simulation */             \
    X(sample_element, both, float, 2, MIST, (x.element_entries, 6))                                \
    /* (nelstot_final+nmols, 6) abundances of the isotopes used in the simulation, summing to 1 */ \
    X(sample_element, both, float, 2, ABUN, (x.element_entries, 6))                                \
    /* (nelstot_final+nmols) mass density of the element */                                        \
    X(sample_element, both, float, 1, rho, (x.element_entries))                                    \
    /* (nelstot_final+nmols) atomic density of the element, 1e22 at/cm3 */                         \
    X(sample_element, both, float, 1, atrho, (x.element_entries))                                  \
    /* (nelstot_final+nmols, 6) natural abundances of up to 6 isotopes */                          \
    X(sample_element, both, float, 2, ISABUN, (x.element_entries, 6))                              \
    /* (nelstot_final+nmols, 6) masses (amu) of those natural isotopes */                          \
    X(sample_element, both, float, 2, ISMASS, (x.element_entries, 6))                              \
    /* (nelstot_final+nmols) atomic mass (amu) of each entry of the extended element index (the */ \
    /* elements, then one entry per molecule); the isotope's mass when the name gives an */        \
    /* isotope */                                                                                  \
    X(sample_element, both, float, 1, m, (x.nelstot_final + x.nmols))                              \
    /* (nels) number of isotopes simulated for the element */                                      \
    X(sample_element, first, int, 1, nisot, (x.nels))                                              \
    /* (nelstot_final+nmols) atomic number of each entry of the extended element index */          \
    X(sample_element, both, int, 1, z2, (x.nelstot_final + x.nmols))                               \
    /* (nelstot_final+nmols) Fermi velocity, used by the straggling and effective-charge models */ \
    X(sample_element, second, float, 1, vfermi, (x.nelstot_final + x.nmols))                       \
    /* Fitted cross-section element. */                                                            \
    /* (nels) set for the element whose cross section is fitted, named by a geometry keyword */    \
    /* (the element index itself is xnr_fit_el); no routine reads it */                            \
    X(sample_element, first, bool, 1, flag_xnr_el, (x.nels))                                       \
    /* Chemical symbols. */                                                                        \
    /* (92) chemical symbol of each element by atomic number */                                    \
    X(sample_element, first, std::string, 1, el_symbol, (92))

// sample_element: element data of the sample. Physics tables use the extended element
// index 1..nelstot_final+nmols: the elements, then one pseudo-element per molecule.
struct SampleElement {
    bool operator==(const SampleElement&) const = default;
    SampleElement() { el_name.allocate("el_name", 92); }

    // Element names, run data (allocated once, never released by DEALLOC_VARS).
    // (92) element names of the sample's extended element list, at most 5 characters, without
    // trailing blanks: 1..nels the structure-file elements in order of first appearance ("d"
    // stored as "2H", "t" as "3H"), then the elements that only the geometry files name
    FArray<std::string, 1> el_name;

    // The per-sample arrays, declared in the list above.
    VLK_SAMPLE_ELEMENT_ARRAYS(VLK_DECLARE_ARRAY)
};

// The per-sample arrays of sample_layer (see datamodel/sample_arrays.h).
#define VLK_SAMPLE_LAYER_ARRAYS(X)                                                                 \
    /* Layers. */                                                                                  \
    /* (0:maxlay) thickness of each layer, 1e15 at/cm2; entries 1 to nlay in use */                \
    X(sample_layer, first, float, 1, thick, (Bounds{0, x.maxlay}))                                 \
    /* (0:maxlay) depth of the bottom of each layer, 1e15 at/cm2; entry 0 the surface, 0 */        \
    X(sample_layer, first, float, 1, thick_int, (Bounds{0, x.maxlay}))                             \
    /* (0:maxlay) the lines of the profile file, stored unchanged: entry 0 the first line, */      \
    /* entries 1 to nprf_start the layer lines */                                                  \
    X(sample_layer, first, std::string, 1, prf_start, (Bounds{0, x.maxlay}))                       \
    /* (nmols, maxlay) concentration of each molecule in each layer */                             \
    X(sample_layer, first, float, 2, atconc, (x.nmols, x.maxlay))                                  \
    /* (maxlay) per-layer mark (0 or 1) of the limit checks */                                     \
    X(sample_layer, first, int, 1, flagdx, (x.maxlay))                                             \
    /* Per-layer switches. */                                                                      \
    /* (maxlay) the thickness of the layer follows a gamma distribution */                         \
    X(sample_layer, first, bool, 1, flag_gamma_thick, (x.maxlay))                                  \
    /* Markov-chain results of the roughness parameters. */                                        \
    /* (3, maxlay) mean of each roughness parameter */                                             \
    X(sample_layer, second, float, 2, mcmrough, (3, x.maxlay))                                     \
    /* (3, maxlay) standard deviation of each roughness parameter */                               \
    X(sample_layer, second, float, 2, mcsrough, (3, x.maxlay))                                     \
    /* Roughness and inclusions. */                                                                \
    /* (3, maxlay) up to 3 roughness or inclusion parameters of each layer */                      \
    X(sample_layer, second, float, 2, roughpar, (3, x.maxlay))                                     \
    /* (3, maxlay) fit switch of each roughness parameter (1 = varied by the fit) */               \
    X(sample_layer, second, int, 2, roughpar_fit, (3, x.maxlay))                                   \
    /* (maxlay) volume fraction of the inclusions of each layer */                                 \
    X(sample_layer, second, float, 1, fvol_sphere, (x.maxlay))                                     \
    /* Work tables of the latent-variable moves (allocated only while the latent-variable model */ \
    /* is used for the sample). */                                                                 \
    /* (nmols) per-molecule differences of the latent composition update */                        \
    X(sample_layer, latent, float, 1, didj, (x.nmols))                                             \
    /* (nels) copy of one layer's element amounts kept by the latent composition update */         \
    X(sample_layer, latent, float, 1, amnt_old, (x.nels))                                          \
    /* (nmols, maxlay) work table of the latent composition move */                                \
    X(sample_layer, latent, float, 2, wk_atconc, (x.nmols, x.maxlay))                              \
    /* (nmols) second per-molecule vector of the latent composition update */                      \
    X(sample_layer, latent, float, 1, didj_wk, (x.nmols))                                          \
    /* (nels) work vector of the latent molecular-composition move */                              \
    X(sample_layer, latent, float, 1, wk_molcomp, (x.nels))                                        \
    /* (maxsubmol) work vector of the latent sub-molecule move */                                  \
    X(sample_layer, latent, float, 1, wk_molsubcomp, (x.maxsubmol))                                \
    /* (maxsubmol) work vector of the latent density move */                                       \
    X(sample_layer, latent, float, 1, wk_moldens, (x.maxsubmol))                                   \
    /* (maxlay) order in which the latent moves visit the layers */                                \
    X(sample_layer, latent, int, 1, lay_order, (x.maxlay))                                         \
    /* (nmols) order in which the latent moves visit the molecules */                              \
    X(sample_layer, latent, int, 1, mol_order, (x.nmols))

// sample_layer: the layers of the sample model, 1..nlay (at most maxlay); entry 0 where
// present is the surface.
struct SampleLayer {
    bool operator==(const SampleLayer&) const = default;
    // The per-sample arrays, declared in the list above.
    VLK_SAMPLE_LAYER_ARRAYS(VLK_DECLARE_ARRAY)

    // Index of the last line held in prf_start; 0 until the profile file is read.
    int nprf_start = 0;
};

// The per-sample arrays of gamma_thickness (see datamodel/sample_arrays.h).
#define VLK_GAMMA_THICKNESS_ARRAYS(X)                                                              \
    /* Gamma-distributed thickness. */                                                             \
    /* (0:maxlay) nominal thickness of each layer (the model's) while the recursion runs */        \
    X(gamma_thickness, first, float, 1, thick0, (Bounds{0, x.maxlay}))                             \
    /* (0:maxlay) thickness of each layer the synthesis sees while the recursion runs: the */      \
    /* current thickness point of a gamma layer, the model's thickness of the others */            \
    X(gamma_thickness, first, float, 1, thick_point, (Bounds{0, x.maxlay}))                        \
    /* (0:maxlay) probability of the current thickness point of each layer */                      \
    X(gamma_thickness, first, float, 1, p_thick_lay, (Bounds{0, x.maxlay}))                        \
    /* (0:maxlay) step of the grid of thickness points of each layer */                            \
    X(gamma_thickness, first, float, 1, step_gamma, (Bounds{0, x.maxlay}))                         \
    /* (maxlay, 2*max_gamma_points+10) thickness point (centre of its interval) of each */         \
    /* interval of each layer */                                                                   \
    X(gamma_thickness, first, float, 2, x_gamma_center, (x.maxlay, 2 * x.max_gamma_points + 10))   \
    /* (maxlay, 0:2*max_gamma_points+10) boundaries of the thickness intervals of each layer */    \
    X(gamma_thickness, first, float, 2, x_gamma_limits,                                            \
      (x.maxlay, Bounds{0, 2 * x.max_gamma_points + 10}))                                          \
    /* (maxlay) shape parameter of the gamma distribution of the layer thickness */                \
    X(gamma_thickness, first, float, 1, alfa_gamma, (x.maxlay))                                    \
    /* (maxlay) rate parameter of that distribution */                                             \
    X(gamma_thickness, first, float, 1, beta_gamma, (x.maxlay))                                    \
    /* (maxlay) number of thickness points of each gamma-thickness layer */                        \
    X(gamma_thickness, second, int, 1, npts_gamma, (x.maxlay))

// gamma_thickness: thickness points and weights of layers with gamma-distributed thickness.
struct GammaThickness {
    bool operator==(const GammaThickness&) const = default;
    // The per-sample arrays, declared in the list above.
    VLK_GAMMA_THICKNESS_ARRAYS(VLK_DECLARE_ARRAY)

    int ngamma_lay = 0;  // number of layers whose thickness is gamma-distributed
    // The recursion over thickness points runs: the synthesis takes the layers' thicknesses
    // from thick_point instead of the model.
    bool points_on = false;
};

// The per-sample arrays of sample_molecule (see datamodel/sample_arrays.h).
#define VLK_SAMPLE_MOLECULE_ARRAYS(X)                                                              \
    /* Molecules and sub-molecules. */                                                             \
    /* (nmols) number of sub-molecules of each molecule */                                         \
    X(sample_molecule, first, int, 1, nsubmol, (x.nmols))                                          \
    /* (nmols) the molecule is written with sub-molecules in parentheses */                        \
    X(sample_molecule, first, bool, 1, flag_submol, (x.nmols))                                     \
    /* Depth and concentration limits of the molecules. */                                         \
    /* (nmols) lower end of the depth window of the molecule */                                    \
    X(sample_molecule, first, float, 1, mindepth, (x.nmols))                                       \
    /* (nmols) upper end of the depth window */                                                    \
    X(sample_molecule, first, float, 1, maxdepth, (x.nmols))                                       \
    /* (nmols) lowest concentration of the molecule inside its window */                           \
    X(sample_molecule, first, float, 1, minconc, (x.nmols))                                        \
    /* (nmols) highest concentration of the molecule inside its window */                          \
    X(sample_molecule, first, float, 1, maxconc, (x.nmols))                                        \
    /* (nmols) list of the molecules that have concentration limits */                             \
    X(sample_molecule, first, int, 1, mol_conc_list, (x.nmols))                                    \
    /* (nmols) list of the molecules that have a depth window */                                   \
    X(sample_molecule, first, int, 1, mol_depth_list, (x.nmols))                                   \
    /* (nmols) list of the molecules whose concentration line begins with D */                     \
    X(sample_molecule, first, int, 1, mol_d_list, (x.nmols))                                       \
    /* (nmols) list of the molecules whose concentration line is an ordinary one (or begins */     \
    /* with S or F), in file order */                                                              \
    X(sample_molecule, first, int, 1, mol_free_list, (x.nmols))                                    \
    /* Molecule definitions as written. */                                                         \
    /* (nmols+2) definition of each molecule as written in the structure file */                   \
    X(sample_molecule, first, std::string, 1, molname, (x.nmols + 2))                              \
    /* (nmols+2) copy of molname taken when the structure file is read */                          \
    X(sample_molecule, first, std::string, 1, molname_in, (x.nmols + 2))

// sample_molecule: the molecules of the structure file.
struct SampleMolecule {
    bool operator==(const SampleMolecule&) const = default;
    // The per-sample arrays, declared in the list above.
    VLK_SAMPLE_MOLECULE_ARRAYS(VLK_DECLARE_ARRAY)
};

// The per-sample arrays of sample_submolecule (see datamodel/sample_arrays.h).
#define VLK_SAMPLE_SUBMOLECULE_ARRAYS(X)                                                           \
    /* Sub-molecules. */                                                                           \
    /* (nmols, maxsubmol) number of elements of each sub-molecule */                               \
    X(sample_submolecule, first, int, 2, nelsubmol, (x.nmols, x.maxsubmol))                        \
    /* (nmols, maxsubmol) fraction of each sub-molecule in its molecule */                         \
    X(sample_submolecule, first, float, 2, molsubcomp, (x.nmols, x.maxsubmol))                     \
    /* (nmols, maxsubmol) atomic density of each sub-molecule, 1e22 at/cm3 */                      \
    X(sample_submolecule, first, float, 2, moldens, (x.nmols, x.maxsubmol))                        \
    /* (nmols, maxsubmol) no density was given for the sub-molecule; it is computed from its */    \
    /* elements */                                                                                 \
    X(sample_submolecule, first, bool, 2, flag_moldens_calc, (x.nmols, x.maxsubmol))               \
    /* (nmols, maxsubmol, nels) atomic fraction of element k in sub-molecule j of molecule i */    \
    X(sample_submolecule, first, float, 3, molcomp, (x.nmols, x.maxsubmol, x.nels))                \
    /* (nmols, maxsubmol, nels) position in the sample's elements of element k of sub-molecule */  \
    /* j of molecule i */                                                                          \
    X(sample_submolecule, first, int, 3, molcomp_el, (x.nmols, x.maxsubmol, x.nels))               \
    /* (nmols, maxsubmol, nels) molcomp as first read, the proportions used when a composition */  \
    /* is renormalised */                                                                          \
    X(sample_submolecule, first, float, 3, molcomp0, (x.nmols, x.maxsubmol, x.nels))               \
    /* (nmols, maxsubmol) molsubcomp as first read */                                              \
    X(sample_submolecule, first, float, 2, molsubcomp0, (x.nmols, x.maxsubmol))                    \
    /* (nmols, maxsubmol) moldens as first read */                                                 \
    X(sample_submolecule, first, float, 2, moldens0, (x.nmols, x.maxsubmol))                       \
    /* Markov-chain results. */                                                                    \
    /* (nmols, maxsubmol, nels) mean of each composition entry */                                  \
    X(sample_submolecule, second, float, 3, mcm_comp, (x.nmols, x.maxsubmol, x.nels))              \
    /* (nmols, maxsubmol, nels) standard deviation of each composition entry */                    \
    X(sample_submolecule, second, float, 3, mcs_comp, (x.nmols, x.maxsubmol, x.nels))              \
    /* (nmols, maxsubmol) mean of each sub-molecule fraction */                                    \
    X(sample_submolecule, second, float, 2, mcm_subcomp, (x.nmols, x.maxsubmol))                   \
    /* (nmols, maxsubmol) standard deviation of each sub-molecule fraction */                      \
    X(sample_submolecule, second, float, 2, mcs_subcomp, (x.nmols, x.maxsubmol))                   \
    /* (nmols, maxsubmol) mean of each density */                                                  \
    X(sample_submolecule, second, float, 2, mcm_moldens, (x.nmols, x.maxsubmol))                   \
    /* (nmols, maxsubmol) standard deviation of each density */                                    \
    X(sample_submolecule, second, float, 2, mcs_moldens, (x.nmols, x.maxsubmol))                   \
    /* Element names as written. */                                                                \
    /* (nmols, maxsubmol, nels) name of each element of each sub-molecule of each molecule, as */  \
    /* written */                                                                                  \
    X(sample_submolecule, first, std::string, 3, molcomp_name, (x.nmols, x.maxsubmol, x.nels))

// sample_submolecule: sub-molecules of each molecule (i molecule, j sub-molecule, k element
// position within the sub-molecule).
struct SampleSubmolecule {
    bool operator==(const SampleSubmolecule&) const = default;
    // The per-sample arrays, declared in the list above.
    VLK_SAMPLE_SUBMOLECULE_ARRAYS(VLK_DECLARE_ARRAY)
};

// The per-sample arrays of molecule_fit_list (see datamodel/sample_arrays.h).
#define VLK_MOLECULE_FIT_LIST_ARRAYS(X)                                                            \
    /* Fitted molecular quantities. */                                                             \
    /* (nmols) molecules with fitted stoichiometries, in list order */                             \
    X(molecule_fit_list, first, int, 1, fitcomp_mol, (x.nmols))                                    \
    /* (nmols, maxsubmol) per listed molecule and sub-molecule, the number of fitted */            \
    /* stoichiometries */                                                                          \
    X(molecule_fit_list, first, int, 2, fitcomp_n, (x.nmols, x.maxsubmol))                         \
    /* (nmols, maxsubmol, nels) per listed molecule and sub-molecule, the element positions */     \
    /* whose stoichiometry is fitted */                                                            \
    X(molecule_fit_list, first, int, 3, fitcomp_el, (x.nmols, x.maxsubmol, x.nels))                \
    /* (nmols) molecules with fitted sub-molecule fractions */                                     \
    X(molecule_fit_list, first, int, 1, fitsub_mol, (x.nmols))                                     \
    /* (nmols) per listed molecule, the number of fitted fractions */                              \
    X(molecule_fit_list, first, int, 1, fitsub_n, (x.nmols))                                       \
    /* (nmols, maxsubmol) per listed molecule, the sub-molecules whose fraction is fitted */       \
    X(molecule_fit_list, first, int, 2, fitsub_sub, (x.nmols, x.maxsubmol))                        \
    /* (nmols) molecules with fitted sub-molecule densities */                                     \
    X(molecule_fit_list, first, int, 1, fitdens_mol, (x.nmols))                                    \
    /* (nmols) per listed molecule, the number of fitted densities */                              \
    X(molecule_fit_list, first, int, 1, fitdens_n, (x.nmols))                                      \
    /* (nmols, maxsubmol) per listed molecule, the sub-molecules whose density is fitted */        \
    X(molecule_fit_list, first, int, 2, fitdens_sub, (x.nmols, x.maxsubmol))

// molecule_fit_list: the three lists of fitted molecular quantities.
struct MoleculeFitList {
    bool operator==(const MoleculeFitList&) const = default;
    // Number of entries of the three lists (stoichiometries, sub-molecule fractions,
    // densities); one entry per molecule with at least one fitted quantity of the kind.
    int nfitcomp = 0;
    int nfitsub = 0;
    int nfitdens = 0;

    // The per-sample arrays, declared in the list above.
    VLK_MOLECULE_FIT_LIST_ARRAYS(VLK_DECLARE_ARRAY)
};

}  // namespace vlk
