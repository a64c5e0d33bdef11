// A yield engine set up on the shipped data files for a sample given by hand.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pixe/engine/entry.h"
#include "pixe/engine/elements.h"

namespace vlk::testing {

inline const std::string kPixeData = std::string(VLK_SOURCE_DIR) + "/data";

// One element list shared by every layer; amounts per layer, thicknesses per layer.
struct PixeSample {
    std::vector<int> z;
    std::vector<float> mass;
    std::vector<float> amount;   // layer-major
    std::vector<float> thick;
    std::vector<int> foil_nelems, foil_z;
    std::vector<float> foil_mass, foil_amount, foil_thick;
    std::vector<zorix::ElementResultRecord> results;
    zorix::ZorixInterface io;
    zorix::ZorixEngine engine;

    // One element in every layer, with these thicknesses.
    void pure(int Z, float m, std::vector<float> layers) {
        z = {Z};
        mass = {m};
        amount.assign(layers.size(), 1.0f);
        thick = std::move(layers);
    }

    // Protons (Z1 = 1) or helium (Z1 = 2) at normal incidence, detector along the normal,
    // 1 uC, solid angle fraction 1e-3.
    void setUp(int Z1, double energy) {
        io.nlayers = static_cast<int>(thick.size());
        io.nelems = static_cast<int>(z.size());
        io.z = z;
        io.mass = mass;
        io.amount = amount;
        io.thick = thick;
        results.assign(z.size(), {});
        io.results = results;
        io.nfoils = static_cast<int>(foil_thick.size());
        io.foil_stride = foil_nelems.empty() ? 0 : static_cast<int>(foil_z.size() / foil_nelems.size());
        io.foil_nelems = foil_nelems;
        io.foil_z = foil_z;
        io.foil_mass = foil_mass;
        io.foil_amount = foil_amount;
        io.foil_thick = foil_thick;
        io.xener_file = kPixeData + "/xener.dat";
        io.fck_file = kPixeData + "/QV_PRA74.fck";
        io.xabs_file = kPixeData + "/xabs.abs";
        io.calib_file = kPixeData + "/sili_eff.dat";
        io.db_path = kPixeData + "/";
        auto& e = io.experiment;
        e.ionSymbol = Z1 == 1 ? "H" : "He";
        e.Z1 = Z1;
        e.A1 = Z1 == 1 ? 1 : 4;
        e.ionIsoMass = Z1 == 1 ? 1.008 : 4.0026;
        e.ionCharge = 1;
        e.beamEnergy = energy;
        e.cosInc = e.cosExit = e.cosRatio = 1;
        e.finalEnergy = std::min(0.1 * energy, 100.0);
        e.solidAngleFrac = 1e-3;
        e.liveTime = 1;
        e.charge = 1;
    }
    void init() { zorix::ZORIXMAIN(engine, io, 0); }
    void run() { zorix::ZORIXMAIN(engine, io, 1); }
};

}  // namespace vlk::testing

namespace vlk::testing {
inline const std::string kPixeTestData = VLK_TEST_DATA;
}
