// The resonance-profiling example run by vlk end to end: protons scanned across a narrow
// (model) 27Al(p,g) resonance in an aluminium film of 1000e15 at/cm2 on silicon. Oracle,
// independent of stopping powers and straggling: every Al atom sees the whole resonance once
// while the beam energy sweeps past it, so the area of the excitation curve is
//     sum Y dE0 = 6.2415097e-3 Q[uC] Omega[msr] Nt[1e15 at/cm2] / cos(alpha) integral(sigma dE),
// with the integral taken from the R33 file itself. The front edge sits at the resonance
// energy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "output/idf_support.h"
#include "support/example_run.h"

namespace vlk {
namespace {

namespace fs = std::filesystem;

// Trapezoid integral of the R33 data block (energy, -, sigma, -).
double r33_integral(const fs::path& p) {
    std::ifstream in(p);
    bool data = false;
    double sum = 0, e0 = -1, s0 = 0;
    for (std::string l; std::getline(in, l);) {
        if (l.rfind("Data:", 0) == 0) { data = true; continue; }
        if (!data || l.rfind("EndData", 0) == 0) continue;
        for (char& c : l) if (c == ',') c = ' ';
        std::istringstream row(l);
        double e, de, s;
        if (!(row >> e >> de >> s)) continue;
        if (e0 >= 0) sum += (e - e0) * (s + s0) / 2;
        e0 = e;
        s0 = s;
    }
    return sum;
}

// The rows of a scan's fit file: beam energy, measured and simulated yield.
struct FitRow {
    double energy, data, fit;
};

std::vector<FitRow> fit_rows(const fs::path& fit_file) {
    std::ifstream in(fit_file);
    std::vector<FitRow> rows;
    for (std::string l; std::getline(in, l);) {
        std::istringstream words(l);
        FitRow r{};
        if (words >> r.energy >> r.data >> r.fit) rows.push_back(r);
    }
    return rows;
}

TEST(NrpExample, ExcitationCurveAreaIsTheThinFilmIntegral) {
    const testing::ExampleFolder example("nrp");
    const fs::path& dir = example.path();
    const auto r = testing::run_vlk(dir, {"al27pg", "0", "0", "1", "0", "0", "0"});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("not available"), std::string::npos);

    std::vector<std::pair<double, double>> curve;  // beam energy, simulated yield
    for (const FitRow& row : fit_rows(dir / "al2f0101.dat")) curve.push_back({row.energy, row.fit});
    ASSERT_EQ(curve.size(), 61u);
    const double step = curve[1].first - curve[0].first;
    double area = 0, top = 0;
    for (auto [e, y] : curve) {
        area += y * step;
        top = std::max(top, y);
    }
    const double expected = 6.2415097e-3 * 10.0 * 100.0 * 1000.0 * r33_integral(dir / "al27pg_model.r33");
    EXPECT_NEAR(area, expected, 0.01 * expected);
    // Half height of the front edge at the resonance energy, 991.9 keV.
    for (std::size_t k = 1; k < curve.size(); ++k) {
        if (curve[k].second >= top / 2) {
            const double e = curve[k - 1].first + (top / 2 - curve[k - 1].second) /
                                                      (curve[k].second - curve[k - 1].second) * step;
            EXPECT_NEAR(e, 991.9, 0.5);
            break;
        }
    }
    EXPECT_TRUE(testing::well_formed(dir / "al201.idf"));
}

// A rough sample (surface roughness of 2 degrees, model 2):
// the excitation curve carries no spread of them, and the run says so once, on the console
// and in the sample's log, naming the curve's data file. The curve is the smooth sample's.
TEST(NrpExample, RoughSampleIsAnnouncedAsSimulatedWithoutTheRoughSpread) {
    const std::vector<std::string> args{"al27pg", "0", "0", "1", "0", "0", "0"};
    const std::string warning = " Warning: the resonance-profiling curve of nrp_al_on_si.dat is simulated";
    const testing::ExampleFolder smooth("nrp");
    const auto plain = smooth.run(args);
    ASSERT_EQ(plain.status, 0) << plain.output;
    EXPECT_EQ(plain.output.find(" Warning: the resonance-profiling"), std::string::npos);

    const testing::ExampleFolder rough("nrp");
    std::ofstream(rough.path() / "al27pg.str", std::ios::app) << "rough\n0 1 0\n2 0\n0 0\n0 0\n";
    const auto r = rough.run(args);
    ASSERT_EQ(r.status, 0) << r.output;
    const std::size_t at = r.output.find(warning);
    ASSERT_NE(at, std::string::npos) << r.output;
    EXPECT_EQ(r.output.find(warning, at + 1), std::string::npos);  // once
    bool logged = false;
    for (const auto& entry : fs::directory_iterator(rough.path()))
        if (entry.path().extension() == ".log")
            logged = logged || testing::read_text(entry.path()).find(warning) != std::string::npos;
    EXPECT_TRUE(logged);
    EXPECT_EQ(testing::simulated_counts(rough.path() / "al2f0101.dat"),
              testing::simulated_counts(smooth.path() / "al2f0101.dat"));
}


// The scan beside an RBS spectrum, its windows written `1 1` as PIXE geometries write them:
// the figure covers every point of the scan, as with `1 61`, and the run says nothing of a
// real or live time (the scan's first point holds a yield) and shows the scan's progress
// once. Windows that leave most of the scan out are kept, with a word naming the line.
TEST(NrpExample, JointRunWindowsOfTheScan) {
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "three whole runs: in the optimised build only";
#endif
    const std::vector<std::string> args{"joint", "0", "0", "1", "0", "0", "0"};
    auto joint = [](const std::string& windows) {
        auto f = std::make_unique<testing::ExampleFolder>("nrp");
        const fs::path& dir = f->path();
        std::ofstream(dir / "joint.spc") << "rbs.dat 10.0 rbs165 al27pg\nnrp_al_on_si.dat 10.0 nrp\n";
        std::ofstream(dir / "rbs165.geo") << "12\n200 700\n4He 4He\n2000\n15\nIBM\n0 165\n5\n2.0 0\n";
        std::ofstream rbs(dir / "rbs.dat");
        for (int c = 1; c <= 1024; ++c) rbs << c << ' ' << (c == 1 ? 1000 : 0) << '\n';
        std::string geo = testing::read_text(dir / "nrp.geo");
        geo.replace(geo.find("1 61"), 4, windows);
        std::ofstream(dir / "nrp.geo") << geo;
        return f;
    };
    auto res_line = [](const fs::path& res, const std::string& start, int nth) {
        std::istringstream in(testing::read_text(res));
        for (std::string l; std::getline(in, l);)
            if (l.rfind(start, 0) == 0 && --nth == 0) return l;
        return std::string();
    };
    const auto all = joint("1 61");
    const auto ra = all->run(args);
    ASSERT_EQ(ra.status, 0) << ra.output;
    const auto one = joint("1 1");
    const auto r1 = one->run(args);
    ASSERT_EQ(r1.status, 0) << r1.output;
    const std::string roi = res_line(one->path() / "joi01.res", "NRP:", 1);
    EXPECT_NE(roi.find("ROI=    1:  61"), std::string::npos) << roi;
    // The scan's partial figure is the second spectrum's.
    const std::string figure = res_line(one->path() / "joi01.res", "Partial chisquared", 2);
    EXPECT_FALSE(figure.empty());
    EXPECT_EQ(figure, res_line(all->path() / "joi01.res", "Partial chisquared", 2));
    EXPECT_EQ(r1.output.find("real/livetime"), std::string::npos) << r1.output;
    const std::size_t done = r1.output.find(" Done: ");
    ASSERT_NE(done, std::string::npos) << r1.output;
    EXPECT_EQ(r1.output.find(" Done: ", done + 1), std::string::npos);

    const auto part = joint("20 40");
    const auto rp = part->run(args);
    ASSERT_EQ(rp.status, 0) << rp.output;
    EXPECT_NE(rp.output.find(" Geometry nrp.geo, line 2: the fit windows hold 21 of the 61 points of the "
                             "resonance scan; the others are simulated but not fitted"),
              std::string::npos)
        << rp.output;
    EXPECT_NE(res_line(part->path() / "joi01.res", "NRP:", 1).find("ROI=   20:  40"), std::string::npos);
}

// The scan averaged by its format line's wanted count: `32 21` (21 corrected to 16) averages
// the 61 points by 4 into 15 and leaves point 61 out; `32 32` by 2 into 30. Each point of the
// fit file holds the mean beam energy and the mean yield of its points of the data file, and
// the windows count the file's points: `1 30` by 2 is the averaged points 1 to 15, printed
// as `ROI=    1:  30`. (The factor came from the count as written: by 3 into 15, points 46
// to 61 left out without a word; and `1 30` stayed in averaged points, the file's 1 to 60.)
TEST(NrpExample, AveragedScanHoldsTheMeansOfItsFilePoints) {
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "two whole runs: in the optimised build only (the reader's test runs the averaging "
                    "under the sanitizers)";
#endif
    struct Case {
        const char* format;
        const char* windows;
        int f, n;
        const char *roi, *said;
    };
    const Case cases[] = {
        {"32 21", "1 61", 4, 15, "ROI=    1:  60",
         "holds 61 points, averaged by 4 into 15 points: point 61, above the last whole group of 4, is left out"},
        {"32 32", "1 30", 2, 30, "ROI=    1:  30",
         "holds 61 points, averaged by 2 into 30 points: point 61, above the last whole group of 2, is left out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const testing::ExampleFolder example("nrp");
        const fs::path& dir = example.path();
        // The example's beam energies with yields that differ from point to point.
        std::vector<double> energy, yield;
        {
            std::ifstream in(dir / "nrp_al_on_si.dat");
            double e = 0, y = 0;
            while (in >> e >> y) {
                energy.push_back(e);
                yield.push_back(static_cast<double>(energy.size() * energy.size()));
            }
        }
        ASSERT_EQ(energy.size(), 61u);
        std::ofstream data(dir / "nrp_al_on_si.dat");
        for (std::size_t i = 0; i < energy.size(); ++i) data << energy[i] << ' ' << yield[i] << '\n';
        data.close();
        std::string geo = testing::read_text(dir / "nrp.geo");
        geo.replace(0, geo.find('\n'), c.format);
        geo.replace(geo.find("1 61"), 4, c.windows);
        std::ofstream(dir / "nrp.geo") << geo;

        const auto r = example.run({"al27pg", "0", "0", "1", "0", "0", "0"});
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_NE(r.output.find(c.said), std::string::npos) << r.output;
        const std::vector<FitRow> points = fit_rows(dir / "al2f0101.dat");
        ASSERT_EQ(points.size(), static_cast<std::size_t>(c.n));
        for (int x = 0; x < c.n; ++x) {
            double e = 0, y = 0;
            for (int k = 0; k < c.f; ++k) {
                e += energy[static_cast<std::size_t>(c.f * x + k)] / c.f;
                y += yield[static_cast<std::size_t>(c.f * x + k)] / c.f;
            }
            EXPECT_NEAR(points[static_cast<std::size_t>(x)].energy, e, 1e-6 * e) << x + 1;
            EXPECT_NEAR(points[static_cast<std::size_t>(x)].data, y, 1e-6 * y) << x + 1;
        }
        const std::string res = testing::read_text(dir / "al201.res");
        EXPECT_NE(res.find(c.roi), std::string::npos) << res;
    }
}

// An averaged point is simulated as the mean of its file points' simulations, each at its own
// beam energy, and weighted as the mean of f counts. Oracle: the unaveraged run's curve,
// averaged by hand, and the figure of its means taken by hand, (d - s)^2 f^2 / max(f d, 4)
// per point over the points. The data: that curve less or plus 1.5 standard deviations by
// turns. The front edge lies within the 2 to 8 points of a group: the mean beam energy's yield
// is not the mean of the yields there.
TEST(NrpExample, AveragedPointIsTheMeanOfItsPointsSimulations) {
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "four whole runs: in the optimised build only";
#endif
    const std::vector<std::string> args{"al27pg", "0", "0", "1", "0", "0", "0"};
    const testing::ExampleFolder plain("nrp");
    const auto r0 = plain.run(args);
    ASSERT_EQ(r0.status, 0) << r0.output;
    const std::vector<FitRow> file_points = fit_rows(plain.path() / "al2f0101.dat");
    ASSERT_EQ(file_points.size(), 61u);
    std::vector<double> data;
    for (std::size_t i = 0; i < file_points.size(); ++i)
        data.push_back(std::max(0.0, file_points[i].fit + (i % 2 == 0 ? -1.5 : 1.5) * std::sqrt(file_points[i].fit)));

    struct Case {
        const char* format;
        int f, n;
    };
    for (const Case c : {Case{"32 32", 2, 30}, Case{"32 16", 4, 15}, Case{"32 8", 8, 7}}) {
        SCOPED_TRACE(c.format);
        const testing::ExampleFolder example("nrp");
        const fs::path& dir = example.path();
        {
            std::ofstream out(dir / "nrp_al_on_si.dat");
            out.precision(9);
            for (std::size_t i = 0; i < file_points.size(); ++i) out << file_points[i].energy << ' ' << data[i] << '\n';
        }
        std::string geo = testing::read_text(dir / "nrp.geo");
        geo.replace(0, geo.find('\n'), c.format);
        std::ofstream(dir / "nrp.geo") << geo;
        const auto r = example.run(args);
        ASSERT_EQ(r.status, 0) << r.output;
        const std::vector<FitRow> points = fit_rows(dir / "al2f0101.dat");
        ASSERT_EQ(points.size(), static_cast<std::size_t>(c.n));
        double figure = 0.0;
        for (int x = 0; x < c.n; ++x) {
            double s = 0.0, d = 0.0;
            for (int k = 0; k < c.f; ++k) {
                s += file_points[static_cast<std::size_t>(c.f * x + k)].fit / c.f;
                d += data[static_cast<std::size_t>(c.f * x + k)] / c.f;
            }
            const FitRow& p = points[static_cast<std::size_t>(x)];
            EXPECT_NEAR(p.fit, s, 2e-5 * s + 1e-6) << x + 1;
            EXPECT_NEAR(p.data, d, 1e-6 * d + 1e-6) << x + 1;
            figure += (d - s) * (d - s) * c.f * c.f / std::max(c.f * d, 4.0);
        }
        figure /= c.n;
        std::istringstream res(testing::read_text(dir / "al201.res"));
        double written = -1.0;
        for (std::string l; std::getline(res, l);)
            if (l.rfind("Partial chisquared", 0) == 0) written = std::stod(l.substr(18));
        EXPECT_NEAR(written, figure, 1e-3 * figure);
    }
}

// A resonance scan counts gamma rays against the beam energy: the detector's angle moves no
// point of it. The depth step that shrinks for a grazing exit, where a detected particle's
// path out of a slab grows long, is not a scan's: at exits within 1 and 0.1 degrees of the
// surface it moved points by up to 0.12 % and 0.79 %. Each curve is the one at the example's
// own 135 degrees, bit for bit.
TEST(NrpExample, TheDetectorsAngleMovesNoPointOfTheScan) {
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "three whole runs: in the optimised build only";
#endif
    const std::vector<std::string> args{"al27pg", "0", "0", "1", "0", "0", "0"};
    auto curve = [&](const std::string& line7) {
        const testing::ExampleFolder example("nrp");
        const fs::path& dir = example.path();
        std::string geo = testing::read_text(dir / "nrp.geo");
        geo.replace(geo.find("0 135"), 5, line7);
        std::ofstream(dir / "nrp.geo") << geo;
        const auto r = example.run(args);
        EXPECT_EQ(r.status, 0) << r.output;
        std::vector<double> fit;
        for (const FitRow& row : fit_rows(dir / "al2f0101.dat")) fit.push_back(row.fit);
        return fit;
    };
    const std::vector<double> moderate = curve("0 135");
    ASSERT_EQ(moderate.size(), 61u);
    for (const char* line7 : {"0 91", "0 90.1"}) {
        SCOPED_TRACE(line7);
        EXPECT_EQ(curve(line7), moderate);
    }
}

}  // namespace
}  // namespace vlk
