// Stopping powers of the yield engine: the ZBL electronic stopping of protons and its helium
// scaling, the ZBL universal nuclear stopping, tabulated per element on an equidistant grid.
#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

#include "pixe/engine/records.h"

namespace vlk::zorix {

// 93 rows (1..93, row 0 unused) of 54 numbers (1..54, 0 unused) of the two coefficient files.
using StoppingCoefs = std::vector<std::array<float, 55>>;

StoppingCoefs readStoppingCoefFiles(const std::string& fileA, const std::string& fileB);
void createStoppingTables(const std::string& dbPath, const ExperimentRecord& exp, int maxZ,
                          const std::vector<int>& present, double dE, std::vector<StoppingTable>& table);
// Tables of the present elements from coefficients already read.
void createStoppingTables(const StoppingCoefs& coefs, const ExperimentRecord& exp, int maxZ,
                          const std::vector<int>& present, double dE, std::vector<StoppingTable>& table);
// Electronic stopping (eV per 1e15 atoms/cm2) of ion Z1 (1 or 2) in element Z2 at each energy (keV).
void ionElectronicStoppingTable(const StoppingCoefs& coefs, int Z1, int Z2, double M1,
                                std::span<const double> E, std::span<double> out);
double protonElectronicStopping(const StoppingCoefs& coefs, int Z2, double t);
// Nuclear stopping (eV per 1e15 atoms/cm2) at each energy; returns the largest value.
double nuclearStoppingZBL(const StoppingCoefs& coefs, int Z1, int Z2, double M1, double M2,
                          std::span<const double> E, std::span<double> out);
// Stopping of a compound at E, keV per 1e15 atoms/cm2.
double compoundStopping(const CompoundRecord& comp, const std::vector<StoppingTable>& table, double E);

}  // namespace vlk::zorix
