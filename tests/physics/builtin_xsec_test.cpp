// The built-in recoil cross sections of 1H and 2H under a helium-4 beam, the built-in
// D(3He,p)4He cross section, and the table files written for the user.
#include "physics/builtin_xsec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "physics/xsec_conversions.h"
#include "physics/xsec_fixture.h"
#include "physics/xsec_tables.h"

namespace vlk {
namespace {

using testing::kDegree;
using testing::ScratchFolder;
using testing::XsecSample;

// A file that cannot be opened gives an empty list, not an exception, so the tests assert the row
// count before they index a row.
std::vector<std::string> lines_of(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A recoil spectrum of a 2000 keV helium-4 beam detecting element 1 (1H or 2H).
struct Recoil {
    XsecSample c;
    ScratchFolder dir;
    // This reference points into c, so c must stay declared above it: members are initialised in
    // declaration order.
    Vlkcom& v = c.v;
    // The flag picks both the fit switch and the element name, which have to agree: xnr_fit_on
    // with 2H, xnr_fit_on2 with 1H.
    Recoil(bool deuterium, double degrees) {
        GeometrySetup& g = v.geometry_setup;
        g.is_rbs(1) = false;
        g.is_erda(1) = true;
        g.recoil_el(1) = 1;
        (deuterium ? g.xnr_fit_on(1) : g.xnr_fit_on2(1)) = true;
        v.sample_element.el_name(1) = deuterium ? "2H" : "1H";
        v.geo_params.exp_par(exp_slot::kScatteringAngle, 1) = static_cast<float>(degrees * kDegree);
        v.geo_params.exp_par(exp_slot::kBeamEnergy, 1) = 3000;
        c.grid_to(3200);
    }
    // Reads the table that INONRERD fills, so call it only after that.
    float at(float e) { return INTERPOLATE_CROSSSECTION(v, v.iong, 1, e, e); }
};

TEST(INONRERD, SixtyDegreesAndMoreArePureRutherford) {
    for (const bool deuterium : {false, true}) {
        Recoil r(deuterium, 60);
        INONRERD(r.v);
        const XsecTable& t = r.v.xsec_table;
        // Fatal on purpose: with an empty table the loop below would run zero times and pass.
        ASSERT_EQ(t.nxnr(1, 1), r.v.run_constants.maxnr);
        EXPECT_TRUE(t.nonrut_on(1, 1));
        for (int i = 1; i <= t.nxnr(1, 1); i += 97) EXPECT_FLOAT_EQ(t.ynr(i, 1, 1), 1) << i;
    }
}

TEST(INONRERD, ProtonRecoilsNeverBelowRutherford) {
    Recoil r(false, 30);
    INONRERD(r.v);
    const XsecTable& t = r.v.xsec_table;
    EXPECT_FLOAT_EQ(t.xnr(t.nxnr(1, 1), 1, 1), 3000);  // E0 + gain + 2 (C + W), all but E0 zero
    // The start value only has to lie above the expected minimum of 1. Equality then shows both
    // that no point falls below Rutherford and that some point reaches it.
    float lowest = 10;
    for (int i = 1; i <= t.nxnr(1, 1); ++i) lowest = std::min(lowest, t.ynr(i, 1, 1));
    EXPECT_FLOAT_EQ(lowest, 1);
    EXPECT_GT(r.at(2900), 1.5f);  // well above Rutherford at high energy
    EXPECT_TRUE(t.res_active(1, 1));
}

TEST(INONRERD, DeuteronRecoilsPeakAtTheResonance) {
    const double phi = 30;
    Recoil r(true, phi);
    INONRERD(r.v);
    // The fit is a straight-sided sum: a quadratic background y0 plus a Gaussian of the given area
    // and standard deviation 38.24354 keV, whose height is area / (width * sqrt(2 pi)). At 30
    // degrees er is about 2130.2, y0 about 7.19 and the Gaussian about 12.99, so the peak is near
    // 20.18.
    const double er = 2124.069 + 0.8534065 * phi - 0.02161108 * phi * phi;
    const double area = 19112.33 - 951.1077 * phi + 11.90719 * phi * phi - 0.001877516 * phi * phi * phi;
    const double y0 = 1 + er * (-0.002767805 + 7.781018e-05 * phi + er * (4.48049e-06 - 9.709609e-08 * phi));
    const double peak = y0 + area / (38.24354 * std::sqrt(2 * 3.14159265358979));
    EXPECT_NEAR(r.at(static_cast<float>(er)), peak, 2e-3 * peak);
    // 200 keV is over five standard deviations below the peak, so only the background of about 6.0
    // is left, against a limit of about 10.1.
    EXPECT_LT(r.at(static_cast<float>(er - 200)), 0.5 * peak);
}

TEST(INONRERD, ElementWithItsOwnTableIsLeftAlone) {
    Recoil r(true, 30);
    r.v.sigmacalc_table.sigmacalc(1, 1, 1) = true;
    INONRERD(r.v);
    EXPECT_EQ(r.v.xsec_table.nxnr(1, 1), 0);
    // The flag is cleared first so that the file name alone has to keep the table empty.
    r.v.sigmacalc_table.sigmacalc(1, 1, 1) = false;
    r.v.xsec_table.nonrut_file(1, 1, 1) = "own.dat";
    INONRERD(r.v);
    EXPECT_EQ(r.v.xsec_table.nxnr(1, 1), 0);
}

TEST(INONRERD_WRITEX, TablesBesideTheBatchFileUnderTheirCodes) {
    Recoil r(false, 30);
    r.v.run_options.batch_file = (r.dir.path() / "runs" / "ab.spc").string();
    // The folder must exist before the write, since opening an output stream does not create
    // directories.
    std::filesystem::create_directories(r.dir.path() / "runs");
    r.v.isample = 3;
    INONRERD(r.v);
    INONRERD_WRITEX(r.v, 1, 1);
    // The stored name starts with a blank that the name on disk does not have.
    EXPECT_EQ(r.v.xsec_table.nonrut_file(1, 1, 1), " xh0301.dat");
    const std::vector<std::string> rows = lines_of(r.dir.path() / "runs" / "xh0301.dat");
    ASSERT_EQ(rows.size(), 500u);  // every tenth of 5000 points
    // The grid step is 3000 / 5000 = 0.6 keV, and the rows hold points 1, 11, 21 and so on, so the
    // second row is 11 * 0.6.
    EXPECT_EQ(rows[1].substr(0, 11), "0.66000E+01");  // point 11: 6.6 keV
    EXPECT_FALSE(std::filesystem::exists(r.dir.path() / "runs" / "xh0301.dat.tmp"));

    // A SigmaCalc table of the second leg of element 2.
    r.v.isample = 1;
    r.v.sigmacalc_table.sigmacalc(2, 1, 2) = true;
    r.c.table(2, {{1000, 1.1f}, {2000, 1.2f}});
    INONRERD_WRITEX(r.v, 2, 2);
    EXPECT_EQ(r.v.xsec_table.nonrut_file(2, 1, 2), " xs01010202.dat");
    // Both points come out; taking every tenth, as above, would leave only the first.
    EXPECT_EQ(lines_of(r.dir.path() / "runs" / "xs01010202.dat"),
              (std::vector<std::string>{"0.10000E+04 0.11000E+01", "0.20000E+04 0.12000E+01"}));
}

// D(3He,p)4He: a helium-3 beam on deuterium (element 1 of the fixture made 2H).
struct Reaction {
    XsecSample c;
    ScratchFolder dir;
    Vlkcom& v = c.v;
    explicit Reaction(int detected_z = 1, float detected_m = 1.00783f) {
        GeometrySetup& g = v.geometry_setup;
        g.is_rbs(1) = false;
        g.is_nra(1) = true;
        g.nr_el(1) = 1;
        g.m1(1, 1) = 3.01603f;
        g.z1(1, 1) = 2;
        v.sample_element.z2(1) = 1;
        v.sample_element.m(1) = 2.0141f;
        g.ion_z_mass(1, 3) = detected_z;
        // Order: beam, target, detected particle, remaining particle. A detected proton leaves the
        // alpha, and any other detected charge gets the proton mass here.
        const float masses[] = {3.01603f, 2.0141f, detected_m, detected_z == 1 ? 4.0026f : 1.00783f};
        for (int k = 1; k <= 4; ++k) g.mnra(1, k) = masses[k - 1];
        // In keV, while bnra below takes the same Q value in MeV.
        g.qnra(1) = 18353;
        c.angle(90);
        const double m1 = masses[0], m3 = masses[2], m4 = masses[3];
        // Coefficients of the two-body kinematics, with energies in MeV. At 90 degrees the cosine
        // term vanishes and the detected energy is bnra + cnra * E: for the proton at 2.5 MeV,
        // about 14.66 + 0.197 * 2.5 = 15.15.
        g.anra(1) = static_cast<float>(std::sqrt(m1 * m3) * v.derived_tables.coth(1) / (m3 + m4));
        g.bnra(1) = static_cast<float>(18.353 * m4 / (m3 + m4));
        g.cnra(1) = static_cast<float>((m4 - m1) / (m3 + m4));
        c.grid_to(2500);
        v.geo_params.exp_par(exp_slot::kBeamEnergy, 1) = 2500;
    }
};

TEST(P1, LegendrePolynomials) {
    EXPECT_FLOAT_EQ(P1(0.5f), 0.5f);
    // (3 * 0.25 - 1) / 2; the next is (5 * 0.125 - 3 * 0.5) / 2.
    EXPECT_FLOAT_EQ(P2(0.5f), -0.125f);
    EXPECT_FLOAT_EQ(P3(0.5f), -0.4375f);
}

// The angular factor of the table: its value over the centre-of-mass cross section without
// angular distribution, converted to the laboratory.
float angular_factor_at(Vlkcom& v, int i) {
    const XsecTable& t = v.xsec_table;
    // The fit takes MeV, whereas the table and reaction_cm2lab_factor use keV.
    const float e = t.xnr(i, 1, 1) / 1000;
    const float f = 0.00793f + 0.2921f * std::exp(-2.411f * e);
    const float p = std::pow(e, 3.53f);
    // The smaller of f and p dominates: p at low energy, f higher up. At 1 MeV f is about 0.034
    // and p is 1, giving about 0.033. Dividing by 4 pi turns the total into a value per steradian.
    const float bare = 15770 * f * p / (f + p) / (4 * 3.1415927f);
    return t.ynr(i, 1, 1) / (bare * reaction_cm2lab_factor(v, t.xnr(i, 1, 1)));
}

TEST(INONRUTNRATHETA, ProtonAndAlphaAtNinetyDegrees) {
    // At 90 degrees only P2 = -1/2 is left: V1 = 1.0075 and V2 = 0.9975 for both particles.
    for (const int kind : {1, 2}) {
        SCOPED_TRACE(kind);
        // Kind 1 detects the alpha, kind 2 the proton.
        Reaction r(kind == 1 ? 2 : 1, kind == 1 ? 4.0026f : 1.00783f);
        INONRUTNRATHETA(r.v);
        const XsecTable& t = r.v.xsec_table;
        ASSERT_EQ(t.nxnr(1, 1), r.v.run_constants.maxnr);
        EXPECT_FLOAT_EQ(t.xnr(t.nxnr(1, 1), 1, 1), 2500);
        EXPECT_TRUE(t.nonrut_on(1, 1));
        EXPECT_TRUE(t.nonrut_form(1, 1, 1));
        EXPECT_FALSE(t.nonrut_form(1, 1, 2));
        // The grid step is 2500 / 5000 = 0.5 keV, so point 2925 is 1462.5 keV, and about two
        // fifths of that is the centre-of-mass energy.
        EXPECT_NEAR(angular_factor_at(r.v, 1), 1, 1e-5);         // 0.5 keV
        EXPECT_NEAR(angular_factor_at(r.v, 2925), 1.0075, 1e-4);  // 1462.5 keV: Ec = 0.585 MeV
        EXPECT_NEAR(angular_factor_at(r.v, 5000), 0.9975, 1e-5);  // 2500 keV
        EXPECT_EQ(t.nonrut_file(1, 1, 1), " xn0101.dat");
        const std::vector<std::string> rows = lines_of(r.dir.path() / "xn0101.dat");
        // One row more than icross because the rows start at energy 0.
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(r.v.sizing.icross + 1));
        EXPECT_EQ(rows[0].substr(0, 16), "     0 0.000E+00");
    }
}

TEST(INONRUTNRATHETA, OtherBeamsAndElementsGetNoTable) {
    Reaction helium4;
    // Only the mass changes and the charge stays 2, so the beam has to be told apart by its mass.
    helium4.v.geometry_setup.m1(1, 1) = 4.0026f;
    INONRUTNRATHETA(helium4.v);
    EXPECT_FALSE(helium4.v.xsec_table.nonrut_on(1, 1));

    // Not deuterium, or neither proton nor alpha detected: the element keeps the constant
    // cross section that the loading put on the grid.
    Reaction carbon;
    carbon.v.sample_element.z2(1) = 6;
    carbon.v.sample_element.m(1) = 12;
    INONRUTNRATHETA(carbon.v);
    EXPECT_FALSE(carbon.v.xsec_table.nonrut_on(1, 1));
    Reaction neutron(0, 1.0087f);
    INONRUTNRATHETA(neutron.v);
    EXPECT_FALSE(neutron.v.xsec_table.nonrut_on(1, 1));
    EXPECT_EQ(neutron.v.xsec_table.nxnr(1, 1), 0);
}

}  // namespace
}  // namespace vlk
