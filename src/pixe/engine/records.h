// The X-ray yield engine: for a layered sample under a proton or helium beam, the number of
// X-ray counts a detector records in each K, L and M line of every element. A self-contained
// library with one entry (ZORIXMAIN, entry.h). It computes in double precision in its own units:
// keV, 1e15 atoms/cm2, u, uC, solid angle as a fraction of 4 pi, attenuation per atom in
// cm2/1e15 atoms. Element tables are indexed by Z (entry 0 carries nothing). Every failure ends
// the run with the program's run-ending error (RunStop); the engine has no error return.
#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

namespace vlk::zorix {

inline constexpr const char* kEngineName = "vlk X-ray yield engine";
inline constexpr const char* kEngineVersion = "1.0";

// One value per X-ray line, slots 0..23: 1 Ka1,2, 2 Kb1 (Kb1,3), 3 Kb2; 9 La1,2, 10 Lb2,
// 11 Ll (L3); 13 Lb1, 14 Lg1, 15 Le (L2); 17 Lb3, 18 Lb4, 19 Lg3 (L1); 21 Ma, 22 Mb, 23 Mg.
// The other slots carry nothing. Energies, efficiencies, cross sections, transmissions, yields.
using LineRecord = std::array<double, 24>;

inline constexpr std::array<int, 3> kKSlots{1, 2, 3};
inline constexpr std::array<int, 9> kLSlots{9, 10, 11, 13, 14, 15, 17, 18, 19};
inline constexpr std::array<int, 3> kMSlots{21, 22, 23};
inline constexpr std::array<int, 15> kLineSlots{1, 2, 3, 9, 10, 11, 13, 14, 15, 17, 18, 19, 21, 22, 23};

// 1.0 in the fifteen line slots, 0 elsewhere: the transmission of nothing.
LineRecord unitTransmission();

struct ElementRecord {
    std::string symbol;   // empty when built from the caller's arrays
    int Z = 0;
    int A = 0;            // mass number of the most abundant isotope
    double mass = 0;      // atomic mass used for mass fractions, u
    double isoMass = 0;   // mass of the most abundant isotope, u
};

struct CompoundRecord {
    double sumX = 0;
    int nElem = 0;
    std::vector<ElementRecord> elems;
    std::vector<double> X, atFrac, massFrac;
};

// A sample layer or a filter foil.
struct FoilRecord {
    double thick = 0;     // 1e15 atoms/cm2
    int nElem = 0;
    CompoundRecord comp;
};

struct FilterRecord {
    int nFoils = 0;
    int maxZ = 0;
    std::vector<int> presentElems;   // 0..maxZ
    double pathFactor = 1.0;
    std::vector<FoilRecord> foils;
    int nTrans = 0;
    std::vector<LineRecord> Trans;   // 0..maxZ of the sample
    int inUse = 0;
};

struct ExperimentRecord {
    std::string ionSymbol;           // at most 3 characters
    int Z1 = 0;
    int A1 = 0;
    double ionIsoMass = 0;
    double ionCharge = 1;            // charge state of the beam ions: reported, not used in the yields
    double beamEnergy = 0;           // keV
    double detColFac = 1;
    double incAngle = 0, exitAngle = 0;
    double cosExit = 1, cosInc = 1, cosRatio = 1;
    double finalEnergy = 0;          // keV
    double solidAngleFrac = 0;       // fraction of 4 pi
    int maxZ = 0;                    // set by the engine
    int allowSXFCorr = 0;
    int allowXEqCalc = 0;
    double liveTime = 1;
    double charge = 0;               // uC
};

struct FileNameRecord {
    std::string sampleFile, filterFile, calibFile, flagsFile, dbPath, outputFile, absFile, fckFile,
        xEnerFile;
};

// The caller's result record per sample element.
struct ElementResultRecord {
    int Z = 0;
    LineRecord yield{};
    LineRecord second{};   // never written by the engine
};

// What the caller hands to the engine. The arrays are views of the caller's storage, read in
// place at every call.
struct ZorixInterface {
    int nlayers = 0;
    int nelems = 0;
    std::span<const int> z;          // [nelems]
    std::span<const float> mass;     // [nelems], u
    std::span<const float> amount;   // [nlayers * nelems], layer-major
    std::span<const float> thick;    // [nlayers], 1e15 atoms/cm2
    std::span<ElementResultRecord> results;   // [nelems]
    int filter_on = 0;
    int nfoils = 0;
    int foil_stride = 0;
    std::span<const int> foil_nelems;   // [nfoils]
    std::span<const int> foil_z;        // [nfoils * stride]
    std::span<const float> foil_mass;
    std::span<const float> foil_amount;
    std::span<const float> foil_thick;  // [nfoils]
    std::string xener_file, db_path, calib_file, fck_file, xabs_file;
    ExperimentRecord experiment;
};

// ---- data tables (data_files.h)
using FCKRecord = std::array<double, 38>;
using AbsRecord = std::array<double, 52>;

// ---- stopping (stopping.h)
struct StoppingTable {
    int n = 0;
    double Emax = 0, dE = 0;
    std::vector<double> E, S, dSdE;
};

// ---- layers (yield.h)
struct ESxPoint {
    double E = 0, S = 0, x = 0;
};

struct TraceResult {
    int Z = 0;
    LineRecord energy{};
    LineRecord yield{};
};

struct TraceWork {
    int Z = 0;
    LineRecord mu{};          // attenuation of the layer material at each line
    LineRecord meanDepth{};
    LineRecord spare{};
};

struct LayerRecord {
    int nTrc = 0;
    std::vector<int> TrcAtnum;
    int nTrans = 0;
    std::vector<LineRecord> Trans;
    std::vector<TraceResult> ResYldArray;
    std::vector<TraceWork> SecResArray;
    std::vector<int> TrcUse;
    std::vector<ESxPoint> ESxArray;
    int nSub = 0;
    std::vector<LineRecord> SSTrsArray;   // trace-major: row i*nSub + k
    std::vector<LineRecord> SSYldArray;
    double thick = 0, Ein = 0, Eout = 0, depthTop = 0;
    const FoilRecord* foil = nullptr;
};

// What one run of the engine builds and fills: the sample's layers and the line yields.
struct ZorixWork {
    std::vector<FoilRecord> MatArray;
    std::vector<LayerRecord> lyrarray;
    int nLayersUsed = 0;
    std::vector<LineRecord> results;
};

// Everything the engine keeps between its initialisation and its release: the tables read
// and built at initialisation (for the sample's elements and the filter), which a run only
// reads, and the work of the last run.
struct ZorixEngine : ZorixWork {
    int lastMode = -1;
    FileNameRecord files;
    FilterRecord filter;
    std::vector<int> PresentElems;
    std::vector<AbsRecord> TotAbsCoefArray;
    std::vector<FCKRecord> FCKCoefArray;
    std::vector<LineRecord> LinesEnerArray;
    std::vector<LineRecord> EffArray;
    std::vector<StoppingTable> SPTArray;
};

}  // namespace vlk::zorix
