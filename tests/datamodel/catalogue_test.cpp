// The per-sample arrays: extents, lower bounds and initial values after the two allocation
// blocks, the conditional groups, release, and a second sample with other counts.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "datamodel/alloc_blocks.h"
#include "platform/run_stop.h"

namespace vlk {
namespace {

// The defaults mostly differ, so a table given the wrong count shows it in its bounds:
// nchcompr_max is 64 against 128 for nch_original, inlays 20 against 30 for icross. ngeom and
// nmols are both 2, which the default shapes cannot tell apart. The last three members switch on
// the conditional tables and are off here.
struct Counts {
    int ngeom = 2;
    int nels = 3;
    int nmols = 2;
    int nelstot_final = 4;
    int nchcompr_max = 64;
    int nch_original = 128;
    int inlays = 20;
    int icross = 30;
    int innstop = 40;
    int nzeta = 50;
    int nrp_ndepth = 0;
    int nrp_ne0 = 0;
    bool flag_newbag = false;
};

// The fixed maxima as the start-up sets them.
void set_maxima(RunConstants& rc) {
    // The maxima must stand before ALLOC_VARS_1, which sizes tables from them: maxlay = 100 gives
    // thick the bounds 0..100, npargeo = 11 gives exp_par 11 rows, nfoil_energies = 1000 gives
    // deltfoil 0..1000.
    rc.maxlay = 100;
    rc.maxsubmol = 10;
    rc.maxfoillay = 10;
    rc.npargeo = 11;
    rc.maxnr = 5000;
    rc.maxstopfile = 3000;
    rc.nfoil_energies = 1000;
    rc.max_gamma_points = 100;
}

// Sample 2 of a batch of two samples gets the counts c.
void set_counts(Vlkcom& v, const Counts& c) {
    Sizing& s = v.sizing;
    s.nspec = 2;
    // Allocated anew on each call, even when the table of an earlier sample still exists, because
    // DEALLOC_VARS leaves it in place.
    s.ngeom.allocate("ngeom", 2);
    // Sample 1 gets a count that no default has: a block reading the entry of the wrong sample
    // would give 7 where the shapes expect 2.
    s.ngeom(1) = 7;
    s.ngeom(2) = c.ngeom;
    v.isample = 2;
    s.nels = c.nels;
    s.nmols = c.nmols;
    s.nelstot_final = c.nelstot_final;
    s.nchcompr_max = c.nchcompr_max;
    s.nch_original = c.nch_original;
    s.inlays = c.inlays;
    s.icross = c.icross;
    s.innstop = c.innstop;
    s.nzeta = c.nzeta;
    s.nrp_ndepth = c.nrp_ndepth;
    s.nrp_ne0 = c.nrp_ne0;
    s.flag_newbag = c.flag_newbag;
}

// Maxima and counts come first because the allocations read them, then the tables made outside the
// two blocks, then the blocks. A test that calls this twice on one v calls DEALLOC_VARS in
// between.
void allocate_sample(Vlkcom& v, const Counts& c) {
    set_maxima(v.run_constants);
    set_counts(v, c);
    v.geometry_setup.nmols_stop.allocate("nmols_stop", c.ngeom);  // the settings pre-scan
    // The low-energy pass makes its tables on its first use in a sample.
    v.depth_slab.lowe_rows.allocate("lowe_rows", c.ngeom, c.nels, 3);
    // inlays + 1 = 21 entries by default, the same depth extent as slab_conc and ein_el.
    v.depth_slab.lowe_spread.allocate("lowe_spread", c.ngeom, c.nels, 4, c.inlays + 1);
    v.depth_slab.lowe_beam.allocate("lowe_beam", c.ngeom, c.nels, 2, c.inlays + 1);
    ALLOC_VARS_1(v);
    // Has to follow the first block: it replaces element tables that ALLOC_VARS_1 made.
    ALLOC_VARS_2(v);
}

// Both bounds are inclusive, so {0, 100} means 101 entries, and an empty dimension has hi below
// lo, as in {1, 0}.
struct Dim {
    std::int64_t lo;
    std::int64_t hi;
};

// Dimensions are numbered from 1, as lbound and ubound take them, so d[0] holds dimension 1. The
// result no longer depends on the array's type or rank.
template <class A>
std::vector<Dim> dims_of(const A& a) {
    std::vector<Dim> d;
    for (int k = 1; k <= A::rank; ++k) d.push_back({a.lbound(k), a.ubound(k)});
    return d;
}

// got is filled by dims_of while the list is built, which lets arrays of different types and ranks
// share one list.
struct ShapeCase {
    const char* name;
    std::vector<Dim> got;
    std::vector<Dim> want;
};

void expect_shapes(const std::vector<ShapeCase>& cases) {
    for (const ShapeCase& c : cases) {
        // A wrong rank ends this helper at once, since the loop below could index past the shorter
        // list. The remaining cases then go unchecked, though the calling test runs on. A wrong
        // bound is reported and the comparison continues.
        ASSERT_EQ(c.got.size(), c.want.size()) << c.name;
        for (std::size_t k = 0; k < c.want.size(); ++k) {
            EXPECT_EQ(c.got[k].lo, c.want[k].lo) << c.name << " dimension " << k + 1;
            EXPECT_EQ(c.got[k].hi, c.want[k].hi) << c.name << " dimension " << k + 1;
        }
    }
}

int count_allocated(Vlkcom& v) {
    int n = 0;
    // The lambda takes auto& because the arrays visited differ in element type and rank.
    for_each_sample_array(v, [&](auto& a) { n += a.allocated() ? 1 : 0; });
    return n;
}

// Arrays of the conditional groups.
constexpr int kNrpTables = 8;
// Tables that flag_newbag adds. With the 8 of resonance profiling they are the 28 by which a
// sample with all switches on (616) exceeds one with none (588).
constexpr int kLatentTables = 20;

// All the switches are on, since a conditional table left out would fail the allocated() check.
TEST(SampleArrays, EveryArrayExistsUnderItsOwnNameAfterBothBlocks) {
    Vlkcom v;
    Counts c;
    c.nrp_ndepth = 2;
    c.nrp_ne0 = 5;
    c.flag_newbag = true;
    allocate_sample(v, c);
    std::set<std::string> names;
    int n = 0;
    for_each_sample_array(v, [&](auto& a) {
        // Counted before the checks, so a failure gives the array's place in the visit, from 1,
        // even if it has no name.
        ++n;
        EXPECT_TRUE(a.allocated()) << "array number " << n;
        EXPECT_FALSE(a.name().empty()) << "array number " << n;
        // insert returns second = false when the set already holds the name. Names have to be
        // distinct because a failed allocation identifies the array by its name alone.
        EXPECT_TRUE(names.insert(a.name()).second) << "name used twice: " << a.name();
    });
    EXPECT_EQ(n, 616);  // 612 arrays of the two blocks, nmols_stop and the low-energy pass's three
}

TEST(SampleArrays, FirstBlockShapes) {
    Vlkcom v;
    allocate_sample(v, Counts{});
    // Both bounds are compared, as the lower one is not always 1: deltfoil begins at 0 and
    // de_beamfoil at -1. Among the derived lengths, molname has nmols + 2 = 4 entries and
    // f_d_ascatt has nelstot_final + nmols = 6 in its second dimension.
    expect_shapes({
        {"calc_ds", dims_of(v.ds_tables.calc_ds), {{1, 2}, {1, 92}}},
        {"recoi1", dims_of(v.ds_setup.recoi1), {{1, 3}, {1, 5000}}},
        {"exp_par", dims_of(v.geo_params.exp_par), {{1, 11}, {1, 2}}},
        {"deltfoil", dims_of(v.detector_setup.deltfoil), {{0, 1000}, {1, 2}}},
        {"de_beamfoil", dims_of(v.detector_setup.de_beamfoil), {{1, 2}, {-1, 1}}},
        {"cpfoil", dims_of(v.foil_tables.cpfoil), {{1, 92}, {1, 2}, {1, 10}}},
        {"fsigfact_ds", dims_of(v.isotope_kinematics.fsigfact_ds), {{1, 3}, {1, 2}, {1, 2}}},
        {"thick", dims_of(v.sample_layer.thick), {{0, 100}}},
        {"amnt", dims_of(v.depth_slab.amnt), {{1, 3}, {1, 100}}},
        {"prf_start", dims_of(v.sample_layer.prf_start), {{0, 100}}},
        {"molcomp", dims_of(v.sample_submolecule.molcomp), {{1, 2}, {1, 10}, {1, 3}}},
        {"sl_thickr", dims_of(v.mcmc_steps.sl_thickr), {{0, 100}}},
        {"thickg", dims_of(v.grid_search.thickg), {{1, 100}}},
        {"xparx", dims_of(v.geo_params.xparx), {{1, 2}, {1, 11}, {1, 3}}},
        {"s_stopfile", dims_of(v.stopping_set.s_stopfile), {{0, 3000}}},
        {"mol_own_stop", dims_of(v.stopping_set.mol_own_stop), {{1, 2}, {1, 2}, {1, 2}}},
        {"x_gamma_center", dims_of(v.gamma_thickness.x_gamma_center), {{1, 100}, {1, 210}}},
        {"x_gamma_limits", dims_of(v.gamma_thickness.x_gamma_limits), {{1, 100}, {0, 210}}},
        {"fit_par", dims_of(v.geo_params.fit_par), {{1, 11}, {1, 2}}},
        {"xnr", dims_of(v.xsec_table.xnr), {{0, 5000}, {1, 3}, {1, 2}}},
        {"sl_ynr", dims_of(v.mcmc_steps.sl_ynr), {{1, 5000}, {1, 3}, {1, 2}}},
        {"ds_pair_work", dims_of(v.xsec_work.ds_pair_work), {{1, 16928}}},
        {"xe_sc", dims_of(v.sigmacalc_table.xe_sc), {{1, 5000}, {1, 3}, {1, 2}, {1, 2}}},
        {"change_sigma_function", dims_of(v.xsec_fit.change_sigma_function), {{1, 2}, {1, 5000}}},
        {"chucoef", dims_of(v.straggling_tables.chucoef), {{1, 4}, {1, 92}}},
        {"dl_par", dims_of(v.mcmc_deltas.dl_par), {{1, 2}, {1, 11}}},
        {"roi_lo", dims_of(v.geometry_setup.roi_lo), {{1, 2}, {1, 5}}},
        {"f_d_ascatt", dims_of(v.spread_setup.f_d_ascatt), {{1, 3}, {1, 6}, {1, 2}}},
        {"nonrut_form", dims_of(v.xsec_table.nonrut_form), {{1, 3}, {1, 2}, {1, 3}}},
        {"el_symbol", dims_of(v.sample_element.el_symbol), {{1, 92}}},
        {"foil_name", dims_of(v.foil_tables.foil_name), {{1, 92}, {1, 2}, {1, 10}}},
        {"molname", dims_of(v.sample_molecule.molname), {{1, 4}}},
        {"nonrut_file", dims_of(v.xsec_table.nonrut_file), {{1, 3}, {1, 2}, {1, 2}}},
        {"PIXEDATA", dims_of(v.pixe_records.PIXEDATA), {{1, 2}, {1, 3}}},
        {"geo_time", dims_of(v.geometry_setup.geo_time), {{1, 2}}},
    });
}

TEST(SampleArrays, SecondBlockShapes) {
    Vlkcom v;
    Counts c;
    c.nrp_ndepth = 2;
    c.nrp_ne0 = 5;
    c.flag_newbag = true;
    allocate_sample(v, c);
    // Lengths worked out from the counts: inlays + 1 = 21 for the depth tables, nelstot_final +
    // nmols = 4 + 2 = 6 for the element tables, nmols + 1 = 3 for erc. From nchcompr_max = 64,
    // values spans -64..64, dsigmad ends at 2 * 64 = 128, effi at 2 * 64 + 1 = 129 and aux_rj at 4
    // * 64 + 1 = 257.
    expect_shapes({
        {"dataorig", dims_of(v.spectrum_set.dataorig), {{1, 128}, {1, 2}}},
        {"partial", dims_of(v.partial_spectra.partial), {{1, 3}, {1, 64}, {1, 2}}},
        {"slab_conc", dims_of(v.depth_slab.slab_conc), {{1, 21}, {1, 92}}},
        {"ein_el", dims_of(v.depth_slab.ein_el), {{1, 21}, {1, 6}}},
        {"ntot_int", dims_of(v.depth_tables.ntot_int), {{1, 2}, {1, 21}}},
        {"MIST", dims_of(v.sample_element.MIST), {{1, 6}, {1, 6}}},
        {"z2", dims_of(v.sample_element.z2), {{1, 6}}},
        {"nnstop", dims_of(v.stopping_set.nnstop), {{1, 6}, {0, 40}, {1, 2}, {1, 2}}},
        {"mcoeff", dims_of(v.stopping_set.mcoeff), {{1, 2}, {1, 2}, {1, 6}, {1, 8}}},
        {"stop_file", dims_of(v.stopping_set.stop_file), {{1, 2}, {1, 2}, {1, 6}}},
        {"aux1_nnstop", dims_of(v.stopping_set.aux1_nnstop), {{1, 5000}}},
        {"values", dims_of(v.response_tables.values), {{-64, 64}}},
        {"effi", dims_of(v.detector_setup.effi), {{0, 129}, {1, 2}}},
        {"dsigmad", dims_of(v.synthesis_memory(2).dsigmad), {{0, 128}}},
        {"fit_lo", dims_of(v.synthesis_memory(2).fit_lo), {{1, 5}}},
        {"aux_rj", dims_of(v.response_tables.aux_rj), {{0, 257}}},
        {"indexnr", dims_of(v.xsec_table.indexnr), {{0, 30}, {1, 3}, {1, 2}}},
        {"nonrutcs", dims_of(v.xsec_table.nonrutcs), {{1, 3}, {0, 30}, {1, 2}}},
        {"y_sc", dims_of(v.sigmacalc_table.y_sc), {{1, 50}, {0, 30}, {1, 3}, {1, 2}, {1, 2}}},
        {"x_as", dims_of(v.depth_tables.x_as), {{1, 3}, {1, 6}, {0, 30}, {1, 2}}},
        {"depth", dims_of(v.depth_tables.depth), {{1, 2}, {1, 3}, {1, 4}, {1, 21}}},
        {"zeta_stragg", dims_of(v.straggling_tables.zeta_stragg), {{1, 2}, {1, 6}, {0, 50}, {1, 2}}},
        {"e0_nrp", dims_of(v.nrp_xsec.e0_nrp), {{1, 2}, {1, 5}}},
        {"de_depth_nrp", dims_of(v.nrp_xsec.de_depth_nrp), {{1, 2}, {1, 5}, {1, 2}, {1, 21}}},
        {"flux_nrp", dims_of(v.depth_slab.flux_nrp), {{1, 21}}},
        {"erc", dims_of(v.mcmc_stats.erc), {{1, 500}, {1, 3}}},
        {"erc_stop", dims_of(v.mcmc_stats.erc_stop), {{0, 40}}},
        {"dl_mcoeff", dims_of(v.mcmc_deltas.dl_mcoeff), {{1, 6}, {1, 8}}},
        {"daxx", dims_of(v.smoothing_work.daxx), {{0, 63}}},
        {"rough2", dims_of(v.depth_slab.rough2), {{1, 21}, {1, 3}}},
        {"b_ijk", dims_of(v.partial_spectra.b_ijk), {{1, 2}, {1, 3}, {1, 100}, {1, 64}}},
        {"latent_diff", dims_of(v.fit_target.latent_diff), {{1, 64}, {1, 2}}},
        {"wk_molsubcomp", dims_of(v.sample_layer.wk_molsubcomp), {{1, 10}}},
        {"element_sum", dims_of(v.scratch_buffers.element_sum), {{1, 64}}},
        {"pileup_double", dims_of(v.scratch_buffers.pileup_double), {{1, 128}}},
    });
}

TEST(SampleArrays, LengthRulesThatTakeAMaximum) {
    // Few channels: the scratch vectors follow the extended element count, partial keeps
    // three element rows, stop_file two entries.
    Vlkcom v;
    Counts c;
    // These counts push the plain lengths below their minimum: nels = 1 would give partial one row
    // and nelstot_final + nmols = 1 would give stop_file one entry, but they keep 3 and 2.
    c.nels = 1;
    c.nmols = 0;
    c.nelstot_final = 1;
    c.nchcompr_max = 4;
    c.innstop = 3000;
    allocate_sample(v, c);
    EXPECT_EQ(v.partial_spectra.partial.extent(1), 3);
    EXPECT_EQ(v.stopping_set.stop_file.extent(3), 2);
    // Twice innstop = 3000. At the default innstop = 40, the sibling aux1_nnstop has 5000 entries
    // instead.
    EXPECT_EQ(v.stopping_set.aux2_nnstop.extent(1), 6000);
    // The scratch length is the larger of nchcompr_max and nelstot_final + nmols, here max(4, 1) =
    // 4. pileup_shape takes twice that.
    EXPECT_EQ(v.scratch_buffers.measured_kept.extent(1), 4);
    EXPECT_EQ(v.scratch_buffers.pileup_shape.extent(1), 8);
    DEALLOC_VARS(v);
    // Now the element count wins: 1 + 11 = 12 exceeds the 4 channels, so ndp_line_y gets 12
    // entries and pileup_free 24.
    c.nmols = 11;
    c.nelstot_final = 1;
    allocate_sample(v, c);
    EXPECT_EQ(v.scratch_buffers.ndp_line_y.extent(1), 12);
    EXPECT_EQ(v.scratch_buffers.pileup_free.extent(1), 24);
}

TEST(SampleArrays, InitialValuesThatAreNotZero) {
    Vlkcom v;
    allocate_sample(v, Counts{});
    for (bool b : v.isotope_kinematics.fsigfact_ds.flat()) EXPECT_TRUE(b);
    for (float f : v.detector_setup.factornil.flat()) EXPECT_EQ(f, -1.0f);
    for (const StoppingModel m : v.stopping_set.stop_model.flat()) EXPECT_EQ(m, StoppingModel::kZbl2000);
    for (float f : v.stopping_set.scalese.flat()) EXPECT_EQ(f, 1.0f);
    for (int n : v.gamma_thickness.npts_gamma.flat()) EXPECT_EQ(n, 1);
    // A loop over an empty array passes without checking anything, so the size is asserted as
    // well.
    EXPECT_EQ(v.stopping_set.stop_model.size(), 2u * 2u * 6u);
    EXPECT_EQ(v.sample_layer.nprf_start, 0);
    // The probes sit at the upper bounds, to see that the initial values reach the end: 100 is
    // maxlay, and (2, 3) below is ngeom and nels.
    EXPECT_EQ(v.sample_layer.prf_start(100), "");
    EXPECT_EQ(v.pixe_records.PIXEDATA(2, 3).pixe_z, 0);
    EXPECT_EQ(v.spectrum_set.PIXEFIT_tot(2, 3)[23], 0.0);
    EXPECT_EQ(v.geo_params.exp_par(exp_slot::kFwhmSlope, 2), 0.0f);
    EXPECT_EQ(v.pileup_setup.pileup_model(2), 0);
}

// Runs the blocks one at a time to look at the state between them. Values put into z2 or m there
// do not survive ALLOC_VARS_2, so code that needs them later must store them again; nisot is kept.
TEST(SampleArrays, ElementTablesAreReplacedByTheSecondBlock) {
    Vlkcom v;
    set_maxima(v.run_constants);
    set_counts(v, Counts{});
    ALLOC_VARS_1(v);
    EXPECT_EQ(v.sample_element.MIST.extent(1), 3);  // nels
    EXPECT_EQ(v.sample_element.rho.extent(1), 3);
    EXPECT_EQ(v.sample_element.z2.extent(1), 6);  // nelstot_final + nmols
    EXPECT_FALSE(v.sample_element.vfermi.allocated());
    v.sample_element.z2(1) = 14;  // what the element loader stores between the blocks
    v.sample_element.m(1) = 28.086f;
    v.sample_element.nisot(1) = 3;
    ALLOC_VARS_2(v);
    EXPECT_EQ(v.sample_element.MIST.extent(1), 6);
    EXPECT_EQ(v.sample_element.ISMASS.extent(2), 6);
    EXPECT_EQ(v.sample_element.rho.extent(1), 6);
    // z2 had 6 entries before the second block too, yet the stored 14 is gone: the table is made
    // afresh even when its length does not change.
    EXPECT_EQ(v.sample_element.z2(1), 0);
    EXPECT_EQ(v.sample_element.m(1), 0.0f);
    EXPECT_EQ(v.sample_element.nisot(1), 3);  // not replaced
}

TEST(SampleArrays, ConditionalGroupsFollowTheirSwitches) {
    Vlkcom v;
    Counts c;
    allocate_sample(v, c);  // neither resonance profiling nor latent variables
    EXPECT_FALSE(v.nrp_xsec.e0_nrp.allocated());
    EXPECT_FALSE(v.depth_slab.ntot_nrp.allocated());
    EXPECT_FALSE(v.partial_spectra.b_ijk.allocated());
    EXPECT_FALSE(v.fit_target.latent_diff.allocated());
    EXPECT_FALSE(v.sample_layer.mol_order.allocated());
    // tz depends on neither switch, which shows that the second block did run.
    EXPECT_TRUE(v.depth_slab.tz.allocated());
    // Measured rather than written as a number, so the comparison below still holds when an
    // unconditional table is added.
    const int without = count_allocated(v);
    DEALLOC_VARS(v);

    c.nrp_ndepth = 1;
    c.nrp_ne0 = 3;
    c.flag_newbag = true;
    allocate_sample(v, c);
    // After the blocks the flag no longer tells whether the latent tables exist, and set_counts
    // has to set it again for each sample that wants them.
    EXPECT_FALSE(v.sizing.flag_newbag);  // the block leaves it false
    EXPECT_EQ(count_allocated(v), without + kNrpTables + kLatentTables);
}

TEST(SampleArrays, ReleaseLeavesNothingAllocatedWhateverTheSwitchesSayLater) {
    Vlkcom v;
    Counts c;
    c.nrp_ndepth = 2;
    c.nrp_ne0 = 4;
    c.flag_newbag = true;
    allocate_sample(v, c);
    // A release guided by the switches would now skip the resonance tables, and the latent ones
    // too, as flag_newbag is already false. It has to go by what is allocated.
    v.sizing.nrp_ndepth = 0;  // changed while the sample ran
    v.sizing.flag_formula = true;
    DEALLOC_VARS(v);
    EXPECT_EQ(count_allocated(v), 0);
    EXPECT_FALSE(v.synthesis_memory.allocated());
    EXPECT_FALSE(v.sizing.flag_newbag);
    // ngeom holds the counts of the whole batch; releasing it with one sample would lose those of
    // the others.
    EXPECT_TRUE(v.sizing.ngeom.allocated());  // a batch table, not a sample array
    DEALLOC_VARS(v);  // nothing left to release
    EXPECT_EQ(count_allocated(v), 0);
}

TEST(SampleArrays, SecondSampleGetsItsOwnShapesAndFreshValues) {
    Vlkcom v;
    allocate_sample(v, Counts{});
    // Marks are left in places that exist in both samples, so a table reused without being filled
    // again would show them. thick keeps the bounds 0..100 in both.
    v.sample_layer.thick(5) = 123.f;
    v.stopping_set.stop_model(1, 1, 1) = StoppingModel::kUserTable;
    v.geometry_setup.is_rbs(2) = true;
    // Each synthesis_memory entry is a record with scalars and tables of its own, so one of each
    // is marked.
    v.synthesis_memory(2).low_shift = 7;
    v.synthesis_memory(2).dsigmad(3) = 0.5f;
    DEALLOC_VARS(v);

    Counts c;
    c.ngeom = 5;
    c.nels = 7;
    c.nmols = 0;
    c.nelstot_final = 9;
    c.nchcompr_max = 1024;
    allocate_sample(v, c);
    EXPECT_EQ(v.sample_layer.thick(5), 0.0f);
    EXPECT_EQ(v.stopping_set.stop_model(1, 1, 1), StoppingModel::kZbl2000);
    EXPECT_FALSE(v.geometry_setup.is_rbs(2));
    EXPECT_EQ(v.synthesis_memory(2).low_shift, 0);
    EXPECT_EQ(v.synthesis_memory(2).dsigmad(3), 0.0f);
    // With the new counts dsigmad ends at 2 * 1024 = 2048, ein_el has 9 + 0 = 9 columns, molname 0
    // + 2 = 2 entries and erc 0 + 1 = 1 column. atconc has nmols = 0 rows: allocated, but empty.
    expect_shapes({
        {"dsigmad", dims_of(v.synthesis_memory(5).dsigmad), {{0, 2048}}},
        {"is_rbs", dims_of(v.geometry_setup.is_rbs), {{1, 5}}},
        {"totspc", dims_of(v.spectrum_set.totspc), {{1, 1024}, {1, 5}}},
        {"ein_el", dims_of(v.depth_slab.ein_el), {{1, 21}, {1, 9}}},
        {"atconc", dims_of(v.sample_layer.atconc), {{1, 0}, {1, 100}}},
        {"molname", dims_of(v.sample_molecule.molname), {{1, 2}}},
        {"erc", dims_of(v.mcmc_stats.erc), {{1, 500}, {1, 1}}},
        {"xnr", dims_of(v.xsec_table.xnr), {{0, 5000}, {1, 7}, {1, 5}}},
    });
}

// A count of zero or less has to give an allocated array without entries, not a failure. Lengths
// with a constant part or a minimum keep some entries all the same.
TEST(SampleArrays, ZeroAndNegativeCountsGiveEmptyArrays) {
    Vlkcom v;
    Counts c;
    c.ngeom = 0;
    c.nels = -2;
    c.nmols = -1;
    c.nelstot_final = -2;
    c.nchcompr_max = 0;
    c.inlays = 0;
    c.icross = 0;
    allocate_sample(v, c);
    EXPECT_TRUE(v.ds_tables.calc_ds.allocated());
    EXPECT_EQ(v.ds_tables.calc_ds.size(), 0u);
    EXPECT_EQ(v.detector_setup.deltfoil.size(), 0u);
    EXPECT_EQ(v.derived_tables.recoi.size(), 0u);
    EXPECT_EQ(v.sample_element.m.size(), 0u);  // nelstot_final + nmols < 0
    EXPECT_EQ(v.sample_layer.thick.size(), 101u);
    EXPECT_EQ(v.spectrum_set.data.size(), 0u);
    EXPECT_EQ(v.response_tables.values.size(), 1u);  // index 0 only
    // Bounds 0 .. 2 * 0 + 1, so two entries remain; aux_rj, which ends at 4 * 0 + 1, also keeps
    // two.
    EXPECT_EQ(v.detector_setup.effi.extent(1), 2);
    EXPECT_EQ(v.response_tables.aux_rj.size(), 2u);
    EXPECT_EQ(v.smoothing_work.sdata.size(), 0u);
    EXPECT_EQ(v.depth_slab.slab_atoms.size(), 1u);  // inlays + 1
    EXPECT_EQ(v.xsec_table.indexnr.extent(1), 1);  // grid point 0
    EXPECT_EQ(v.partial_spectra.partial.extent(1), 3);
    EXPECT_EQ(v.sample_molecule.molname.size(), 1u);  // nmols + 2
    // Twice max(0, -2 - 1) = 0: the negative element count does not reach the length.
    EXPECT_EQ(v.scratch_buffers.pileup_shape.size(), 0u);
}

TEST(SampleArrays, AnArrayTooLargeForMemoryEndsTheRunWithItsName) {
    Vlkcom v;
    Counts c;
    // recoi1 is nels by 5000, so 2e9 * 5000 = 1e13 entries. nels still fits a 32-bit int but the
    // product does not, so the size must be computed in a wider type.
    c.nels = 2000000000;  // recoi1 would take 40 TB
    // allocate_sample would not do here: its low-energy tables also grow with nels and come before
    // the blocks, so the failure could carry another name.
    set_maxima(v.run_constants);
    set_counts(v, c);
    try {
        ALLOC_VARS_1(v);
        FAIL() << "allocation did not fail";
    } catch (const RunStop& e) {
        EXPECT_STREQ(e.what(), "Memory allocation problem with recoi1");
        EXPECT_EQ(e.status(), 1);
    }
}

}  // namespace
}  // namespace vlk
