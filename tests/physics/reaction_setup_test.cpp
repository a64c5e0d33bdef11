// Reaction, resonance and depth-profile elements, and the reaction coefficients against the
// two-body kinematics of 12C(d,p)13C.
#include "physics/reaction_setup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "physics/kinematics.h"
#include "physics/spectrum_setup_fixture.h"
#include "control/spectrum_selection.h"

namespace vlk {
namespace {

using namespace testing;

// Detected-product energy of a two-body reaction with Q (keV) at beam energy e (keV).
double two_body(double m1, double m3, double m4, double q, double theta_deg, double e) {
    // Solves the quadratic (m3 + m4) r^2 - 2 a r - (m4 q + (m4 - m1) e) = 0 for r, the square root
    // of the product energy. Behind 90 degrees a is negative, so the plus sign picks the positive
    // root as long as b > 0. Nothing guards a negative radicand.
    const double a = std::sqrt(m1 * m3 * e) * std::cos(rad(theta_deg));
    const double b = (m3 + m4) * (m4 * q + (m4 - m1) * e);
    const double r = (a + std::sqrt(a * a + b)) / (m3 + m4);
    return r * r;
}

// 12C(d,p)13C at 150 degrees against a structure of C, 12C, Si.
std::unique_ptr<Vlkcom> deuteron_reaction(const std::string& target = "12C", float target_mass = kM12C) {
    auto v = setup_state(1, 3);
    set_element(*v, 1, {"C", 6, 12.011f, {}});
    set_element(*v, 2, {"12C", 6, kM12C, {}});
    set_element(*v, 3, {"Si", 14, 28.0855f, {}});
    set_spectrum(*v, 1, Technique::nra, 1, 150.0f, 0.0f);
    set_beam(*v, 1, "2H", 1, kM2H);
    set_detected(*v, 1, "1H", 1, kM1H);
    GeometrySetup& gs = v->geometry_setup;
    gs.reaction_name(1, 1) = target;
    // Masses go in the order beam, target, detected product, residual nucleus; the Q value below
    // is in keV.
    gs.mnra(1, 1) = kM2H;
    gs.mnra(1, 2) = target_mass;
    gs.mnra(1, 3) = kM1H;
    gs.mnra(1, 4) = kM13C;
    gs.qnra(1) = 2722.0f;
    // The angles must be converted before a test calls INITNRA, because anra contains the cosine
    // of the scattering angle.
    IANGLE_ONCE(*v);
    IANGLE(*v);
    return v;
}

TEST(INITNRA, CoefficientsGiveTheTwoBodyProductEnergy) {
    auto v = deuteron_reaction();
    INITNRA(*v);
    const GeometrySetup& gs = v->geometry_setup;
    // Elements 1 and 2 are both carbon with Z = 6; the mass of 12C against 12.011 decides for
    // element 2.
    EXPECT_EQ(gs.nr_el(1), 2);
    EXPECT_NEAR(gs.anra(1), std::sqrt(kM2H * kM1H) * std::cos(rad(150)) / (kM1H + kM13C), 1e-6);
    EXPECT_NEAR(gs.bnra(1), 2.722 * kM13C / (kM1H + kM13C), 1e-6);
    EXPECT_NEAR(gs.cnra(1), (kM13C - kM2H) / (kM1H + kM13C), 1e-6);
    for (double e : {0.0, 500.0, 1000.0, 2500.0}) {
        const double x = gs.anra(1) * std::sqrt(e / 1000);
        // The coefficients work in MeV, hence the division of e by 1000 and the factor 1000 on the
        // result. At e = 0 only bnra remains, giving about 2526 keV from the Q value of 2722 keV.
        const double ep = 1000 * std::pow(x + std::sqrt(x * x + gs.bnra(1) + gs.cnra(1) * e / 1000), 2);
        EXPECT_NEAR(ep, two_body(kM2H, kM1H, kM13C, 2722, 150, e), 0.05) << e;
    }
    // A fixed number checks two_body itself, which the loop above cannot do if both formulas share
    // an error.
    EXPECT_NEAR(two_body(kM2H, kM1H, kM13C, 2722, 150, 1000), 3005.2, 0.05);
}

TEST(INITNRA, TargetNamedUnlikeTheStructureFileStops) {
    auto v = deuteron_reaction("C", 12.011f);
    v->sample_element.m(2) = 12.5f;  // leave only the natural element of mass 12.011
    INITNRA(*v);
    EXPECT_EQ(v->geometry_setup.nr_el(1), 1);

    auto w = deuteron_reaction();
    // Element 2 keeps the name 12C, but its mass now differs by 0.011 from the reaction's target
    // mass. That is enough for no match, so an equal name does not help.
    w->sample_element.m(2) = 12.011f;  // the structure file names natural carbon only
    EXPECT_EQ(stop_message([&] { INITNRA(*w); }), " This is a fatal problem - CORRECT");
    const std::vector<std::string> lines = fake(*w).console_lines();
    ASSERT_GE(lines.size(), 2u);
    // The stop carries only the closing sentence; the element and the two file names are in the
    // console line before it.
    EXPECT_EQ(lines[lines.size() - 2],
              " Element 12C   is not in STR file sample.str   but is in GEO file geom1.geo   ");
    EXPECT_EQ(lines.back(), " This is a fatal problem - CORRECT");
}

TEST(INITNRA, LastElementOfTheMassIsTaken) {
    auto v = deuteron_reaction();
    // Element 3 is still called Si with Z = 14, yet it wins over the real 12C in place 2, so
    // neither name nor Z is consulted.
    v->sample_element.m(3) = kM12C;
    INITNRA(*v);
    EXPECT_EQ(v->geometry_setup.nr_el(1), 3);
}

TEST(INITNRA, Helium3BeamNeedsAFileUnlessTheTargetIsDeuterium) {
    struct Case {
        std::string target;
        int z;
        float mass;
        std::string file;
        bool stops;
    };
    // The 1H row shows that the exemption belongs to deuterium and not to Z = 1 in general. The
    // leading blank in the xn0101.dat row must not hide the program's own table name.
    const Case cases[] = {
        {"2H", 1, kM2H, "", false},
        {"15N", 7, 15.000109f, "", true},
        {"15N", 7, 15.000109f, "n15.r33", false},
        {"15N", 7, 15.000109f, " xn0101.dat", true},  // a table the program wrote itself
        {"1H", 1, kM1H, "", true},
    };
    for (const Case& c : cases) {
        auto v = deuteron_reaction(c.target, c.mass);
        // The target replaces silicon as element 3 so that the mass lookup succeeds and only the
        // cross-section rule can stop the run.
        set_element(*v, 3, {c.target, c.z, c.mass, {}});
        set_beam(*v, 1, "3He", 2, kM3He);
        // The fixture stored the deuteron as the beam mass, so the reaction masses need the new
        // beam as well as set_beam.
        v->geometry_setup.mnra(1, 1) = kM3He;
        v->xsec_table.nonrut_file(3, 1, 1) = c.file;
        const std::string stop = stop_message([&] { INITNRA(*v); });
        // An empty string from stop_message means that INITNRA returned normally.
        EXPECT_EQ(!stop.empty(), c.stops) << c.target << " " << c.file;
        if (c.stops) {
            EXPECT_EQ(stop, " Reaction element " + c.target +
                                " of a 3He beam has no cross-section file in GEO file geom1.geo"
                                " (only D(3He,p)4He is built in)");
        }
    }
    // A 4He beam is not concerned.
    auto v = deuteron_reaction("15N", 15.000109f);
    set_element(*v, 3, {"15N", 7, 15.000109f, {}});
    set_beam(*v, 1, "4He", 2, kM4He);
    INITNRA(*v);
    EXPECT_EQ(v->geometry_setup.nr_el(1), 3);
}

TEST(INITNRP_INITSIMS, ElementByMass) {
    auto v = setup_state(2, 2);
    set_element(*v, 1, {"19F", 9, 18.998403f, {}});
    set_element(*v, 2, {"Si", 14, 28.0855f, {}});
    set_spectrum(*v, 1, Technique::nrp, 1, 150.0f, 0.0f);
    set_spectrum(*v, 2, Technique::sims, 1, 150.0f, 0.0f);
    v->geometry_setup.mnra(1, 2) = 18.998403f;
    set_detected(*v, 1, "1H", 1, kM1H);
    set_detected(*v, 2, "Si", 14, 28.0855f);
    // INITNRP and INITSIMS take no spectrum number and work on the selected one, so each call
    // needs its own selection first.
    select_spectrum(*v, 1);
    INITNRP(*v);
    select_spectrum(*v, 2);
    INITSIMS(*v);
    EXPECT_EQ(v->geometry_setup.nr_el(1), 1);
    EXPECT_EQ(v->geometry_setup.sims_el(2), 2);

    // The mass of 15N fits neither fluorine nor silicon. The message names the detected 1H, so the
    // appended mass is what tells the user which nucleus was sought.
    v->geometry_setup.mnra(1, 2) = 15.000109f;
    select_spectrum(*v, 1);
    EXPECT_EQ(stop_message([&] { INITNRP(*v); }), " This is a fatal problem - CORRECT");
    const std::vector<std::string> lines = fake(*v).console_lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2],
              " Element 1H    is not in STR file sample.str   but is in GEO file geom1.geo   "
              " (resonance nucleus of mass 15.0001)");
}

}  // namespace
}  // namespace vlk
