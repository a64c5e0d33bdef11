// Whole runs of the bundled examples with one input file spoilt: the run ends with the
// program's own words and, beside them, the file and the line that caused the refusal. A
// file that the batch or a geometry file names but that does not exist is said not to
// exist, with the line that names it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/file_edit.h"
#include "support/example_run.h"
#include "support/run_output.h"

namespace vlk {
namespace {

namespace fs = std::filesystem;

using testing::replace_in;

using testing::read_text;

void append_text(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::app) << text; }

// The backscattering example made 1600 keV proton backscattering, 2 keV per channel, with the
// windows given and a Mylar foil of the given thickness (1e15 at/cm2) in front of the detector.
void spoil_with_foil(const fs::path& d, const std::string& windows, const std::string& thickness) {
    std::ofstream(d / "rbs160.geo") << "12\n" << windows << "\n1H 1H\n1600\n10\nCornell\n0 160\n5\n2 0\nfoil "
                                    << thickness << "\nC 10 H 8 O 4\n";
}

// The reaction example made 1600 keV protons on the LiF film behind 580000e15 at/cm2 of
// Mylar (80 um), which stops every alpha of 7Li(p,a).
void stop_every_alpha(const fs::path& d) {
    replace_in(d / "nra160.geo", "\n2000\n", "\n1600\n");
    replace_in(d / "nra160.geo", "\n\\ Keyword section", "\nfoil 580000\nC 10 H 8 O 4\n\\ Keyword section");
}

const std::vector<std::string> kSimulation = {"0", "0", "1", "0", "0", "0"};
const std::vector<std::string> kFit = {"1", "0", "1", "0", "0", "0"};
const std::vector<std::string> kLocalSearch = {"x", "0", "1", "0", "0", "0"};
// Spectra summed to 256 channels: the 8192 channels of the backscattering example by 32.
const std::vector<std::string> kSummed = {"0", "2", "1", "0", "0", "0"};

struct Refusal {
    const char* name;
    const char* example;
    const char* batch;
    const std::vector<std::string>& options;
    std::function<void(const fs::path&)> spoil;
    std::vector<std::string> message_parts;  // each must appear in the console output
    std::vector<std::string> absent = {};    // none may appear
    int status = 1;
};

void run_cases(const std::vector<Refusal>& cases) {
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        const testing::ExampleFolder example(c.example);
        c.spoil(example.path());
        std::vector<std::string> args = {c.batch};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const auto r = example.run(args);
        EXPECT_EQ(r.status, c.status) << r.output;
        for (const std::string& part : c.message_parts)
            EXPECT_NE(r.output.find(part), std::string::npos) << part << "\n" << r.output;
        testing::expect_none_of(r.output, c.absent);
    }
}

TEST(RefusalPlaces, NameTheFileAndTheLineThatCausedThem) {
    const std::string rbs_data = "rbs_2027keV_He_AuSiO2Si.dat";
    const std::vector<Refusal> cases = {
        // Channel 1 at 100 MeV lies above every energy a 2 MeV proton beam gives the alpha
        // particles of 7Li(p,a).
        {"reaction spectrum whose calibration starts above the products' energies", "nra", "lif", kSimulation,
         [](const fs::path& d) { replace_in(d / "nra160.geo", "\n5 0\n", "\n5 1e5\n"); },
         {"Bug in NRA routine - inonrut", "nra160.geo, line 9"}},
        // A beam energy written in MeV: every window lies far above what the detected
        // particles can bring, and the run would simulate an empty spectrum.
        {"backscattering beam energy in MeV", "rbs", "ausio2si", kSimulation,
         [](const fs::path& d) { replace_in(d / "rbs160.geo", "\n2027\n", "\n2.027\n"); },
         {"Geometry rbs160.geo: no detected particle reaches the fitting windows", "2.027 keV (file rbs160.geo, line 4)",
          "(file rbs160.geo, line 2): channels 201-450 at", "; channels 1051-1111 at",
          "The beam energy is written in keV, not MeV."}},
        // Summed by 32, window 201-450 lies in summed channels 7-15, which hold the file's
        // channels 193-480: the message counts in the file's channels.
        {"backscattering beam energy in MeV, spectrum summed", "rbs", "ausio2si", kSummed,
         [](const fs::path& d) { replace_in(d / "rbs160.geo", "\n2027\n", "\n2.027\n"); },
         {"(file rbs160.geo, line 2): channels 193-480 at", "; channels 1025-1120 at"}},
        // 2027 keV 4He off gold at 160 degrees keeps 92 % of its energy, some 1870 keV: channels
        // from 1300 (2240 keV) up see nothing, and the beam energy is plainly in keV.
        {"backscattering window above the gold edge", "rbs", "ausio2si", kSimulation,
         [](const fs::path& d) { replace_in(d / "rbs160.geo", "\n201 450 451 701 1051 1111\n", "\n1300 1400\n"); },
         {"2027 keV (file rbs160.geo, line 4)", "channels 1300-1400 at",
          "Every window lies above the highest energy a detected particle can have."},
         {"written in keV, not MeV"}},
        {"recoil beam energy in MeV", "erda", "erda", kFit,
         [](const fs::path& d) { replace_in(d / "erda30.geo", "\n2600\n", "\n2.6\n"); },
         {"Geometry erda30.geo: no detected particle reaches the fitting windows", "2.6 keV (file erda30.geo, line 4)",
          "(file erda30.geo, line 2): channels 300-460 at"}},
        // The 12 um Mylar foil takes the surface recoils' 1250 keV (30 degrees) below 1 MeV:
        // channels from 600 (1200 keV) up see none of them, though the sample alone would send
        // recoils there.
        {"recoil window above what passes the detector foil", "erda", "erda", kSimulation,
         [](const fs::path& d) { replace_in(d / "erda30.geo", "\n300 460\n", "\n600 700\n"); },
         {"Geometry erda30.geo: no detected particle reaches the fitting windows", "2600 keV (file erda30.geo, line 4)",
          "(file erda30.geo, line 2): channels 600-700 at 1200.0-1400.0 keV"}},
        // A window that starts at the foil's edge is reached by the most energetic recoils.
        {"recoil window at the detector foil's edge", "erda", "erda", kSimulation,
         [](const fs::path& d) { replace_in(d / "erda30.geo", "\n300 460\n", "\n460 700\n"); },
         {},
         {"no detected particle reaches"},
         0},
        // 7Li(p,a)a at 2 MeV sends its alpha particles to 160 degrees with about 8 MeV: a window
        // from 10 MeV up sees none of them.
        {"reaction window above the products' energies", "nra", "lif", kSimulation,
         [](const fs::path& d) { replace_in(d / "nra160.geo", "\n1 2048\n", "\n2000 2048\n"); },
         {"Geometry nra160.geo: no detected particle reaches the fitting windows", "(file nra160.geo, line 4)",
          "(file nra160.geo, line 2): channels 2000-2048 at 10000.0-10240.0 keV"}},
        {"DEPTH settings file that does not exist", "rbs", "ausio2si", kSimulation,
         [](const fs::path& d) { append_text(d / "rbs160.geo", "mdep 1,5\n"); },
         {"DEPTH settings cannot be read", "1,5", "does not exist", "rbs160.geo, line 11"}},
        {"blank calibration line of a PIXE geometry", "pixe", "steel", kSimulation,
         [](const fs::path& d) { replace_in(d / "pixe45.geo", "\nsili_eff.dat\n", "\n\n"); },
         {"pixe45.geo, line 9", "calibration"},
         {"EFFIFILEVERSION"}},
        // A negative layer count read no layer line and left the filter out of the X-rays' path.
        {"PIXE foil of -1 layers", "pixe", "steel", kSimulation,
         [](const fs::path& d) { replace_in(d / "pixe45.geo", "\nfoil 1\n115000 C 10 H 8 O 4\n", "\nfoil -1\n"); },
         {"The foil's layer count -1 is below 0: a layer count is 0 to 10", "(file pixe45.geo, line 12)"}},
        {"PIXE foil of -1 layers, its layer line kept", "pixe", "steel", kSimulation,
         [](const fs::path& d) { replace_in(d / "pixe45.geo", "\nfoil 1\n", "\nfoil -1\n"); },
         {"(file pixe45.geo, line 12)"},
         {"line 13"}},
        {"PIXE calibration file that does not exist", "pixe", "steel", kSimulation,
         [](const fs::path& d) { replace_in(d / "pixe45.geo", "\nsili_eff.dat\n", "\nsili_ef.dat\n"); },
         {"sili_ef.dat", "does not exist", "pixe45.geo, line 9"}},
        {"recoil that is no element of the structure", "erda", "erda", kSimulation,
         [](const fs::path& d) { replace_in(d / "erda30.geo", "\n4He 1H\n", "\n4He N\n"); },
         {" ERDA recoil N     in geometry  1 not in STR file. Aborting.", "erda30.geo, line 3", "ps_on_si.str"}},
        // Layout 12 counts the channels of its data file.
        {"missing data file, layout 12, simulation", "rbs", "ausio2si", kSimulation,
         [&](const fs::path& d) { fs::remove(d / rbs_data); },
         {rbs_data, "does not exist", "ausio2si.spc, line 1"},
         {"no channels", "to simulate without measured data"}},
        {"missing data file, layout 12, fit", "rbs", "ausio2si", kFit,
         [&](const fs::path& d) { fs::remove(d / rbs_data); },
         {rbs_data, "does not exist", "ausio2si.spc, line 1"},
         {"no channels"}},
        {"missing data file, layout 32", "nrp", "al27pg", kSimulation,
         [](const fs::path& d) { fs::remove(d / "nrp_al_on_si.dat"); },
         {"nrp_al_on_si.dat", "does not exist", "al27pg.spc, line 1"},
         {"no channels"}},
        // A scan averaged into one point, and a window from point 0, which would be the first
        // (averaged) point. 2 and 3 (taken as 2) average 61 points by 31 into one; the message
        // gives the least count that keeps them apart.
        {"scan averaged into one point", "nrp", "al27pg", kSimulation,
         [](const fs::path& d) { replace_in(d / "nrp.geo", "32\n1 61\n", "32 1\n1 61\n"); },
         {"nrp.geo, line 1", "The wanted count 1 on the format line averages the 61 points of the data file by 61 into "
          "one point", "give a count of 4 or more (4 averages them by 16 into 3 points), or leave the count out"}},
        {"scan averaged into one point by a count of 3", "nrp", "al27pg", kSimulation,
         [](const fs::path& d) { replace_in(d / "nrp.geo", "32\n1 61\n", "32 3\n1 61\n"); },
         {"nrp.geo, line 1", "The wanted count 3 on the format line (taken as 2, a power of two) averages the 61 points "
          "of the data file by 31 into one point", "give a count of 4 or more"}},
        {"scan window from point 0", "nrp", "al27pg", kSimulation,
         [](const fs::path& d) { replace_in(d / "nrp.geo", "32\n1 61\n", "32 32\n0 0\n"); },
         {"nrp.geo, line 2", "Fit window 1 (0 to 0) names point 0"}},
        // Layout 6 has 1024 channels whatever its file holds.
        {"missing data file, layout 6, fit", "rbs", "ausio2si", kFit,
         [&](const fs::path& d) {
             fs::remove(d / rbs_data);
             replace_in(d / "rbs160.geo", "12\n201 450 451 701 1051 1111\n", "6\n201 450\n");
         },
         {rbs_data, "does not exist", "ausio2si.spc, line 1"}},
        // A simulation-only run goes on without the data, and says why.
        {"missing data file, layout 6, simulation", "rbs", "ausio2si", kSimulation,
         [&](const fs::path& d) {
             fs::remove(d / rbs_data);
             replace_in(d / "rbs160.geo", "12\n201 450 451 701 1051 1111\n", "6\n201 450\n");
         },
         {" WARNING: Problem with data file", rbs_data, "does not exist", "ausio2si.spc, line 1"},
         {},
         0},
        // The second sample's second spectrum: line 3 of the batch file.
        {"missing data file named on line 3", "rbs", "ausio2si", kSimulation,
         [&](const fs::path& d) {
             append_text(d / "ausio2si.spc", rbs_data + " 3.2 rbs160 ausio2si\nabsent.dat 1 rbs160\n");
         },
         {"absent.dat", "does not exist", "ausio2si.spc, line 3"}},
        {"missing geometry file", "rbs", "ausio2si", kSimulation,
         [](const fs::path& d) { fs::remove(d / "rbs160.geo"); },
         {" Problem with geometry file rbs160.geo", "number  1 of sample  1", "does not exist",
          "ausio2si.spc, line 1"}},
        {"missing geometry file named on line 2", "rbs", "ausio2si", kSimulation,
         [&](const fs::path& d) { append_text(d / "ausio2si.spc", rbs_data + " 3.2 rbs170\n"); },
         {" Problem with geometry file rbs170.geo", "number  2 of sample  1", "does not exist",
          "ausio2si.spc, line 2"}},
    };
    run_cases(cases);
}

// Set-ups that ran to an empty or extrapolated spectrum with exit 0: a beam in MeV where the
// windows cannot show it, a foil that stops everything, a reaction line that no reaction can
// have; and a cross-section table entered beyond its range (reactions, backscattering,
// resonance scans), which is said once.
TEST(RefusalPlaces, SetUpsThatWouldSimulateNothingOrExtrapolate) {
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "runs in the optimised build (20 s under the sanitizers; the reaction lines are also "
                    "refused in GeometryHeader.ErrorsStopTheRunNamingFileAndLine)";
#endif
    const std::vector<Refusal> cases = {
        // A reaction's Q value keeps its products at some MeV whatever the beam, so the window
        // check passes a beam written in MeV: 2 keV protons on 7Li lie far below any
        // reaction measurement (and the cross-section table's first energy, 1498 keV).
        {"reaction beam energy in MeV", "nra", "lif", kSimulation,
         [](const fs::path& d) { replace_in(d / "nra160.geo", "\n2000\n", "\n2.0\n"); },
         {"Geometry nra160.geo: the beam energy 2 keV (file nra160.geo, line 4) is below 100 keV",
          "The beam energy is written in keV, not MeV."}},
        // A window from 0 keV catches the particles of a 2 keV beam: the spectrum runs as
        // written (medium-energy scattering may go below 100 keV), and says what is likely.
        {"backscattering beam energy in MeV with a window from 0 keV", "rbs", "ausio2si", kSimulation,
         [](const fs::path& d) {
             replace_in(d / "rbs160.geo", "\n201 450 451 701 1051 1111\n", "\n1 450\n");
             replace_in(d / "rbs160.geo", "\n2027\n", "\n2.027\n");
             replace_in(d / "rbs160.geo", "\n1.72 8.28\n", "\n1.72 0\n");
         },
         {" Warning: geometry rbs160.geo: the beam energy 2.027 keV (file rbs160.geo, line 4) is below 100 keV; the "
          "spectrum is simulated as written. If the beam energy is written in MeV, write it in keV."},
         {},
         0},
        // A PIXE spectrum has no channels to check: 3 keV protons excite no K or L line.
        {"PIXE beam energy in MeV", "pixe", "steel", kSimulation,
         [](const fs::path& d) { replace_in(d / "pixe45.geo", "\n3000\n", "\n3.0\n"); },
         {"Geometry pixe45.geo: the beam energy 3 keV (file pixe45.geo, line 4) is below 100 keV",
          "no PIXE measurement", "The beam energy is written in keV, not MeV."}},
        // 1600 keV protons backscattered at 160 degrees keep at most 1585 keV; their range in
        // Mylar (1.39 g/cm3) is about 40 um, and 1000000e15 at/cm2 of C10H8O4 is 104 um. The
        // straggling summed over the path of a stopped proton once made the foil look
        // crossable by some 170 keV, which passed a window from 20 keV and simulated nothing.
        {"backscattering behind a foil that stops every particle", "rbs", "ausio2si", kSimulation,
         [](const fs::path& d) { spoil_with_foil(d, "10 1000", "1000000"); },
         {"Geometry rbs160.geo: no detected particle reaches the fitting windows",
          "The beam energy 1600 keV (file rbs160.geo, line 4)",
          "(absorber foil: file rbs160.geo, line 10) stops every one of them",
          "(fitting windows: file rbs160.geo, line 2, channels 10-1000 at"}},
        // The alphas of 7Li(p,a) at 160 degrees have at most 8.7 MeV (those of a beam slowed
        // to nothing), 7.6 MeV from the example's film; their ranges in Mylar lie above 600000
        // and near 518000e15 at/cm2. Behind 1000000e15 no beam energy gives one that comes
        // through; the products that come out of 600000e15 would need a film deep enough to
        // slow the beam, and the film's products are all stopped: both end the run, where
        // they once gave a flat band over every channel.
        {"reaction products behind a foil that stops every one", "nra", "lif", kSimulation,
         [](const fs::path& d) { append_text(d / "nra160.geo", "foil 1000000\nC 10 H 8 O 4\n"); },
         {"Geometry nra160.geo: no detected particle reaches the fitting windows",
          "The beam energy 2000 keV (file nra160.geo, line 4) gives detected particles at most 8708.4 keV in front",
          "(absorber foil: file nra160.geo, line 14) stops every one of them", "channels 1-2048 at"}},
        {"reaction products of the sample behind a foil that stops every one", "nra", "lif", kSimulation,
         [](const fs::path& d) { append_text(d / "nra160.geo", "foil 600000\nC 10 H 8 O 4\n"); },
         {"gives detected particles at most 7585.1 keV in front",
          "(absorber foil: file nra160.geo, line 14) stops every one of them"}},
        // 500000e15 lets the film's alphas through with a few hundred keV.
        {"reaction products behind a foil that some cross", "nra", "lif", kSimulation,
         [](const fs::path& d) { append_text(d / "nra160.geo", "foil 500000\nC 10 H 8 O 4\n"); },
         {},
         {"no detected particle reaches"},
         0},
        // 100000e15 at/cm2 of carbon (9 um) stops the 1.47 MeV alphas of 10B(n,a): line 4 of
        // a neutron depth profile holds the cross section, not a beam energy.
        {"neutron depth profile behind a foil that stops every alpha", "ndp", "b10si", kSimulation,
         [](const fs::path& d) {
             append_text(d / "ndp_a1.geo", "foil 100000\nC 1\n");
             std::ofstream(d / "b10si.spc") << "b10si_ndp.dat 0.5768 ndp_a1 b10si\n";
         },
         {"Geometry ndp_a1.geo: no detected particle reaches the fitting windows",
          "Thermal neutrons give detected particles at most",
          "(absorber foil: file ndp_a1.geo, line 19) stops every one of them"},
         {"beam energy"}},
        // 45000e15 (4 um) stops the 1.47 MeV alphas of one branch and lets those of 1.78 MeV
        // through: the spectrum they are added into holds them, and the run goes on.
        {"neutron depth profile whose foil stops one alpha group of the two added", "ndp", "b10si", kSimulation,
         [](const fs::path& d) {
             for (const char* geo : {"ndp_a0.geo", "ndp_a1.geo"}) append_text(d / geo, "foil 45000\nC 1\n");
         },
         {},
         {"no detected particle reaches"},
         0},
        // A window from channel 1 lies below any energy: the foil alone decides.
        {"backscattering behind a foil that stops every particle, window from channel 1", "rbs", "ausio2si",
         kSimulation, [](const fs::path& d) { spoil_with_foil(d, "1 1000", "1000000"); },
         {"stops every one of them", "channels 1-1000 at"}},
        // 300000e15 at/cm2 (31 um) lets the most energetic protons through.
        {"backscattering behind a foil that some particles cross", "rbs", "ausio2si", kSimulation,
         [](const fs::path& d) { spoil_with_foil(d, "10 1000", "300000"); },
         {},
         {"no detected particle reaches"},
         0},
        // The particle line of D(3He,p)4He: Q in MeV, or "p" (phosphorus) for the proton.
        {"reaction Q value in MeV", "nra", "lif", kSimulation,
         [](const fs::path& d) { replace_in(d / "nra160.geo", "\n7Li 1H 4He 4He 17346.82 4He\n", "\n2H 3He 1H 4He 18.353 1H\n"); },
         {"The reaction's Q value 18.353 keV is a thousandth of the 18353.",
          "keV that the masses of 2H, 3He, 1H and 4He give: the Q value is written in keV, not MeV",
          "(file nra160.geo, line 3)"},
         {"line 4", "fitting windows"}},
        // 1600 keV protons on the LiF film: 580000e15 at/cm2 of Mylar (80 um) stops every alpha
        // of 7Li(p,a): the local search is refused on its start, as the simulation is, before
        // any sweep (what the rounding of the foil's losses left of a stopped alpha, a few
        // hundredths of an eV, gave the search's spectra a flat band of counts near 0 keV).
        {"local search of a reaction behind a foil that stops every product", "nra", "lif", kLocalSearch,
         stop_every_alpha,
         {"Geometry nra160.geo: no detected particle reaches the fitting windows",
          "(absorber foil: file nra160.geo, line 10) stops every one of them"},
         {"X2 =", "should not happen"}},
        // The same foil before an annealing: its start, a guess of the sample, is checked as the
        // local search's is, before the first temperature.
        {"annealing of a reaction behind a foil that stops every product", "nra", "lif", kFit,
         stop_every_alpha,
         {"Geometry nra160.geo: no detected particle reaches the fitting windows",
          "(absorber foil: file nra160.geo, line 10) stops every one of them"},
         {"t0 =", "write writing"}},
        // 3He(n,p)3H, 763.8 keV, written in MeV: a thousandth of a Q value below 1 MeV.
        {"neutron reaction Q value below 1 MeV written in MeV", "ndp", "b10si", kSimulation,
         [](const fs::path& d) { replace_in(d / "ndp_a1.geo", "\n10B nn 4He 7Li 2312.3 4He\n", "\n3He nn 1H 3H 0.7638 1H\n"); },
         {"The reaction's Q value 0.7638 keV is a thousandth of the 763.7 keV", "(file ndp_a1.geo, line 3)"}},
        // Thermal neutrons: a reaction that takes energy has no products.
        {"neutron reaction with a negative Q value", "ndp", "b10si", kSimulation,
         [](const fs::path& d) { replace_in(d / "ndp_a1.geo", " 2312.3 ", " -0.001 "); },
         {"The reaction's Q value -0.001 keV is not above 0: thermal neutrons", "(file ndp_a1.geo, line 3)"},
         {"beam energies up to"}},
        {"reaction with p for the proton", "nra", "lif", kSimulation,
         [](const fs::path& d) { replace_in(d / "nra160.geo", "\n7Li 1H 4He 4He 17346.82 4He\n", "\n2H 3He p 4He 18353 p\n"); },
         {"The nucleon numbers of the reaction do not balance: target and beam 2H + 3He (2 + 3 = 5), products P + 4He "
          "(31 + 4 = 35)",
          "p is phosphorus", "(file nra160.geo, line 3)"}},
        // The masses give 7Li(p,a)a 17346.3 keV; a product left excited gives less, never more.
        {"reaction Q value above the masses'", "nra", "lif", kSimulation,
         [](const fs::path& d) { replace_in(d / "nra160.geo", " 17346.82 ", " 17446.82 "); },
         {"The reaction's Q value 17446.82 keV is above the 17346.3 keV that the masses of 7Li, 1H, 4He and 4He give",
          "(file nra160.geo, line 3)"}},
        {"reaction whose charges do not balance", "nra", "lif", kSimulation,
         [](const fs::path& d) { replace_in(d / "nra160.geo", "\n7Li 1H 4He 4He 17346.82 4He\n", "\n7Be 1H 4He 4He 17346.82 4He\n"); },
         {"The charges of the reaction do not balance: target and beam 7Be + 1H (4 + 1 = 5)", "nra160.geo, line 3"}},
        // li7pa0n.r33 covers 1498-6999 keV: beams beyond it run with the table's end values,
        // and say so once; the example's 2000 keV says nothing.
        {"reaction beam below the cross-section table", "nra", "lif", kSimulation,
         [](const fs::path& d) { replace_in(d / "nra160.geo", "\n2000\n", "\n1450\n"); },
         {" Warning: the cross section of 7Li in spectrum 1 (geometry file nra160.geo) comes from file "
          "li7pa0n.r33, which covers 1498 to 6999 keV; the sample meets the beam at 1449.",
          "to 1450.0 keV. Below 1498 keV the first value, 2.21 mb/sr, is taken."},
         {"Above 6999"},
         0},
        {"reaction beam above the cross-section table", "nra", "lif", kSimulation,
         [](const fs::path& d) { replace_in(d / "nra160.geo", "\n2000\n", "\n7500\n"); },
         {"to 7500.0 keV. Above 6999 keV the last value, 1.48 mb/sr, is taken."},
         {"Below 1498"},
         0},
        {"reaction beam inside the cross-section table", "nra", "lif", kSimulation, [](const fs::path&) {},
         {},
         {"Warning: the cross section"},
         0},
        // The same for the other spectra that read tables. The EBS example's 16O table covers
        // 1769-6890 keV: 1500 keV alphas meet the oxygen below it, where a ratio to
        // Rutherford falls in a straight line to 1 at 0 keV.
        {"backscattering beam below a ratio table", "ebs", "ausio2si", kSimulation,
         [](const fs::path& d) { replace_in(d / "ebs160.geo", "\n3035\n", "\n1500\n"); },
         {" Warning: the cross section of O in spectrum 1 (geometry file ebs160.geo) comes from file "
          "sigmacalc_16O_alpha_alpha_16O_160deg.r33, which covers 1769 to 6890 keV; the sample meets the beam at ",
          "Below 1769 keV the ratio to Rutherford runs in a straight line from its first value, 1.006, to 1 at 0 keV."},
         {"Above 6890"},
         0},
        {"backscattering beam inside a ratio table", "ebs", "ausio2si", kSimulation, [](const fs::path&) {},
         {},
         {"Warning: the cross section"},
         0},
        // The resonance table cut at 998 keV: the scan reaches 1015 keV.
        {"resonance scan above its table", "nrp", "al27pg", kSimulation,
         [](const fs::path& d) {
             replace_in(d / "al27pg_model.r33",
                        "  1005.000,  0.000,    0.00146, 0.000\n  1020.000,  0.000,    0.00032, 0.000\n"
                        "  1050.000,  0.000,    0.00007, 0.000\n  1100.000,  0.000,    0.00002, 0.000\n",
                        "");
         },
         {" Warning: the cross section of Al in spectrum 1 (geometry file nrp.geo) comes from file al27pg_model.r33, "
          "which covers 900 to 998 keV; the sample meets the beam at ",
          "to 1015.0 keV. Above 998 keV the last value, 0.00672 mb/sr, is taken."},
         {"Below 900"},
         0},
    };
    run_cases(cases);
}

}  // namespace
}  // namespace vlk
