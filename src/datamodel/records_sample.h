// The sample model: elements, layers, gamma-distributed thicknesses, molecules and
// sub-molecules, and the lists of fitted molecular quantities.
#pragma once

#include <string>

#include "toolbox/farray.h"

namespace vlk {

// sample_element: element data of the sample. Physics tables use the extended element
// index 1..nelstot_final+nmols: the elements, then one pseudo-element per molecule.
struct SampleElement {
    SampleElement() { el_name.allocate("el_name", 92); }

    // Element names, run data (allocated once, never released by DEALLOC_VARS).
    // (92) element names of the sample's extended element list, at most 5 characters, without
    // trailing blanks: 1..nels the structure-file elements in order of first appearance ("d"
    // stored as "2H", "t" as "3H"), then the elements that only the geometry files name
    FArray<std::string, 1> el_name;

    // Isotope switch.
    // (nels) the element is named as one particular isotope, so that one mass is used instead of
    // the natural isotopes
    FArray<bool, 1> flag_isotope;

    // Element data. The first block allocates the isotope tables, rho and atrho over nels and m,
    // z2 over nelstot_final+nmols; the second block replaces all eight with nelstot_final+nmols
    // entries.
    // (nelstot_final+nmols, 6) masses (amu) of the isotopes used in the simulation
    FArray<float, 2> MIST;
    // (nelstot_final+nmols, 6) abundances of the isotopes used in the simulation, summing to 1
    FArray<float, 2> ABUN;
    // (nelstot_final+nmols) mass density of the element
    FArray<float, 1> rho;
    // (nelstot_final+nmols) atomic density of the element, 1e22 at/cm3
    FArray<float, 1> atrho;
    // (nelstot_final+nmols, 6) natural abundances of up to 6 isotopes
    FArray<float, 2> ISABUN;
    // (nelstot_final+nmols, 6) masses (amu) of those natural isotopes
    FArray<float, 2> ISMASS;
    // (nelstot_final+nmols) atomic mass (amu) of each entry of the extended element index (the
    // elements, then one entry per molecule); the isotope's mass when the name gives an isotope
    FArray<float, 1> m;
    // (nels) number of isotopes simulated for the element
    FArray<int, 1> nisot;
    // (nelstot_final+nmols) atomic number of each entry of the extended element index
    FArray<int, 1> z2;
    // (nelstot_final+nmols) Fermi velocity, used by the straggling and effective-charge models
    FArray<float, 1> vfermi;

    // Fitted cross-section element.
    // (nels) set for the element whose cross section is fitted, named by a geometry keyword (the
    // element index itself is xnr_fit_el); no routine reads it
    FArray<bool, 1> flag_xnr_el;

    // Chemical symbols.
    // (92) chemical symbol of each element by atomic number
    FArray<std::string, 1> el_symbol;

    template <class F>
    void for_each_array(F&& f) {
        f(flag_isotope); f(MIST); f(ABUN); f(rho); f(atrho); f(ISABUN); f(ISMASS); f(m); f(nisot);
        f(z2); f(vfermi); f(flag_xnr_el); f(el_symbol);
    }
};

// sample_layer: the layers of the sample model, 1..nlay (at most maxlay); entry 0 where
// present is the surface.
struct SampleLayer {
    // Layers.
    // (0:maxlay) thickness of each layer, 1e15 at/cm2; entries 1 to nlay in use
    FArray<float, 1> thick;
    // (0:maxlay) depth of the bottom of each layer, the running sum of thick from entry 0 = 0
    FArray<float, 1> thick_int;
    // (0:maxlay) the lines of the profile file, stored unchanged: entry 0 the first line, entries
    // 1 to nprf_start the layer lines
    FArray<std::string, 1> prf_start;
    // (nels, maxlay) atomic fraction of each element in each layer
    FArray<float, 2> amnt;
    // (nmols, maxlay) concentration of each molecule in each layer
    FArray<float, 2> atconc;
    // (maxlay) per-layer mark (0 or 1) of the limit checks
    FArray<int, 1> flagdx;
    // Index of the last line held in prf_start; 0 until the profile file is read.
    int nprf_start = 0;

    // Per-layer switches.
    // (maxlay) the thickness of the layer follows a gamma distribution
    FArray<bool, 1> flag_gamma_thick;
    // (maxlay) the layer holds slabs subdivided in formula mode
    FArray<bool, 1> formula_layer;

    // Slab range of each layer in formula mode.
    // (maxlay, 2) first and last slab of each layer in formula mode
    FArray<int, 2> roi_reallayer_formula;

    // Markov-chain results of the roughness parameters.
    // (3, maxlay) mean of each roughness parameter
    FArray<float, 2> mcmrough;
    // (3, maxlay) standard deviation of each roughness parameter
    FArray<float, 2> mcsrough;

    // Roughness and inclusions.
    // (3, maxlay) up to 3 roughness or inclusion parameters of each layer
    FArray<float, 2> roughpar;
    // (3, maxlay) fit switch of each roughness parameter (1 = varied by the fit)
    FArray<int, 2> roughpar_fit;
    // (maxlay) volume fraction of the inclusions of each layer
    FArray<float, 1> fvol_sphere;

    // Work tables of the latent-variable moves (allocated only while the latent-variable model is
    // used for the sample).
    // (nmols) per-molecule differences of the latent composition update
    FArray<float, 1> didj;
    // (nels) copy of one layer's element amounts kept by the latent composition update
    FArray<float, 1> amnt_old;
    // (nmols, maxlay) work table of the latent composition move
    FArray<float, 2> wk_atconc;
    // (nmols) second per-molecule vector of the latent composition update
    FArray<float, 1> didj_wk;
    // (nels) work vector of the latent molecular-composition move
    FArray<float, 1> wk_molcomp;
    // (maxsubmol) work vector of the latent sub-molecule move
    FArray<float, 1> wk_molsubcomp;
    // (maxsubmol) work vector of the latent density move
    FArray<float, 1> wk_moldens;
    // (maxlay) order in which the latent moves visit the layers
    FArray<int, 1> lay_order;
    // (nmols) order in which the latent moves visit the molecules
    FArray<int, 1> mol_order;

    template <class F>
    void for_each_array(F&& f) {
        f(thick); f(thick_int); f(prf_start); f(amnt); f(atconc); f(flagdx); f(flag_gamma_thick);
        f(formula_layer); f(roi_reallayer_formula); f(mcmrough); f(mcsrough); f(roughpar);
        f(roughpar_fit); f(fvol_sphere); f(didj); f(amnt_old); f(wk_atconc); f(didj_wk);
        f(wk_molcomp); f(wk_molsubcomp); f(wk_moldens); f(lay_order); f(mol_order);
    }
};

// gamma_thickness: thickness points and weights of layers with gamma-distributed thickness.
struct GammaThickness {
    // Gamma-distributed thickness.
    // (0:maxlay) nominal thickness of each layer while the recursion overwrites thick
    FArray<float, 1> thick0;
    // (0:maxlay) probability of the current thickness point of each layer
    FArray<float, 1> p_thick_lay;
    // (0:maxlay) step of the grid of thickness points of each layer
    FArray<float, 1> step_gamma;
    // (maxlay, 2*max_gamma_points+10) thickness point (centre of its interval) of each interval of
    // each layer
    FArray<float, 2> x_gamma_center;
    // (maxlay, 0:2*max_gamma_points+10) boundaries of the thickness intervals of each layer
    FArray<float, 2> x_gamma_limits;
    // (maxlay) shape parameter of the gamma distribution of the layer thickness
    FArray<float, 1> alfa_gamma;
    // (maxlay) rate parameter of that distribution
    FArray<float, 1> beta_gamma;
    // (maxlay) number of thickness points of each gamma-thickness layer
    FArray<int, 1> npts_gamma;

    template <class F>
    void for_each_array(F&& f) {
        f(thick0); f(p_thick_lay); f(step_gamma); f(x_gamma_center); f(x_gamma_limits);
        f(alfa_gamma); f(beta_gamma); f(npts_gamma);
    }
};

// sample_molecule: the molecules of the structure file.
struct SampleMolecule {
    // Molecules and sub-molecules.
    // (nmols) number of sub-molecules of each molecule
    FArray<int, 1> nsubmol;
    // (nmols) the molecule is written with sub-molecules in parentheses
    FArray<bool, 1> flag_submol;

    // Depth and concentration limits of the molecules.
    // (nmols) lower end of the depth window of the molecule
    FArray<float, 1> mindepth;
    // (nmols) upper end of the depth window
    FArray<float, 1> maxdepth;
    // (nmols) lowest concentration of the molecule inside its window
    FArray<float, 1> minconc;
    // (nmols) highest concentration of the molecule inside its window
    FArray<float, 1> maxconc;
    // (nmols) list of the molecules that have concentration limits
    FArray<int, 1> mol_conc_list;
    // (nmols) list of the molecules that have a depth window
    FArray<int, 1> mol_depth_list;
    // (nmols) list of the molecules whose concentration line begins with D
    FArray<int, 1> mol_d_list;
    // (nmols) list of the molecules whose concentration line is an ordinary one (or begins with S
    // or F), in file order
    FArray<int, 1> mol_free_list;

    // Molecule definitions as written.
    // (nmols+2) definition of each molecule as written in the structure file
    FArray<std::string, 1> molname;
    // (nmols+2) copy of molname taken when the structure file is read
    FArray<std::string, 1> molname_in;

    template <class F>
    void for_each_array(F&& f) {
        f(nsubmol); f(flag_submol); f(mindepth); f(maxdepth); f(minconc); f(maxconc);
        f(mol_conc_list); f(mol_depth_list); f(mol_d_list); f(mol_free_list); f(molname);
        f(molname_in);
    }
};

// sample_submolecule: sub-molecules of each molecule (i molecule, j sub-molecule, k element
// position within the sub-molecule).
struct SampleSubmolecule {
    // Sub-molecules.
    // (nmols, maxsubmol) number of elements of each sub-molecule
    FArray<int, 2> nelsubmol;
    // (nmols, maxsubmol) fraction of each sub-molecule in its molecule
    FArray<float, 2> molsubcomp;
    // (nmols, maxsubmol) atomic density of each sub-molecule, 1e22 at/cm3
    FArray<float, 2> moldens;
    // (nmols, maxsubmol) no density was given for the sub-molecule; it is computed from its
    // elements
    FArray<bool, 2> flag_moldens_calc;
    // (nmols, maxsubmol, nels) atomic fraction of element k in sub-molecule j of molecule i
    FArray<float, 3> molcomp;
    // (nmols, maxsubmol, nels) position in the sample's elements of element k of sub-molecule j of
    // molecule i
    FArray<int, 3> molcomp_el;
    // (nmols, maxsubmol, nels) molcomp as first read, the proportions used when a composition is
    // renormalised
    FArray<float, 3> molcomp0;
    // (nmols, maxsubmol) molsubcomp as first read
    FArray<float, 2> molsubcomp0;
    // (nmols, maxsubmol) moldens as first read
    FArray<float, 2> moldens0;

    // Markov-chain results.
    // (nmols, maxsubmol, nels) mean of each composition entry
    FArray<float, 3> mcm_comp;
    // (nmols, maxsubmol, nels) standard deviation of each composition entry
    FArray<float, 3> mcs_comp;
    // (nmols, maxsubmol) mean of each sub-molecule fraction
    FArray<float, 2> mcm_subcomp;
    // (nmols, maxsubmol) standard deviation of each sub-molecule fraction
    FArray<float, 2> mcs_subcomp;
    // (nmols, maxsubmol) mean of each density
    FArray<float, 2> mcm_moldens;
    // (nmols, maxsubmol) standard deviation of each density
    FArray<float, 2> mcs_moldens;

    // Element names as written.
    // (nmols, maxsubmol, nels) name of each element of each sub-molecule of each molecule, as
    // written
    FArray<std::string, 3> molcomp_name;

    template <class F>
    void for_each_array(F&& f) {
        f(nelsubmol); f(molsubcomp); f(moldens); f(flag_moldens_calc); f(molcomp); f(molcomp_el);
        f(molcomp0); f(molsubcomp0); f(moldens0); f(mcm_comp); f(mcs_comp); f(mcm_subcomp);
        f(mcs_subcomp); f(mcm_moldens); f(mcs_moldens); f(molcomp_name);
    }
};

// molecule_fit_list: the three lists of fitted molecular quantities.
struct MoleculeFitList {
    // Number of entries of the three lists (stoichiometries, sub-molecule fractions,
    // densities); one entry per molecule with at least one fitted quantity of the kind.
    int nfitcomp = 0;
    int nfitsub = 0;
    int nfitdens = 0;

    // Fitted molecular quantities.
    // (nmols) molecules with fitted stoichiometries, in list order
    FArray<int, 1> fitcomp_mol;
    // (nmols, maxsubmol) per listed molecule and sub-molecule, the number of fitted
    // stoichiometries
    FArray<int, 2> fitcomp_n;
    // (nmols, maxsubmol, nels) per listed molecule and sub-molecule, the element positions whose
    // stoichiometry is fitted
    FArray<int, 3> fitcomp_el;
    // (nmols) molecules with fitted sub-molecule fractions
    FArray<int, 1> fitsub_mol;
    // (nmols) per listed molecule, the number of fitted fractions
    FArray<int, 1> fitsub_n;
    // (nmols, maxsubmol) per listed molecule, the sub-molecules whose fraction is fitted
    FArray<int, 2> fitsub_sub;
    // (nmols) molecules with fitted sub-molecule densities
    FArray<int, 1> fitdens_mol;
    // (nmols) per listed molecule, the number of fitted densities
    FArray<int, 1> fitdens_n;
    // (nmols, maxsubmol) per listed molecule, the sub-molecules whose density is fitted
    FArray<int, 2> fitdens_sub;

    template <class F>
    void for_each_array(F&& f) {
        f(fitcomp_mol); f(fitcomp_n); f(fitcomp_el); f(fitsub_mol); f(fitsub_n); f(fitsub_sub);
        f(fitdens_mol); f(fitdens_n); f(fitdens_sub);
    }
};

}  // namespace vlk
