// Per-sample sizing: a batch of two samples sized, released and sized again; the internal
// grids that tabulated cross sections ask for; the cross-section names; the switch of the
// latent-variable tables.
#include "control/sample_sizing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "control/batch_file.h"
#include "control/control_files.h"
#include "control/fundamental.h"
#include "input/mcmc_settings.h"
#include "datamodel/alloc_blocks.h"
#include "datamodel/batch_tables.h"
#include "support/fake_platform.h"
#include "support/sample_setup.h"

namespace vlk::testing {
namespace {

namespace fs = std::filesystem;

// The environment names the shipped installation folder.
class InstallPlatform : public FakePlatform {
public:
    // Any other variable is reported as unset, so the environment of the machine that runs the
    // tests has no influence. The name is compared exactly, without folding case.
    std::optional<std::string> getenv_ignore_case(const std::string& name) override {
        if (name == "DAVEZEV") return std::string(VLK_SOURCE_DIR) + "/data";
        return std::nullopt;
    }
};

// A run as the main program has it before its first sample: start-up constants, the
// fixed grid sizes, no compression, and the batch file read.
struct BatchRun {
    // Must be declared before state: make writes the pointer while state is being initialised, and
    // a later declaration would reset it to null afterwards. The platform belongs to state, and
    // this pointer only gives access to its console.
    InstallPlatform* platform = nullptr;
    std::unique_ptr<Vlkcom> state;
    Vlkcom& v;

    // The steps run in the order a batch needs: constants and fixed values first, then the
    // options, then the batch tables, and last SPEC, which reads the batch file named in the
    // options. The value 32768 is what READTCN stores for no compression.
    explicit BatchRun(const std::string& batch) : state(make(platform)), v(*state) {
        FUNDAMENTAL(v);
        set_fixed_run_values(v);
        v.run_options.max_channels = 32768;
        v.run_options.batch_file = batch;
        ALLOC_VARS_0(v);
        SPEC(v);
    }

    // Console lines written since line `from`.
    std::vector<std::string> console_from(std::size_t from) const {
        // The argument is a line count taken earlier from the same console, so it cannot exceed
        // the present size; an equal count gives an empty list.
        const std::vector<std::string> all = platform->console_lines();
        return {all.begin() + static_cast<std::ptrdiff_t>(from), all.end()};
    }

private:
    // Static because it runs before the object is complete. The raw pointer is taken before the
    // move, after which fake is empty.
    static std::unique_ptr<Vlkcom> make(InstallPlatform*& p) {
        auto fake = std::make_unique<InstallPlatform>();
        p = fake.get();
        return std::make_unique<Vlkcom>(std::move(fake));
    }
};

// Lists lower and upper bound of each dimension in turn, so an array of 9 by 6 counted from 1
// gives {1, 9, 1, 6}. Comparing bounds rather than sizes also catches an array that starts at 0
// instead of 1.
template <class A>
std::vector<std::int64_t> shape(const A& a) {
    std::vector<std::int64_t> s;
    for (int d = 1; d <= A::rank; ++d) {
        s.push_back(a.lbound(d));
        s.push_back(a.ubound(d));
    }
    return s;
}

// Counts the arrays that for_each_sample_array visits and that hold storage. The lambda is generic
// because the arrays differ in type and rank. Zero is expected after each DEALLOC_VARS.
int allocated_arrays(Vlkcom& v) {
    int n = 0;
    for_each_sample_array(v, [&n](auto& a) { n += a.allocated() ? 1 : 0; });
    return n;
}

// Sample 1: three molecules (Si, O, Al, Ti), an RBS spectrum whose oxygen cross section
// is a table with a finest step of 0.5 keV ending at 4000 keV, and an ERDA spectrum behind
// a Mylar foil (C, H, O). Sample 2: gold, the RBS geometry alone.
TEST(SampleSizing, SizesReleasesAndSizesAgainEveryArrayOfABatch) {
    ScratchFolder folder;
    fs::copy(fs::path(VLK_TEST_DATA) / "sizing", folder.path(), fs::copy_options::recursive);
    BatchRun run("samples.bat");
    Vlkcom& v = run.v;
    // A reference to the live counts, so after the second ALLOC_VARS the same name shows the
    // values of sample 2.
    const Sizing& s = v.sizing;

    v.isample = 1;
    std::size_t seen = run.platform->console_lines().size();
    ALLOC_VARS(v);
    EXPECT_EQ(s.nmols, 3);
    EXPECT_EQ(s.nels, 4);
    // The four elements of the sample plus C and H from the foil. Its oxygen is already in the
    // sample and is not counted twice; the added elements follow those of the sample.
    EXPECT_EQ(s.nelstot_final, 6);
    const std::vector<std::string> names = {"Si", "O", "Al", "Ti", "C", "H"};
    for (int i = 1; i <= 6; ++i)
        EXPECT_EQ(v.sample_element.el_name(i), names[static_cast<std::size_t>(i - 1)]);
    EXPECT_EQ(v.geometry_setup.nmols_stop(1), 1);
    EXPECT_EQ(v.geometry_setup.nmols_stop(2), 2);
    EXPECT_EQ(s.nch_original, 1024);
    EXPECT_EQ(s.nchcompr_max, 512);
    // The spectrum summed by 2 is simulated on the 1024 channels of its file: the channel
    // arrays take that extent.
    EXPECT_EQ(s.nch_synthesis_max, 1024);
    EXPECT_EQ(s.nrp_ndepth, 0);
    // Last energy over finest step: 4000 / 0.5 = 8000.
    EXPECT_EQ(s.icross, 8000);
    // The default 2000 plus two for each of the 3 points of the table.
    EXPECT_EQ(s.inlays, 2006);
    EXPECT_EQ(s.innstop, 1000);
    EXPECT_FALSE(s.flag_newbag);

    // What the pre-scans and the grid sizing leave for the readers.
    EXPECT_EQ(v.xsec_table.nonrut_file(2, 1, 1), "xs/o_table.dat");
    EXPECT_EQ(v.xsec_table.nxnr(2, 1), 3);
    EXPECT_TRUE(v.xsec_table.res_active(2, 1));
    EXPECT_TRUE(v.geometry_setup.auto_sublayers(1));
    EXPECT_FALSE(v.geometry_setup.auto_sublayers(2));
    EXPECT_TRUE(v.geometry_setup.is_rbs(1));
    EXPECT_TRUE(v.geometry_setup.is_erda(2));

    // Extents and lower bounds from the final counts; the element tables of the second
    // block start from zero, whatever the element loader stored before it.
    using V = std::vector<std::int64_t>;
    EXPECT_EQ(shape(v.sample_element.m), (V{1, 9}));
    EXPECT_EQ(v.sample_element.z2(1), 0);
    EXPECT_EQ(shape(v.sample_element.MIST), (V{1, 9, 1, 6}));
    EXPECT_EQ(shape(v.xsec_table.xnr), (V{0, 5000, 1, 4, 1, 2}));
    EXPECT_EQ(shape(v.sigmacalc_table.y_sc), (V{1, 50, 0, 8000, 1, 4, 1, 2, 1, 2}));
    // The bounds follow the sizes found above: EIN ends one past the 2006 internal layers, y_sc
    // runs from 0 to icross = 8000, and daxx covers the 1024 channels counted from 0.
    EXPECT_EQ(shape(v.depth_slab.EIN), (V{1, 2007}));
    EXPECT_EQ(shape(v.smoothing_work.daxx), (V{0, 1023}));
    EXPECT_EQ(shape(v.mcmc_stats.erc_stop), (V{0, 1000}));
    // Output level 2 asks for the latent-variable tables; no resonance-profiling spectrum.
    EXPECT_EQ(shape(v.partial_spectra.b_ijk), (V{1, 2, 1, 4, 1, 100, 1, 1024}));
    EXPECT_FALSE(v.depth_slab.flux_nrp.allocated());

    const std::vector<std::string> first = {
        " Cross section values:         8000",
        " Internal layers:         2006",
        "",
        ":",
        ":",
        " Allocated variables based on  nspec=  2 ngeom=  2 nmols= 3 nels= 4",
        " nelstot_final= 6 inlays=2006 icross= 8000 innstop=1000 nchcompr_max=  512"};
    EXPECT_EQ(run.console_from(seen), first);

    // Everything of sample 1 has to be released before the next sizing, because sample 2 needs
    // other extents.
    DEALLOC_VARS(v);
    EXPECT_EQ(allocated_arrays(v), 0);

    // Sample 2 is smaller in every count, which exposes leftovers: the second element name must be
    // empty, the point count zero, and icross and inlays back at their defaults instead of 8000
    // and 2006.
    v.isample = 2;
    seen = run.platform->console_lines().size();
    ALLOC_VARS(v);
    EXPECT_EQ(s.nmols, 1);
    EXPECT_EQ(s.nels, 1);
    EXPECT_EQ(s.nelstot_final, 1);
    EXPECT_EQ(v.sample_element.el_name(1), "Au");
    EXPECT_EQ(v.sample_element.el_name(2), "");
    EXPECT_EQ(shape(v.geometry_setup.nmols_stop), (V{1, 1}));
    EXPECT_EQ(v.geometry_setup.nmols_stop(1), 1);
    EXPECT_EQ(s.icross, 1000);
    EXPECT_EQ(s.inlays, 2000);
    EXPECT_FALSE(v.geometry_setup.auto_sublayers(1));
    EXPECT_EQ(shape(v.sigmacalc_table.y_sc), (V{1, 50, 0, 1000, 1, 1, 1, 1, 1, 2}));
    EXPECT_EQ(v.xsec_table.nxnr(1, 1), 0);
    EXPECT_FALSE(v.partial_spectra.b_ijk.allocated());
    const std::vector<std::string> second = {
        "", ":", ":", " Allocated variables based on  nspec=  2 ngeom=  1 nmols= 1 nels= 1",
        " nelstot_final= 1 inlays=2000 icross= 1000 innstop=1000 nchcompr_max=  512"};
    EXPECT_EQ(run.console_from(seen), second);

    DEALLOC_VARS(v);
    EXPECT_EQ(allocated_arrays(v), 0);
    // The batch tables serve both samples, so they are released after the last one.
    DEALLOC_VARS_SPEC(v);
}

TEST(SampleSizing, SummaryShowsCountsTooWideForTheirColumnsWhole) {
    Vlkcom v(std::make_unique<FakePlatform>());
    // The counts are set by hand and no sizing runs, so this checks the formatting alone.
    Sizing& s = v.sizing;
    s.nspec = 1;
    s.ngeom.allocate("ngeom", 1);
    s.ngeom(1) = 1;
    v.isample = 1;
    s.nmols = 100;
    s.nels = 7;
    s.nelstot_final = 107;
    s.inlays = 10400;
    s.icross = 49999;
    s.innstop = 1000;
    s.nchcompr_max = 32768;
    const std::vector<std::string> lines = sizing_summary(v);
    ASSERT_EQ(lines.size(), 5u);
    // Counts too wide for their fields are written whole.
    EXPECT_EQ(lines[3], " Allocated variables based on  nspec=  1 ngeom=  1 nmols= 100 nels= 7");
    EXPECT_EQ(lines[4],
              " nelstot_final= 107 inlays= 10400 icross=49999 innstop=1000 nchcompr_max=32768");
}

// ---- internal grids ----------------------------------------------------------------------

std::string geometry_text(const std::string& particles) {
    // A minimal geometry file in which only the line of particles varies. The grid cases use it to
    // turn a spectrum into a PIXE one with "1H X".
    return "0\n10 500\n" + particles + "\n2000\n15\nI\n0 170\n1\n2 10\n";
}

// One spectrum of a grid case: element 1 asks for resonance averaging (or not), with the
// table given (or none).
struct GeoCase {
    // The defaults describe a spectrum that asks for averaging but has no table. A case names only
    // what differs, and designated initialisers must keep the order of these fields.
    std::string table = {};  // points "E value" per line; empty: no cross-section file
    bool request = true;
    bool auto_on = false;
    bool nrp = false;
    bool sims = false;
    bool autol_off = false;
    std::string particles = "4He 4He";
};

// Sample 1 of one element after the first block and the second settings pre-scan, grids at
// their defaults (icross 1000, inlays 2000).
std::unique_ptr<Vlkcom> grid_state(const std::vector<GeoCase>& geos, const ScratchFolder& dir) {
    // The state is moved out of the helper, so it outlives st. The folder is passed in and must
    // outlive the state's use, because the geometry and table names point into it.
    SampleState st(1, 1);
    auto v = std::move(st.state);
    const int ngeom = static_cast<int>(geos.size());
    Sizing& s = v->sizing;
    s.ngeom(1) = ngeom;
    s.icross_default = s.icross = 1000;
    s.inlays_default = s.inlays = 2000;
    s.icross_limit = 49999;
    v->geometry_setup.nmols_stop.allocate("nmols_stop", ngeom);
    ALLOC_VARS_1(*v);
    v->batch_entry.geo_file.allocate("geo_file", 1, ngeom);
    for (int g = 1; g <= ngeom; ++g) {
        const GeoCase& c = geos[static_cast<std::size_t>(g - 1)];
        const std::string n = std::to_string(g);
        v->batch_entry.geo_file(1, g) =
            dir.write("g" + n + ".geo", geometry_text(c.particles)).string();
        // Without a table the name stays as allocated, which stands for a spectrum without a
        // cross-section file. The numbered names keep the files of several spectra apart.
        if (!c.table.empty())
            v->xsec_table.nonrut_file(1, g, 1) = dir.write("t" + n + ".dat", c.table).string();
        v->xsec_table.res_request(1, g) = c.request;
        v->geometry_setup.auto_sublayers(g) = c.auto_on;
        v->geometry_setup.is_nrp(g) = c.nrp;
        v->geometry_setup.is_sims(g) = c.sims;
        v->geometry_setup.autol_off(g) = c.autol_off;
    }
    return v;
}

// Energies are passed as text, so steps such as 0.25 reach the file exactly as written in the
// case.
std::string points(std::initializer_list<const char*> energies) {
    std::string t;
    for (const char* e : energies) t += std::string(e) + " 1.0\n";
    return t;
}

// n points, 1 keV apart from 1000 upward, so ramp(300) ends at 1299. The step is known, and the
// number of points can be chosen freely.
std::string ramp(int n) {
    std::string t;
    for (int k = 0; k < n; ++k) t += std::to_string(1000 + k) + " 1.0\n";
    return t;
}

// What is expected after size_internal_grids. The two flags are checked for spectrum 1 only, even
// in cases with more spectra.
struct GridCase {
    const char* what;
    std::vector<GeoCase> geos;
    int icross;
    int inlays;
    bool active;     // res_active of element 1 in spectrum 1
    bool automatic;  // auto_sublayers of spectrum 1
    std::vector<std::string> console;
};

TEST(SampleSizing, InternalGridsFollowTheTablesOfSpectraWithAutomaticSublayers) {
    const std::string fine = points({"1000.0", "1000.5", "4000.0"});
    const GeoCase no_request{.table = fine, .request = false};
    // For icross take last energy over finest step: 4000 / 0.5 = 8000, and 15000 / 0.25 = 60000,
    // which is cut to 49999. Small quotients are raised to 5000, as for ramp(300) with 1299 / 1.
    // For inlays add two per point to 2000; resonance profiling doubles the sum, 2 * (2000 + 600)
    // = 5200, once and not per spectrum. Of two spectra, the later sets icross (6000 after 8000),
    // while inlays keeps the larger, 2008.
    const std::vector<GridCase> cases = {
        {"no automatic sublayers", {no_request}, 1000, 2000, false, false, {}},
        {"automatic sublayers without a table", {{.request = false, .auto_on = true}},
         5000, 2000, false, true, {}},
        {"finest step 0.5 keV, last rise ending at 4000 keV", {{.table = fine}},
         8000, 2006, true, true, {}},
        {"a table of two points", {{.table = points({"1000.0", "4000.0"})}},
         5000, 2004, true, true, {}},
        {"quotient above the limit", {{.table = points({"1000.0", "1000.25", "15000.0"})}},
         49999, 2006, true, true,
         {" icross was      60000 was corrected to max  49999",
          " The cross-section table {dir}/t1.dat is used whole, every point of it: the limit only coarsens the "
          "energy grid that starts the searches of its lookups"}},
        {"two spectra: the later decides icross, inlays keeps the largest",
         {{.table = points({"1000.0", "1000.5", "2000.0", "4000.0"})},
          {.table = points({"1000.0", "1001.0", "6000.0"})}},
         6000, 2008, true, true, {}},
        {"resonance profiling doubles inlays", {{.table = ramp(300), .nrp = true}},
         5000, 5200, true, true, {}},
        {"eight resonance-profiling spectra: the depth grid of one",
         std::vector<GeoCase>(8, GeoCase{.table = ramp(300), .nrp = true}),
         5000, 5200, true, true, {}},
        {"PIXE spectrum", {{.table = fine, .particles = "1H X"}},
         1000, 2000, false, false, {}},
        {"depth profile", {{.table = fine, .sims = true}},
         1000, 2000, false, false, {}},
        {"automatic sublayers switched off", {{.table = fine, .autol_off = true}},
         1000, 2000, true, false, {}},
    };
    for (const GridCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder dir;
        auto v = grid_state(c.geos, dir);
        size_internal_grids(*v);
        EXPECT_EQ(v->sizing.icross, c.icross);
        EXPECT_EQ(v->sizing.inlays, c.inlays);
        // The two flags can differ: with automatic sublayers switched off averaging stays active,
        // but the grids keep their defaults. For PIXE and depth profiles both are off in spite of
        // the request.
        EXPECT_EQ(v->xsec_table.res_active(1, 1), c.active);
        EXPECT_EQ(v->geometry_setup.auto_sublayers(1), c.automatic);
        std::vector<std::string> expected = c.console;
        // The scratch path is not known when the table of cases is written, so the mark is
        // replaced here, at most once per line.
        for (std::string& l : expected)
            if (const std::size_t at = l.find("{dir}"); at != std::string::npos) l.replace(at, 5, dir.path().string());
        EXPECT_EQ(static_cast<FakePlatform&>(*v->platform).console_lines(), expected);
    }
}

TEST(SampleSizing, GridTakesEveryPointOfTheLongestTable) {
    for (const bool reaction : {false, true}) {
        SCOPED_TRACE(reaction ? "reaction spectrum: not read" : "backscattering");
        ScratchFolder dir;
        auto v = grid_state({{.table = ramp(1500), .request = false}}, dir);
        // Set after grid_state because GeoCase has no field for it, and before INONRUT_ALLOC,
        // which skips the table of a reaction spectrum.
        v->geometry_setup.is_nra(1) = reaction;
        // The order matters: this call reads the table and stores its point count, the next
        // settles the grid from the sublayers, and size_grid_for_tables then raises icross if a
        // table is longer. Here 1500 points exceed 1000; with the table unread, the count is 0 and
        // 1000 stays.
        INONRUT_ALLOC(*v);
        size_internal_grids(*v);
        size_grid_for_tables(*v);
        EXPECT_EQ(v->xsec_table.nxnr(1, 1), reaction ? 0 : 1500);
        EXPECT_EQ(v->sizing.icross, reaction ? 1000 : 1500);
    }
}

TEST(SampleSizing, GridSizingStopsOnAMissingGeometryFile) {
    ScratchFolder dir;
    auto v = grid_state({{}}, dir);
    v->batch_entry.geo_file(1, 1) = "missing_geometry_file.geo";
    const std::string message = stop_message([&] { size_internal_grids(*v); });
    // The first line shows the name cut to 20 characters, so the whole name is looked for in the
    // following line.
    EXPECT_EQ(message.substr(0, message.find('\n')),
              " Problem with geometry file missing_geometry_fil number  1 of sample  1");
    EXPECT_NE(message.find("\n The geometry file missing_geometry_file.geo does not exist"), std::string::npos)
        << message;
}

// ---- cross-section file names ------------------------------------------------------------

struct NameCase {
    const char* what;
    std::string path;
    std::string name;
    bool nra;
    std::string completed;
    int points;  // of the table read
};

TEST(SampleSizing, CrossSectionNamesGetTheirFolderAndTablesAreReadOnce) {
    // A backslash counts as a folder separator as well: such a name is not prefixed and is kept as
    // written, yet the three points show that the file written as xs/o.dat was found. For a
    // reaction spectrum the name stays bare and the count 0.
    const std::vector<NameCase> cases = {
        {"folder and name", "xs/", "o.dat", false, "xs/o.dat", 3},
        {"a name with a backslash keeps its own folder", "elsewhere/", "xs\\o.dat", false,
         "xs\\o.dat", 3},
        {"no folder", "", "xs/o.dat", false, "xs/o.dat", 3},
        {"reaction spectrum: untouched and not read", "elsewhere/", "o.dat", true, "o.dat", 0},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder dir;
        dir.write("xs/o.dat", "1000 1.0\n2000 1.1\n3000 1.2\n");
        auto v = grid_state({{}}, dir);
        v->xsec_table.path_sigma(1) = c.path;
        v->xsec_table.nonrut_file(1, 1, 1) = c.name;
        v->geometry_setup.is_nra(1) = c.nra;
        INONRUT_ALLOC(*v);
        EXPECT_EQ(v->xsec_table.nonrut_file(1, 1, 1), c.completed);
        EXPECT_EQ(v->xsec_table.nxnr(1, 1), c.points);
    }
}

TEST(SampleSizing, FolderAndNameLongerThan132CharactersStopTheRun) {
    ScratchFolder dir;
    auto v = grid_state({{}}, dir);
    // 100 + 40 = 140 characters, above the limit of 132, although each part alone would fit. The
    // message shows both in 78 columns: the path is cut, and the name is filled up with 38 blanks.
    const std::string path(100, 'p');
    const std::string name(40, 'n');
    v->xsec_table.path_sigma(1) = path;
    v->xsec_table.nonrut_file(1, 1, 1) = name;
    EXPECT_EQ(stop_message([&] { INONRUT_ALLOC(*v); }),
              " The following path and non-Rutherford cross section file have together more than "
              "132 chars, the max.\n" +
                  path.substr(0, 78) + "\n" + name + std::string(38, ' '));
}

// ---- latent-variable tables --------------------------------------------------------------

struct BagCase {
    const char* what;
    // No value means that mcmc.bi is not written at all, which differs from a file with unusable
    // contents.
    std::optional<std::string> mcmc_bi;  // contents; none: no file
    int sample_option;
    int length_before;
    bool flag;
    int length_after;
};

TEST(SampleSizing, LatentTablesFollowTheChainLengthOrTheOutputLevel) {
    // A chain length above 0 turns the tables on by itself, wherever it came from. Without a
    // chain, output level 2 turns them on and level 1 does not. A length read from the file
    // replaces the old one, even when it is 0 and 50 was set before; if it cannot be read, 50
    // stays.
    const std::vector<BagCase> cases = {
        {"no file, output level 0", std::nullopt, 0, 0, false, 0},
        {"no file, output level 2", std::nullopt, 2, 0, true, 0},
        {"no file, the chain length already set", std::nullopt, 0, 50, true, 50},
        {"a chain of 1000 steps", "1000 2 0 1\n", 0, 0, true, 1000},
        {"no chain, output level 1", "0 2 0 1\n", 1, 50, false, 0},
        {"an unreadable length keeps the old one", "abc\n", 0, 50, true, 50},
        {"values read before an unreadable one stay", "7 x\n", 0, 0, true, 7},
    };
    for (const BagCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder dir;
        if (c.mcmc_bi) dir.write("mcmc.bi", *c.mcmc_bi);
        SampleState st(1, 1);
        Vlkcom& v = st.v;
        v.batch_entry.sample_option.allocate("sample_option", 1);
        v.batch_entry.sample_option(1) = c.sample_option;
        v.mcmc_settings.mcmc_length = c.length_before;
        // Starts at the opposite of the expected value, so a call that leaves the flag untouched
        // fails in every case.
        v.sizing.flag_newbag = !c.flag;
        CHECK_FLAGNEWB(v);
        EXPECT_EQ(v.sizing.flag_newbag, c.flag);
        EXPECT_EQ(v.mcmc_settings.mcmc_length, c.length_after);
    }
}

}  // namespace
}  // namespace vlk::testing
