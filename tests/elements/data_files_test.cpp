// DATAIN, NDATAIN, STOPC00, CHUCOEFF and FULLNAME_EDIT against the shipped installation folder
// (checked against the public source tables it was made from, read here with a plain parser),
// and small fixtures for the layouts' corners: CR LF line ends, implied decimals, blank fields,
// commas, a record over two lines, an atomic density of 0, the user's stopping files.
#include "elements/data_files.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/sample_setup.h"
#include "platform/run_stop.h"
#include "control/spectrum_selection.h"

namespace vlk {
namespace {

namespace fs = std::filesystem;
using testing::SampleCounts;
using testing::fake;
using testing::make_sample;

// Line n (from 1) of a text file, split into numbers with a plain stream parser.
std::vector<double> numbers_of_line(const fs::path& file, int n) {
    std::ifstream in(file, std::ios::binary);
    std::string line;
    for (int k = 0; k < n; ++k) std::getline(in, line);
    std::istringstream s(line);
    std::vector<double> out;
    for (double x = 0; s >> x;) out.push_back(x);
    return out;
}

// The text of a file with every LF turned into CR LF.
void write_crlf_copy(const fs::path& from, const fs::path& to) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    for (char c; in.get(c);) {
        if (c == '\n') out.put('\r');
        out.put(c);
    }
}

using testing::stop_message;

// ---- DATAIN ----------------------------------------------------------------------------------

// The element and coefficient lines of the TRIM-88 table (data/sources/zbl/SCOEF.88, CR LF)
// come back for light, middle and heavy elements, uranium (no element line passed over before
// the coefficient section) included; for both legs of the current spectrum only.
TEST(DATAIN, ElementDataAndCoefficientsAreThoseOfTheSourceTable) {
    const fs::path source = fs::path(VLK_SOURCE_DIR) / "data/sources/zbl/SCOEF.88";
    auto v = make_sample({.ngeom = 2, .nels = 1, .nelstot_final = 1, .nmols = 1});
    select_spectrum(*v, 2);
    v->stopping_set.mcoeff.fill(-9.0f);
    for (int z : {1, 6, 14, 29, 79, 92}) {
        DATAIN(*v, v->iong, z, 0.0f, 1);
        const std::vector<double> element = numbers_of_line(source, z);
        const std::vector<double> coeff = numbers_of_line(source, 92 + z);
        ASSERT_EQ(element.size(), 9u);
        ASSERT_EQ(coeff.size(), 9u);
        const SampleElement& e = v->sample_element;
        EXPECT_FLOAT_EQ(e.rho(1), static_cast<float>(element[4])) << z;
        EXPECT_FLOAT_EQ(e.atrho(1), static_cast<float>(element[5])) << z;
        EXPECT_FLOAT_EQ(e.vfermi(1), static_cast<float>(element[6])) << z;
        for (int leg = 1; leg <= 2; ++leg) {
            for (int k = 1; k <= 8; ++k) {
                EXPECT_FLOAT_EQ(v->stopping_set.mcoeff(2, leg, 1, k), static_cast<float>(coeff[k])) << z;
                EXPECT_EQ(v->stopping_set.mcoeff(1, leg, 1, k), -9.0f);
            }
        }
    }
    // Uranium's natural isotopes: 234, 235, 238.
    const SampleElement& e = v->sample_element;
    EXPECT_NEAR(e.ISMASS(1, 3), 238.050787f, 1e-4);
    EXPECT_NEAR(e.ISABUN(1, 3), 0.992745f, 1e-6);
    EXPECT_NEAR(e.ISABUN(1, 1) + e.ISABUN(1, 2) + e.ISABUN(1, 3), 1.0f, 1e-5);
    EXPECT_EQ(e.ISABUN(1, 4), 0.0f);
}

TEST(DATAIN, AtomicDensityZeroInTheFileBecomesTwo) {
    auto v = make_sample({});
    DATAIN(*v, v->iong, 43, 98.906f, 1);  // technetium: densities 0 in the TRIM-88 table
    EXPECT_EQ(v->sample_element.rho(1), 0.0f);
    EXPECT_EQ(v->sample_element.atrho(1), 2.0f);
}

// The neutron reads no file (the folder does not exist) and gets no stopping.
TEST(DATAIN, NeutronReadsNoFileAndHasNoStopping) {
    auto v = make_sample({.ngeom = 3, .nels = 1, .nelstot_final = 2, .nmols = 1});
    v->installation.install_path = "/nonexistent/vlk-data";
    v->stopping_set.mcoeff.fill(5.0f);
    v->sample_element.vfermi.fill(5.0f);
    DATAIN(*v, v->iong, 0, 1.0f, 2);
    const SampleElement& e = v->sample_element;
    EXPECT_EQ(e.ISABUN(2, 1), 1.0f);
    EXPECT_EQ(e.ISMASS(2, 1), 1.0f);
    for (int j = 2; j <= 6; ++j) EXPECT_EQ(e.ISABUN(2, j) + e.ISMASS(2, j), 0.0f);
    EXPECT_EQ(e.atrho(2), 4.271f);
    EXPECT_EQ(e.vfermi(2), 0.0f);
    for (int g = 1; g <= 3; ++g)
        for (int leg = 1; leg <= 2; ++leg)
            for (int k = 1; k <= 8; ++k) {
                EXPECT_EQ(v->stopping_set.mcoeff(g, leg, 2, k), 0.0f);
                EXPECT_EQ(v->stopping_set.mcoeff(g, leg, 1, k), 5.0f);  // other elements untouched
            }
}

// CR LF files, fixed fields without a decimal point (5 implied decimals) and blank fields,
// commas between numbers, a coefficient record over two lines.
TEST(DATAIN, ReadsTheLayoutsCornersWithCrLfLineEnds) {
    const fs::path dir = fs::path(VLK_TEST_DATA) / "install_crlf";
    const fs::path shipped = fs::path(testing::kShippedData);
    auto v = make_sample({});
    v->installation.install_path = dir.string();
    const SampleElement& e = v->sample_element;

    DATAIN(*v, v->iong, 1, 1.008f, 1);
    const std::array<float, 6> abun = {0.99988f, 0.00012f, 0, 0, 0, 0};
    const std::array<float, 6> mass = {1.007825f, 2.014102f, 0, 0, 0, 0};
    for (int j = 1; j <= 6; ++j) {
        EXPECT_FLOAT_EQ(e.ISABUN(1, j), abun[static_cast<std::size_t>(j - 1)]);
        EXPECT_FLOAT_EQ(e.ISMASS(1, j), mass[static_cast<std::size_t>(j - 1)]);
    }
    EXPECT_FLOAT_EQ(e.rho(1), 0.071486f);
    EXPECT_FLOAT_EQ(e.atrho(1), 4.271f);

    DATAIN(*v, v->iong, 2, 4.002602f, 1);
    EXPECT_FLOAT_EQ(e.ISABUN(1, 2), 0.99999863f);
    EXPECT_EQ(e.atrho(1), 2.0f);
    const std::vector<double> he = numbers_of_line(shipped / "pscoef.dat", 94);
    for (int k = 1; k <= 8; ++k) EXPECT_FLOAT_EQ(v->stopping_set.mcoeff(1, 2, 1, k), static_cast<float>(he[k]));
}

TEST(DATAIN, MissingFilesStopWithTheirMessages) {
    const testing::ScratchDir scratch("datain_missing");
    const fs::path& dir = scratch.path();
    auto v = make_sample({});
    v->installation.install_path = dir.string();
    // The reader's own message, then which variable names the folder and what it holds.
    const std::string note =
        "\n The installation folder is named by the environment variable DAVEZEV, which holds \"" + dir.string() + "\".";
    EXPECT_EQ(stop_message([&] { DATAIN(*v, v->iong, 14, 28.0855f, 1); }),
              " Can't find RIDODA.DAT. Is it in the right directory? Is the path OK?" + note);
    fs::copy_file(fs::path(testing::kShippedData) / "ridoda.dat", dir / "ridoda.dat");
    EXPECT_EQ(stop_message([&] { DATAIN(*v, v->iong, 14, 28.0855f, 1); }),
              " Can't find PSCOEF.DAT. Is it in the right directory? Is the path OK?" + note);
    EXPECT_FALSE(fs::exists(dir / "pscoef.dat"));  // never created
}

// The user's file of eight coefficients: one line or one number per line load the same values;
// seven numbers, text among them, or no file at all stop the run after their message.
TEST(DATAIN, UserStoppingFiles) {
    const std::string dir = std::string(VLK_TEST_DATA) + "/stopping/";
    const std::array<float, 8> expected = {0.0121702f, .00533578f, 1.12874f, 0.364197f,
                                           1120.7f,    1.12128f,   2477.31f, .009770990f};
    for (const char* file : {"one_line.txt", "one_per_line.txt"}) {
        auto v = make_sample({});
        v->stopping_set.stop_from_file(1, 2, 1) = true;
        v->stopping_set.stop_file(1, 2, 1) = dir + file;
        DATAIN(*v, v->iong, 6, 12.011f, 1, "rbs.geo");
        for (int k = 1; k <= 8; ++k) {
            EXPECT_EQ(v->stopping_set.mcoeff(1, 2, 1, k), expected[static_cast<std::size_t>(k - 1)]) << file;
        }
        EXPECT_NE(v->stopping_set.mcoeff(1, 1, 1, 1), expected[0]);  // leg 1 keeps the table's values
    }
    struct Bad {
        std::string file;
        std::string line;
    };
    const std::string geo = "a_geometry_file_with_a_long_name.geo";
    const Bad bad[] = {
        {dir + "seven.txt", " Need 8 parameters-for ZBL90 stopping power-in file "},
        {dir + "not_a_number.txt", " Need 8 parameters-for ZBL90 stopping power-in file "},
        {dir + "missing.txt", " Stopping power parameter file "},
    };
    for (const Bad& b : bad) {
        auto v = make_sample({});
        v->stopping_set.stop_from_file(1, 1, 1) = true;
        v->stopping_set.stop_file(1, 1, 1) = b.file;
        EXPECT_EQ(stop_message([&] { DATAIN(*v, v->iong, 6, 12.011f, 1, geo); }), "Please correct this");
        const std::string names = b.file.substr(0, 20) + " given in geo " + geo.substr(0, 20);
        const std::string tail = b.file.ends_with("missing.txt") ? " does not exist" : "";
        ASSERT_EQ(fake(*v).console_lines().size(), 1u);
        EXPECT_EQ(fake(*v).console_lines()[0], b.line + names + tail);
    }
    EXPECT_FALSE(fs::exists(dir + "missing.txt"));
}

// ---- NDATAIN ---------------------------------------------------------------------------------

TEST(NDATAIN, ScreeningLengthFactorOfEachIon) {
    auto v = make_sample({.ngeom = 2, .nels = 1, .nelstot_final = 1, .nmols = 1});
    GeometrySetup& g = v->geometry_setup;
    g.z1(1, 1) = 2;   // 4He in
    g.z1(1, 2) = 2;
    g.z1(2, 1) = 1;   // protons in, neutrons out
    g.z1(2, 2) = 0;
    g.ambda.fill(-1.0f);
    NDATAIN(*v);
    const fs::path source = fs::path(VLK_SOURCE_DIR) / "data/sources/zbl/SCOEF.88";
    EXPECT_FLOAT_EQ(g.ambda(1, 1), static_cast<float>(numbers_of_line(source, 2)[7]));
    EXPECT_FLOAT_EQ(g.ambda(1, 2), g.ambda(1, 1));
    EXPECT_FLOAT_EQ(g.ambda(2, 1), static_cast<float>(numbers_of_line(source, 1)[7]));
    EXPECT_EQ(g.ambda(2, 2), 0.0f);

    g.z1(1, 1) = 92;
    NDATAIN(*v);
    EXPECT_FLOAT_EQ(g.ambda(1, 1), 1.16f);

    // Only neutral ions: no file is needed.
    g.z1.fill(0);
    v->installation.install_path = "/nonexistent/vlk-data";
    NDATAIN(*v);
    EXPECT_EQ(g.ambda(1, 1), 0.0f);
}

// ---- STOPC00 ---------------------------------------------------------------------------------

void set_models(Vlkcom& v, StoppingModel model) { v.stopping_set.stop_model.fill(model); }

// Every value of both SRIM-95 files, compared with a plain parse of their lines.
void expect_stopc_is_the_shipped_table(const Vlkcom& v) {
    const fs::path a = fs::path(testing::kShippedData) / "scoef.95a";
    const fs::path b = fs::path(testing::kShippedData) / "scoef.95b";
    ASSERT_TRUE(v.installation.stopc.allocated());
    for (int row = 1; row <= 93; ++row) {
        std::vector<double> values = numbers_of_line(a, row + 2);
        const std::vector<double> more = numbers_of_line(b, row + 2);
        values.insert(values.end(), more.begin(), more.end());
        ASSERT_EQ(values.size(), 54u) << row;
        for (int col = 1; col <= 54; ++col) {
            EXPECT_FLOAT_EQ(v.installation.stopc(row, col), static_cast<float>(values[static_cast<std::size_t>(col - 1)]))
                << row << ", " << col;
        }
    }
}

TEST(STOPC00, ReadsTheTablesOnlyWhenAStoppingModelNeedsThem) {
    auto v = make_sample({.ngeom = 2, .nels = 2, .nelstot_final = 3, .nmols = 1});
    v->installation.install_path = "/nonexistent/vlk-data";
    set_models(*v, StoppingModel::kZbl1990);
    v->stopping_set.stop_model(2, 2, 3) = StoppingModel::kZbl2000;  // a geometry-file element: not a reason
    v->stopping_set.stop_model(1, 1, 2) = StoppingModel::kGenerator;  // outside tables without a charge-state file
    STOPC00(*v);
    EXPECT_FALSE(v->installation.stopc.allocated());
    EXPECT_FALSE(v->installation.scoef_missing);

    v->installation.install_path = testing::kShippedData;
    for (int reason = 0; reason < 2; ++reason) {
        set_models(*v, StoppingModel::kZbl1990);
        v->installation.stopc.deallocate();
        if (reason == 0) v->stopping_set.stop_model(2, 2, 2) = StoppingModel::kZbl2000;
        if (reason == 1) {
            v->stopping_set.stop_model(2, 1, 1) = StoppingModel::kGenerator;
            v->geometry_setup.charge_state_from_file(2, 1) = true;
        }
        STOPC00(*v);
        EXPECT_FALSE(v->installation.scoef_missing);
        expect_stopc_is_the_shipped_table(*v);
    }
}

TEST(STOPC00, MissingTableStopsTheRun) {
    const testing::ScratchDir scratch("stopc_missing");
    const fs::path& dir = scratch.path();
    fs::copy_file(fs::path(testing::kShippedData) / "scoef.95a", dir / "scoef.95a");
    auto v = make_sample({});  // model 2 is the default
    v->installation.install_path = dir.string();
    const std::string message = stop_message([&] { STOPC00(*v); });
    EXPECT_EQ(message.substr(0, message.find('\n')),
              "Can't find SCOEF.95A or SCOEF.95B. Is it in the right directory? Is the path OK?");
    EXPECT_TRUE(v->installation.scoef_missing);
    EXPECT_FALSE(fs::exists(dir / "scoef.95b"));
}

TEST(STOPC00, ReadsCrLfCopiesAlike) {
    const testing::ScratchDir scratch("stopc_crlf");
    const fs::path& dir = scratch.path();
    for (const char* f : {"scoef.95a", "scoef.95b"}) write_crlf_copy(fs::path(testing::kShippedData) / f, dir / f);
    auto v = make_sample({});
    v->installation.install_path = dir.string();
    STOPC00(*v);
    expect_stopc_is_the_shipped_table(*v);
}

// ---- CHUCOEFF, FULLNAME_EDIT -----------------------------------------------------------------

TEST(CHUCOEFF, PublishedRowsByTargetAtomicNumber) {
    auto v = make_sample({});
    CHUCOEFF(*v);
    struct Row {
        int z;
        std::array<float, 4> a;
    };
    const Row rows[] = {
        {1, {0, 0, 0, 0}},
        {2, {-0.3291f, -0.8312f, 0.246f, -1.022f}},
        {6, {-0.5127f, -0.8595f, 0.5626f, -0.8721f}},
        {14, {-0.5587f, -0.4981f, 0.7835f, -0.6195f}},
        {29, {-0.4861f, -0.6508f, 0.8712f, -0.8432f}},
        {79, {-0.3494f, -0.3373f, 1.455f, -0.6765f}},
        {92, {-0.4365f, -0.2982f, 1.608f, -0.608f}},
    };
    for (const Row& r : rows)
        for (int k = 1; k <= 4; ++k)
            EXPECT_EQ(v->straggling_tables.chucoef(k, r.z), r.a[static_cast<std::size_t>(k - 1)]) << r.z;
}

TEST(FULLNAME_EDIT, MovesTheMassNumberBehindTheSymbol) {
    const std::pair<std::string, std::string> cases[] = {
        {"15N", "N15"}, {"15N  ", "N15"}, {"197Au", "Au197"}, {"2H", "H2"},
        {"Si", "Si"},   {"12", "12"},     {"", ""},           {"     ", ""},
    };
    for (const auto& [name, edited] : cases) EXPECT_EQ(FULLNAME_EDIT(name), edited) << '"' << name << '"';
}

}  // namespace
}  // namespace vlk
