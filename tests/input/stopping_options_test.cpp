// Stopping options of the geometry file: user stopping files for elements and molecules,
// the fitted coefficient set, scale factors of geometry-added elements, and the check that
// tells coefficient files from (E,[S]) tables.
#include "input/stopping_options.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "elements/element_names.h"
#include "support/sample_setup.h"
#include "platform/run_stop.h"
#include "control/spectrum_selection.h"

namespace vlk {
namespace {

namespace fs = std::filesystem;
using testing::fake;

// The coefficients of the fixture files.
constexpr std::array<float, 8> kCoefSiO2 = {0.8583748f, .0050147482f, 1.6044494f, 0.3884424f,
                                            1337.3032f, 1.047033f,    2659.2306f, .018979873f};
constexpr std::array<float, 8> kCoefSi = {2.5858f, 0.0070f, 2.4f, 0.39f, 1150.0f, 1.02f, 1870.0f, 0.021f};

// A text blank-padded to n characters, as fixed-width message fields show names.
std::string padded(const std::string& s, std::size_t n) { return s + std::string(n - s.size(), ' '); }

// A geometry header of 9 lines whose ROI line (line 2) is blank: no fit windows.
const std::string kHeader = "0\n\n4He 4He\n2000\n15\nI\n0 170\n1.0\n2.0 10.0\n";
constexpr int kHeaderLines = 9;

const std::string kSiO2 = "Si O2";
const std::string kMixed = "(Si O2)0.5 (Al2 O3)0.5";

// Sample: structure elements Si (1) and O (2), the foil element C (3) that a geometry file
// added; molecules SiO2 (pseudo-element 4) and SiO2/Al2O3 half and half (5). Spectrum 1 is
// 4He backscattering, spectrum 2 a 4He recoil spectrum detecting 1H.
class StoppingOptions : public ::testing::Test {
protected:
    void SetUp() override {
        cwd_ = fs::current_path();
        fs::current_path(fs::path(VLK_TEST_DATA) / "stopping_options");
        dir_ = scratch_.path();
        make_state();
    }
    void TearDown() override { fs::current_path(cwd_); }

    void make_state() {
        v_ = testing::make_sample({.ngeom = 2, .nels = 2, .nelstot_final = 3, .nmols = 2});
        Vlkcom& v = *v_;
        v.sizing.nelstot = 3;
        const char* names[] = {"Si", "O", "C"};
        const float vfermi[] = {0.97411f, 1.0f, 1.0f};
        for (int i = 1; i <= 3; ++i) {
            v.sample_element.el_name(i) = names[i - 1];
            const Nuclide n = nuclide(names[i - 1]);
            v.sample_element.z2(i) = n.z;
            v.sample_element.m(i) = n.mass;
            v.sample_element.vfermi(i) = vfermi[i - 1];
        }
        set_particles(1, "4He", "4He");
        v.geometry_setup.is_rbs(1) = true;
        set_particles(2, "4He", "1H");
        v.geometry_setup.is_erda(2) = true;
        set_molecules();
        v.stopping_set.stop_model.fill(StoppingModel::kZbl2000);
        v.batch_entry.geo_file.allocate("geo_file", 1, 2);
        v.batch_entry.geo_file(1, 1) = "rbs.geo";
        v.batch_entry.geo_file(1, 2) = "erda.geo";
    }

    struct Nuclide {
        int z = 0;
        float mass = 0;
    };
    Nuclide nuclide(std::string name) const {
        std::string symbol;
        Nuclide n;
        int a = 0;
        ID(*v_, name, symbol, n.z, n.mass, a);
        return n;
    }
    void set_particles(int g, const char* in, const char* out) {
        const Nuclide a = nuclide(in), b = nuclide(out);
        v_->geometry_setup.z1(g, 1) = a.z;
        v_->geometry_setup.m1(g, 1) = a.mass;
        v_->geometry_setup.z1(g, 2) = b.z;
        v_->geometry_setup.m1(g, 2) = b.mass;
    }
    void set_molecules() {
        SampleMolecule& mol = v_->sample_molecule;
        SampleSubmolecule& sub = v_->sample_submolecule;
        mol.molname(1) = mol.molname_in(1) = kSiO2;
        mol.molname(2) = mol.molname_in(2) = kMixed;
        mol.nsubmol(1) = 1;
        mol.nsubmol(2) = 2;
        struct Part {
            int j, s;
            const char* el[2];
            float c[2];
            float f;
        };
        const Part parts[] = {{1, 1, {"Si", "O"}, {1.0f / 3, 2.0f / 3}, 1.0f},
                              {2, 1, {"Si", "O"}, {1.0f / 3, 2.0f / 3}, 0.5f},
                              {2, 2, {"Al", "O"}, {0.4f, 0.6f}, 0.5f}};
        for (const Part& p : parts) {
            sub.nelsubmol(p.j, p.s) = 2;
            sub.molsubcomp(p.j, p.s) = p.f;
            for (int k = 1; k <= 2; ++k) {
                sub.molcomp_name(p.j, p.s, k) = p.el[k - 1];
                sub.molcomp(p.j, p.s, k) = p.c[k - 1];
            }
        }
    }

    // Writes `text` as the geometry file of spectrum g and reads its stopping lines.
    void read(int g, const std::string& text, int header_lines = kHeaderLines) {
        const fs::path file = dir_ / ("spectrum" + std::to_string(g) + ".geo");
        std::ofstream(file, std::ios::binary) << text;
        auto geo = TextFile::open(file.string());
        ASSERT_NE(geo, nullptr);
        select_spectrum(*v_, g);
        READMS_STOP(*v_, *geo, header_lines);
    }
    // The run stop that reading `text` for spectrum g ends in.
    std::string stop_of(int g, const std::string& text) {
        try {
            read(g, text);
        } catch (const RunStop& e) {
            return e.what();
        }
        return "(no stop)";
    }
    std::vector<std::string> console() const { return fake(*v_).console_lines(); }
    void expect_coefficients(int g, int leg, int k, const std::array<float, 8>& a) const {
        for (int c = 1; c <= 8; ++c)
            EXPECT_FLOAT_EQ(v_->stopping_set.mcoeff(g, leg, k, c), a[static_cast<std::size_t>(c - 1)])
                << "spectrum " << g << " leg " << leg << " entry " << k << " a" << c;
    }

    std::unique_ptr<Vlkcom> v_;
    testing::ScratchDir scratch_{"stopping_options"};
    fs::path cwd_, dir_;
};

TEST_F(StoppingOptions, BlankHeaderLineDoesNotHideTheStoppingLines) {
    const std::string text = kHeader + "Elstop 4He Si table_si.dat\n";
    read(1, text, 0);  // without the header's length the blank ROI line ends the reading
    EXPECT_EQ(v_->stopping_set.stop_model(1, 1, 1), StoppingModel::kZbl2000);
    read(1, text);
    EXPECT_EQ(v_->stopping_set.stop_model(1, 1, 1), StoppingModel::kUserTable);
    EXPECT_EQ(v_->stopping_set.stop_file(1, 1, 1), "table_si.dat");
}

// The stopping lines end where the keyword section does: at a line of blanks and tabs too.
TEST_F(StoppingOptions, LineOfBlanksAndTabsEndsTheStoppingLines) {
    for (const char* blank : {"", "  ", "\t", " \t "}) {
        SCOPED_TRACE(::testing::PrintToString(std::string(blank)));
        make_state();
        read(1, kHeader + "scre n\n" + blank + "\nElstop 4He Si table_si.dat\n");
        EXPECT_EQ(v_->stopping_set.stop_model(1, 1, 1), StoppingModel::kZbl2000);
    }
}

TEST_F(StoppingOptions, BackscatteringFileWithEveryKindOfLine) {
    StoppingSet& s = v_->stopping_set;
    s.scalese(2, 1, 1) = 0.0f;  // filled with 1 by a coefficient file of the element
    s.scalese(2, 1, 2) = 0.7f;  // kept
    read(1, kHeader +
                "\\ stopping of the sample\n"
                "Molstop 4He SiO2 table_sio2.dat\n"
                "MOLSTOP 4he SiO2 table_si.dat\n"  // replaces the table, message per leg
                "Elstop 4He Si coef_si.dat\n"
                "ELSTOP 4He Si coef_c.dat\n"       // the first coefficient file stays
                "Elstop 4He o table_o.dat\n"
                "elstopper 4He O table_si.dat\n"   // a longer first word is the keyword; second table wins
                "4He C 1.05\n"                     // scale factor of the geometry-added element
                "4He Si 2.0\n"                     // structure element: read by the keyword section
                "Elstop 1H Si nowhere.dat\n"       // no leg carries 1H: no effect, file not looked for
                "MolStop 4He (SiO2)0.5(Al2O3)0.5 coef_sio2.dat\n"
                "molstop 4He (SiO2)0.5(Al2O3)0.5 coef_si.dat\n"  // second coefficient file: ignored
                "foil 1000 C 1.0\n"
                "\n"
                "Elstop 4He Si words.dat\n");  // after the blank line: never read

    const std::string disregarded = " Stopping of molec. SiO2         in file table_sio2.d disregarded";
    EXPECT_EQ(console(), (std::vector<std::string>{disregarded, disregarded}));
    for (int leg = 1; leg <= 2; ++leg) {
        SCOPED_TRACE(leg);
        // SiO2 (pseudo-element 4): its own table.
        EXPECT_TRUE(s.mol_own_stop(1, leg, 1));
        EXPECT_EQ(s.stop_model(1, leg, 4), StoppingModel::kUserTable);
        EXPECT_EQ(s.stop_file(1, leg, 4), "table_si.dat");
        // The mixed molecule (5): its own coefficients, element-like values averaged.
        EXPECT_TRUE(s.mol_own_stop(1, leg, 2));
        EXPECT_EQ(s.stop_model(1, leg, 5), StoppingModel::kZbl2000);
        EXPECT_EQ(s.stop_file(1, leg, 5), "coef_sio2.dat");
        expect_coefficients(1, leg, 5, kCoefSiO2);
        // Si: coefficients from the first file, ZBL 1990 model.
        EXPECT_TRUE(s.stop_from_file(1, leg, 1));
        EXPECT_EQ(s.stop_model(1, leg, 1), StoppingModel::kZbl1990);
        EXPECT_EQ(s.stop_file(1, leg, 1), "coef_si.dat");
        expect_coefficients(1, leg, 1, kCoefSi);
        // O: the last table.
        EXPECT_TRUE(s.stop_from_file(1, leg, 2));
        EXPECT_EQ(s.stop_model(1, leg, 2), StoppingModel::kUserTable);
        EXPECT_EQ(s.stop_file(1, leg, 2), "table_si.dat");
        // Scale factors.
        EXPECT_FLOAT_EQ(s.scalese(1, 3, leg), 1.05f);
        EXPECT_FLOAT_EQ(s.scalese(1, 1, leg), 1.0f);
    }
    EXPECT_EQ(v_->sample_element.z2(5), 10);
    EXPECT_FLOAT_EQ(s.scalese(2, 1, 1), 1.0f);
    EXPECT_FLOAT_EQ(s.scalese(2, 1, 2), 0.7f);
    EXPECT_TRUE(v_->geometry_setup.stop_fit_on(1));
    EXPECT_EQ(v_->geometry_setup.nmols_stop(1), 2);
    EXPECT_EQ(v_->stopping_fit.stop_fit_index, 0);
    EXPECT_FALSE(s.stop_from_file(1, 1, 3));
}

TEST_F(StoppingOptions, RecoilSpectrumTakesOnlyTheLegOfItsParticle) {
    read(2, kHeader + "Elstop 1H Si table_si.dat\nElstop 4He C coef_c.dat\n4He C 0.9\n");
    const StoppingSet& s = v_->stopping_set;
    EXPECT_EQ(s.stop_model(2, 1, 1), StoppingModel::kZbl2000);  // the beam keeps its model for Si
    EXPECT_EQ(s.stop_model(2, 2, 1), StoppingModel::kUserTable);
    EXPECT_FALSE(s.stop_from_file(2, 1, 1));
    // A coefficient file of a geometry-added element: model 1 on both legs, coefficients on
    // the beam's leg only.
    EXPECT_TRUE(s.stop_from_file(2, 1, 3));
    EXPECT_FALSE(s.stop_from_file(2, 2, 3));
    EXPECT_EQ(s.stop_model(2, 1, 3), StoppingModel::kZbl1990);
    EXPECT_EQ(s.stop_model(2, 2, 3), StoppingModel::kZbl1990);
    EXPECT_FLOAT_EQ(s.mcoeff(2, 1, 3, 1), 1.9f);
    EXPECT_FLOAT_EQ(s.mcoeff(2, 2, 3, 1), 0.0f);
    EXPECT_FLOAT_EQ(s.scalese(2, 3, 1), 0.9f);
    EXPECT_FLOAT_EQ(s.scalese(2, 3, 2), 1.0f);
}

// At most one coefficient set is fitted, only in backscattering; later requests get a message
// (once for a backscattering line, once per selected leg otherwise).
TEST_F(StoppingOptions, FitSelection) {
    const std::string geo_msg = "Only [S] of one molecule can be fitted: will take first in GEO file";
    const std::string el_msg = "Only [S] of one molecule can be fitted: will take first in geo file";
    struct Case {
        const char* name;
        int g;
        const char* lines;
        std::vector<std::string> console;
        int index;
    };
    const Case cases[] = {
        {"molfit", 1, "Molfit 4He SiO2 coef_sio2.dat\n", {}, 4},
        {"second molfit", 1, "Molfit 4He SiO2 coef_sio2.dat\nMOLFIT 4He (SiO2)0.5(Al2O3)0.5 coef_si.dat\n", {geo_msg}, 4},
        {"elfit after molfit", 1, "molfit 4He SiO2 coef_sio2.dat\nElfit 4He Si coef_si.dat\n", {el_msg}, 4},
        {"elfit", 1, "Elfit 4He Si coef_si.dat\n", {}, 1},
        {"table ignored", 1, "Molfit 4He SiO2 table_sio2.dat\nElfit 4He Si table_si.dat\n", {}, 0},
        {"unknown molecule", 1, "Molfit 4He Si3N4 coef_sio2.dat\n", {}, 0},
        {"recoil beam", 2, "Elfit 4He Si coef_si.dat\n", {el_msg}, 0},
        {"recoil detected", 2, "Molfit 1H SiO2 coef_sio2.dat\n", {geo_msg}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make_state();
        read(c.g, kHeader + c.lines);
        EXPECT_EQ(console(), c.console);
        EXPECT_EQ(v_->stopping_fit.stop_fit_index, c.index);
        EXPECT_EQ(v_->stopping_fit.stop_fitted, c.index != 0);
    }
}

TEST_F(StoppingOptions, FittedMoleculeFillsBothLegsFromOneFile) {
    read(1, kHeader + "Molfit 4He SiO2 coef_sio2.dat\n");
    const StoppingFit& fit = v_->stopping_fit;
    EXPECT_EQ(fit.stop_fit_geo, 1);
    EXPECT_EQ(fit.stop_fit_leg, 1);
    EXPECT_TRUE(v_->geometry_setup.stop_fit_on(1));
    EXPECT_EQ(v_->geometry_setup.nmols_stop(1), 1);
    for (int leg = 1; leg <= 2; ++leg) {
        EXPECT_TRUE(v_->stopping_set.mol_own_stop(1, leg, 1));
        EXPECT_EQ(v_->stopping_set.stop_file(1, leg, 4), "coef_sio2.dat");
        expect_coefficients(1, leg, 4, kCoefSiO2);
    }
    EXPECT_EQ(v_->sample_element.z2(4), 10);
    EXPECT_EQ(v_->sample_molecule.molname(1), kSiO2);  // the text as written is back
}

TEST_F(StoppingOptions, FittedElementUsesTheFormulaOnBothLegs) {
    read(1, kHeader + "Elfit 4He Si coef_si.dat\n");
    EXPECT_EQ(v_->stopping_fit.stop_fit_leg, 1);
    for (int leg = 1; leg <= 2; ++leg) {
        EXPECT_TRUE(v_->stopping_set.stop_from_file(1, leg, 1));
        EXPECT_EQ(v_->stopping_set.stop_model(1, leg, 1), StoppingModel::kZbl1990);
        EXPECT_EQ(v_->stopping_set.stop_file(1, leg, 1), "coef_si.dat");
        expect_coefficients(1, leg, 1, kCoefSi);
    }
}

TEST_F(StoppingOptions, KindOfAStoppingFile) {
    const std::string shown = " given in geo file " + padded("rbs.geo", 20);
    struct Case {
        const char* file;
        bool coefficients;
        std::string message;  // empty: no stop
    };
    const Case cases[] = {
        {"coef_sio2.dat", true, ""},
        {"coef_si.dat", true, ""},             // text after the eight numbers
        {"table_sio2.dat", false, ""},
        {"table_si.dat", false, ""},           // tabs and CR LF line ends
        {"table_with_notes.dat", false, ""},   // eight words, not eight numbers: read again as a table
        {"one_number.dat", false, " Stopping power file " + padded("one_number.dat", 20) + shown + " is not a1-a8 nor S(E)"},
        {"words.dat", false, " Stopping power file " + padded("words.dat", 20) + shown + " is not a1-a8 nor S(E)"},
        {"empty.dat", false, " Stopping power file " + padded("empty.dat", 20) + shown + " is not a1-a8 nor S(E)"},
        {"nowhere.dat", false, " Stopping power parameter file " + padded("nowhere.dat", 20) + shown + " doesnt exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        fake(*v_).console.clear();
        if (c.message.empty()) {
            EXPECT_EQ(CHECK_A1A8_SE(*v_, c.file), c.coefficients);
            EXPECT_TRUE(fake(*v_).console.empty());
            continue;
        }
        EXPECT_THROW(CHECK_A1A8_SE(*v_, c.file), RunStop);
        EXPECT_EQ(console(), std::vector<std::string>{c.message});
    }
}

TEST_F(StoppingOptions, FailuresNameTheGeometryLine) {
    const std::string shown = " given in geo file " + padded("rbs.geo", 20);
    struct Case {
        const char* lines;
        std::string console;
        const char* stop;
    };
    const Case cases[] = {
        {"Molstop 4He SiO2 nowhere.dat\n",
         " Stopping power parameter file " + padded("nowhere.dat", 20) + shown + " doesnt exist",
         "Please correct this (file "},
        {"Elstop 4He Si one_number.dat\n",
         " Stopping power file " + padded("one_number.dat", 20) + shown + " is not a1-a8 nor S(E)",
         "Please correct this (file "},
        {"4He C x1.05\n",
         " There is something wrong with a stopping correction in geometry file " + padded("rbs.geo", 40),
         "Stopping scale factor \"x1.05\" is not a number (file "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        fake(*v_).console.clear();
        const std::string stop = stop_of(1, kHeader + c.lines);
        EXPECT_EQ(console(), std::vector<std::string>{c.console});
        EXPECT_EQ(stop.rfind(c.stop, 0), 0u) << stop;
        EXPECT_NE(stop.find("spectrum1.geo, line 10)"), std::string::npos) << stop;
    }
}

TEST_F(StoppingOptions, MoleculeAveragesOverItsAtoms) {
    ZMVFERMI_AVERAGE(*v_, 2);  // (SiO2)0.5 (Al2O3)0.5
    const SampleElement& e = v_->sample_element;
    const float si = e.m(1), o = e.m(2), al = nuclide("Al").mass;
    EXPECT_EQ(e.z2(5), 10);  // int(0.5*10 + 0.5*10 + 0.5)
    EXPECT_NEAR(e.m(5), 0.5f * (si / 3 + 2 * o / 3) + 0.5f * (0.4f * al + 0.6f * o), 1e-4f);
    // Aluminium is no structure element: only Si and O bring their Fermi velocities.
    EXPECT_NEAR(e.vfermi(5), 0.5f * (0.97411f / 3 + 2.0f / 3) + 0.5f * 0.6f, 1e-6f);
}

}  // namespace
}  // namespace vlk
