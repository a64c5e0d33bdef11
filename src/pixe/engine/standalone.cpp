/*
 * Runs the yield engine from the console, with text files in place of a caller's arrays. The
 * answers name an input file; its commands fill the experiment record and the names of the sample,
 * filter and data files, which are then read into a new engine. Each run prepares tables and
 * layers, computes the yields and writes one report, and an energies file repeats this whole path
 * once per energy. Bad input ends the run through engineError, whereas unknown and deprecated
 * commands only print a notice.
 */
#include "pixe/engine/standalone.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <istream>
#include <ostream>
#include <sstream>

#include "pixe/engine/attenuation.h"
#include "pixe/engine/elements.h"
#include "pixe/engine/entry.h"
#include "pixe/engine/stopping.h"
#include "pixe/engine/yield.h"
#include "platform/paths.h"
#include "platform/run_stop.h"

namespace vlk::zorix {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr std::size_t kMaxLine = 255;
constexpr std::size_t kMaxName = 256;

// Waits for one character, unless the console has ended.
void pressIntro(std::istream& console) {
    if (console.good()) console.get();
}

// Any run of whitespace separates words, so no value or file name in an input file can contain a
// blank.
std::vector<std::string> wordsOf(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    std::string w;
    while (in >> w) words.push_back(w);
    return words;
}

// Records which commands appeared, so that ReadInput can tell a missing command from one whose
// value equals the default.
struct InputSeen {
    bool begin = false, end = false, ion = false, kev = false, inc = false, exit = false, beamcol = false;
    bool solid = false, detcol = false, charge = false, live = false, calib = false, sample = false;
    bool filter = false, flags = false, ioncharge = false, abs = false, fck = false, xener = false, db = false;
    bool output = false;
};

// The number in the message is the position in the checks list of ReadInput, counted from 0.
void missing(int index) { engineError("\n ERROR:ReadInput: Missing command in inputfile (#%i)\n", index); }

// A file name that starts with $DAVEZEV or ${DAVEZEV} names a file of the installation folder
// (the value of that environment variable, without trailing blanks), so that an input file can
// name the shipped data files from any folder. Any other name is kept as written.
std::string withInstallFolder(const std::string& value, const std::string& cmd, const std::string& path,
                              int lineNo) {
    // Length of the prefix to cut off: 10 characters for the form with braces, 8 for the plain
    // one. The plain form must end the name or be followed by a slash or backslash, so a longer
    // variable name such as $DAVEZEVX is left alone.
    std::size_t rest = 0;
    if (value.starts_with("${DAVEZEV}")) {
        rest = 10;
    } else if (value.starts_with("$DAVEZEV") &&
               (value.size() == 8 || value[8] == '/' || value[8] == '\\')) {
        rest = 8;
    } else {
        return value;
    }
    const char* env = std::getenv("DAVEZEV");
    std::string folder = env != nullptr ? env : "";
    while (!folder.empty() && folder.back() == ' ') folder.pop_back();
    // An unset variable and one holding only blanks both end up empty here; the message tells them
    // apart by the null pointer.
    if (folder.empty())
        engineError("\n ERROR:ReadInput: the file name '%s' of command '%s' in '%s' line %d names the installation "
                    "folder, but the environment variable DAVEZEV is %s: set it to the folder of vlk's data files\n",
                    value.c_str(), cmd.c_str(), path.c_str(), lineNo, env == nullptr ? "not set" : "blank");
    // No separator is added. With the folder /opt/data, $DAVEZEV/abs.dat becomes
    // /opt/data/abs.dat, but ${DAVEZEV}abs.dat becomes /opt/dataabs.dat unless the folder ends in
    // a slash.
    return folder + value.substr(rest);
}

}  // namespace

// Commands may come in any order, and a repeated one overrides the earlier value. What depends on
// several commands is therefore worked out only after the block has been read. In a batch the
// report names come from the energies, so OUTPUTFILE may be absent.
StandaloneInput ReadInput(const std::string& path, std::istream& console, std::ostream& out, bool batch) {
    std::ifstream file(resolve_input_file(path));
    if (!file) engineError("\nERROR: Could not open file '%s' for read.\n", path.c_str());
    StandaloneInput r;
    ExperimentRecord& e = r.exp;
    InputSeen seen;
    std::string line;
    int lineNo = 0;
    // Free text may precede the block. The keyword is accepted anywhere in a line and in any case,
    // and the rest of its line is ignored.
    while (!seen.begin && std::getline(file, line)) {
        ++lineNo;
        for (const std::string& w : wordsOf(line))
            if (equalsIgnoreCase(w, "BEGIN_INPUT")) seen.begin = true;
    }
    // Without a BEGIN_INPUT this loop does not start, and the check list below reports command #0
    // as missing.
    while (seen.begin && !seen.end && std::getline(file, line)) {
        ++lineNo;
        if (line.size() > kMaxLine)
            engineError("\n ERROR:ReadInput: line %d of '%s' is longer than %zu characters\n", lineNo, path.c_str(),
                        kMaxLine);
        const std::vector<std::string> w = wordsOf(line);
        // Blank lines and lines whose first word starts with # carry no command.
        if (w.empty() || w[0][0] == '#') continue;
        const std::string& cmd = w[0];
        // Commands inside the block are compared exactly, so they must be in capitals, unlike
        // BEGIN_INPUT.
        if (cmd == "END_INPUT") {
            seen.end = true;
            break;
        }
        // Only the second word counts; anything after it on the line acts as a remark. A command
        // without a value yields an empty string, which name() refuses.
        const std::string value = w.size() > 1 ? w[1] : std::string();
        auto number = [&]() {
            double v = 0;
            if (!parseDouble(value, v))
                engineError("\n ERROR:ReadInput: bad value '%s' of command '%s' in '%s' line %d\n", value.c_str(),
                            cmd.c_str(), path.c_str(), lineNo);
            return v;
        };
        auto name = [&]() {
            // The folder is put in first, so the length limit applies to the full name.
            const std::string file = value.empty() ? value : withInstallFolder(value, cmd, path, lineNo);
            if (file.empty() || file.size() > kMaxName)
                engineError("\n ERROR:ReadInput: bad file name of command '%s' in '%s' line %d\n", cmd.c_str(),
                            path.c_str(), lineNo);
            return file;
        };
        auto deprecated = [&](bool wait, const char* text) {
            out << cformat(text, cmd.c_str()) << std::flush;
            // The pause takes one character from the same stream that supplies the answers, so it
            // also uses up input when the console is redirected from a file.
            if (wait) pressIntro(console);
        };
        static const char* kDeprecated =
            "\n WARNING: Deprecated command '%s'. It may trigger bugs.\n Press <INTRO> to continue ...***\n";
        if (cmd == "ION") {
            // The symbol alone fixes the charge number, mass number and isotope mass: He gives Z1
            // = 2, A1 = 4 and 4.003 u. Elements other than H and He pass here and are refused
            // later by checkExperiment.
            e.ionSymbol = value.substr(0, 3);
            e.Z1 = symbol2Z(e.ionSymbol);
            e.A1 = Z2mass(e.Z1, e.ionIsoMass, 'm');
            seen.ion = true;
        } else if (cmd == "IONMASS" || cmd == "DETECTORFILE") {
        } else if (cmd == "IONCHARGE") {
            // The fraction is cut off and the sign dropped, so -2.7 is kept as 2.
            e.ionCharge = std::fabs(std::trunc(number()));
            seen.ioncharge = true;
        } else if (cmd == "KEV") {
            e.beamEnergy = number();
            seen.kev = true;
        } else if (cmd == "INCANG") {
            // Input is in degrees, and the record keeps radians together with the cosine: 60
            // becomes 1.0472 and 0.5.
            e.incAngle = number() * kPi / 180;
            e.cosInc = std::cos(e.incAngle);
            seen.inc = true;
        } else if (cmd == "EXITANG") {
            e.exitAngle = number() * kPi / 180;
            e.cosExit = std::cos(e.exitAngle);
            seen.exit = true;
        } else if (cmd == "BEAMCOL") {
            // The command must be present, but its value is not read.
            seen.beamcol = true;
        } else if (cmd == "DETCOLFAC") {
            e.detColFac = number();
            seen.detcol = true;
            deprecated(true, kDeprecated);
        } else if (cmd == "SOLIDANGLE") {
            // The divisor is 4000 pi, the full sphere in millisteradians, so 12.566 msr becomes a
            // fraction of 0.001. SOLIDANGLE and SOLIDANGLEMSR use the same unit; SOLIDANGLEFRAC
            // takes the fraction directly.
            e.solidAngleFrac = number() / 12566.370614359172;
            seen.solid = true;
            deprecated(true, "\n WARNING: Deprecated command '%s'. Use SOLIDANGLEFRAC or SOLIDANGLEMSR instead.\n "
                             "Press <INTRO> to continue ...***\n");
        } else if (cmd == "SOLIDANGLEMSR") {
            e.solidAngleFrac = number() / 12566.370614359172;
            seen.solid = true;
        } else if (cmd == "SOLIDANGLEFRAC") {
            e.solidAngleFrac = number();
            seen.solid = true;
        } else if (cmd == "CHARGE") {
            e.charge = number();
            seen.charge = true;
        } else if (cmd == "LIVETIME") {
            e.liveTime = number();
            seen.live = true;
        } else if (cmd == "ALLOWSXFCORR") {
            e.allowSXFCorr = static_cast<int>(number());
        } else if (cmd == "ALLOWXEQCALC") {
            e.allowXEqCalc = static_cast<int>(number());
        } else if (cmd == "CALIBFILE" || cmd == "DTCALIBFILE") {
            r.files.calibFile = name();
            // The kind remembers which command named the calibration file, 1 here and 2 for
            // EFFCALIBFILE, because each goes with a different way of giving the detector
            // geometry. If both occur, the later one counts.
            r.calibKind = 1;
            seen.calib = true;
            deprecated(false, kDeprecated);
        } else if (cmd == "EFFCALIBFILE") {
            r.files.calibFile = name();
            r.calibKind = 2;
            seen.calib = true;
        } else if (cmd == "SAMPLEFILE") {
            r.files.sampleFile = name();
            seen.sample = true;
        } else if (cmd == "FILTERFILE") {
            r.files.filterFile = name();
            seen.filter = true;
        } else if (cmd == "CFLAGSFILE" || cmd == "DTAREASFILE") {
            r.files.flagsFile = name();
            seen.flags = true;
        } else if (cmd == "ABSCOEFFILE") {
            r.files.absFile = name();
            seen.abs = true;
        } else if (cmd == "FCKCOEFFILE") {
            r.files.fckFile = name();
            seen.fck = true;
        } else if (cmd == "XRAYENERFILE") {
            r.files.xEnerFile = name();
            seen.xener = true;
        } else if (cmd == "DBPATH") {
            r.files.dbPath = name();
            seen.db = true;
        } else if (cmd == "OUTPUTFILE") {
            r.files.outputFile = name();
            seen.output = true;
        } else {
            // An unknown command is reported and skipped, and reading goes on with the next line.
            out << cformat("\n ERROR:ReadInput: command '%s' not known. Press <INTRO> to continue ...***\n",
                           cmd.c_str())
                << std::flush;
            pressIntro(console);
        }
    }
    // The order fixes the numbers in the messages: a missing ION is #2 and a missing SAMPLEFILE
    // #13. The two constant entries hold places 10 and 11, so removing them would renumber
    // everything after.
    const bool checks[] = {seen.begin, seen.end,   seen.ion,    seen.kev,    seen.inc,  seen.exit,
                           seen.beamcol, seen.detcol || seen.solid, seen.charge, seen.live, true, true,
                           seen.calib, seen.sample, seen.filter, seen.flags, seen.abs,   seen.fck,
                           seen.xener, seen.db,   batch || seen.output};
    for (int i = 0; i < static_cast<int>(std::size(checks)); ++i)
        if (!checks[i]) missing(i);
    e.cosRatio = e.cosInc / e.cosExit;
    // A tenth of the beam energy, at most 100 keV: 700 keV gives 70, 2000 keV gives 100.
    e.finalEnergy = std::min(0.1 * e.beamEnergy, 100.0);
    if (!seen.ioncharge) {
        e.ionCharge = 1;
        if (e.Z1 > 1) out << "\n Warning: Ion charge not provided, assuming =1" << std::flush;
    }
    // DETCOLFAC requires the first kind of calibration file and no solid angle; otherwise the
    // second kind is required. Without DETCOLFAC a solid angle is certain here, since the check
    // list has already demanded one of the two.
    const bool pairOk = seen.detcol ? (r.calibKind == 1 && !seen.solid) : r.calibKind == 2;
    if (!pairOk) engineError("\n ERROR:use either [DETCOLFAC+CALIBFILE] or [SOLIDANGLE+EFFCALIBFILE] \n");
    // The yields divide by neither, but a zero solid angle or a grazing exit gives no counts or
    // no finite self-absorption: refused here rather than turned into zeros or infinities.
    if (seen.solid && !(e.solidAngleFrac > 0))
        engineError("\n ERROR:ReadInput: the solid angle must be positive in '%s'\n", path.c_str());
    // The limit is above 0 because the cosine of 90 degrees comes out as about 6e-17 in floating
    // point and would pass a plain test for a positive value.
    if (!(e.cosExit > 1e-6) || !(e.cosInc > 1e-6))
        engineError("\n ERROR:ReadInput: incidence and exit angles must be below 90 degrees in '%s'\n", path.c_str());
    return r;
}

// Reads n pairs of symbol and amount from the reader's current position and leaves it just behind
// the last one, so the next foil can follow. Returns the largest Z read.
int readCOMPOUND(WordReader& in, int n, CompoundRecord& comp) {
    if (n < 1) engineError("\n ERROR: readCOMPOUND must read at least 1 element\n");
    comp = CompoundRecord{};
    int maxZ = 0;
    for (int i = 0; i < n; ++i) {
        std::string word;
        if (!in.next(word))
            engineError("\n ERROR: readCOMPOUND: '%s' ends inside a compound\n", in.path().c_str());
        std::size_t letters = 0;
        // At most two leading letters form the symbol, and what remains of the word is the amount:
        // "Fe2" gives Fe and 2. A bare "Fe" takes the next word as its amount, so both spellings
        // are accepted.
        while (letters < word.size() && letters < 2 && std::isalpha(static_cast<unsigned char>(word[letters])))
            ++letters;
        const std::string symbol = word.substr(0, letters);
        std::string amountText = word.substr(letters);
        if (amountText.empty() && !in.next(amountText))
            engineError("\n ERROR: readCOMPOUND: '%s' ends inside a compound\n", in.path().c_str());
        double amount = 0;
        // A single amount of 0 is allowed; negative and non-finite ones are refused.
        if (symbol.empty() || !parseDouble(amountText, amount) || !std::isfinite(amount) || amount < 0)
            engineError("\n ERROR: readCOMPOUND: bad element '%s' in '%s'\n", word.c_str(), in.path().c_str());
        ElementRecord el;
        el.symbol = symbol;
        el.Z = symbol2Z(symbol);
        el.A = Z2mass(el.Z, el.isoMass, 'm');
        // The second lookup is for the natural mass only, which the mass fractions use here; its
        // returned mass number is the same as above and is dropped.
        Z2mass(el.Z, el.mass, 'n');
        comp.elems.push_back(el);
        comp.X.push_back(amount);
        if (el.Z > maxZ) maxZ = el.Z;
    }
    finishCompound(comp);
    // Amounts that are all 0 give no composition: fractions and masses would divide by 0.
    if (!(comp.sumX > 0))
        engineError("\n ERROR: readCOMPOUND: the amounts of a compound in '%s' are all 0\n", in.path().c_str());
    return maxZ;
}

namespace {

// Shared by the sample and filter files, with kind only naming the file in messages. Each keyword
// is searched for from the current word onwards, so remarks may stand before NUMBER_OF_FOILS and
// between foils.
int readFoils(const std::string& path, const char* kind, std::vector<FoilRecord>& foils) {
    WordReader in(path);
    int count = 0;
    // A count of 0 passes because a filter may have no foils; readSampleFile refuses it for a
    // sample. The upper bound keeps a wrong number from allocating a huge list.
    if (!in.find("NUMBER_OF_FOILS") || !in.readInt(count) || count < 0 || count > 1000)
        engineError("\n Error: Bad syntax in %s definition file '%s': no valid NUMBER_OF_FOILS\n", kind, path.c_str());
    foils.assign(static_cast<std::size_t>(count), FoilRecord{});
    int maxZ = 0;
    for (FoilRecord& f : foils) {
        std::string unit;
        int n = 0;
        if (!in.find("FOIL"))
            engineError("\n Error: Bad syntax in %s definition file '%s': fewer FOIL entries than announced\n", kind,
                        path.c_str());
        // The thickness is checked before the composition is read, and 0 is accepted.
        if (!in.readDouble(f.thick) || !std::isfinite(f.thick) || f.thick < 0 || !in.readShortWord(unit, 10))
            engineError("\n Error: Bad syntax in %s definition file '%s': bad thickness\n", kind, path.c_str());
        const bool mg = equalsIgnoreCase(unit, "mg");
        if (!mg && !equalsIgnoreCase(unit, "cm2"))
            engineError("\n Error: Bad syntax in %s definition file: '%s' is not a known thickness unit\n", kind,
                        unit.c_str());
        if (!in.readInt(n)) engineError("\n ERROR: readCOMPOUND must read at least 1 element\n");
        const int z = readCOMPOUND(in, n, f.comp);
        f.nElem = f.comp.nElem;
        if (z > maxZ) maxZ = z;
        if (mg) {
            // Converts mg/cm2 to 1e15 atoms/cm2 through the mean atomic mass M. The constant is
            // Avogadro's number times 1e-3 g divided by 1e15, so 1 mg/cm2 of iron (55.847 u)
            // becomes about 10783. This has to wait until the compound is read, since the
            // thickness precedes the composition in the file.
            double M = 0;
            for (std::size_t j = 0; j < f.comp.elems.size(); ++j) M += f.comp.atFrac[j] * f.comp.elems[j].mass;
            f.thick /= M / 602214.1;
        }
    }
    return maxZ;
}

}  // namespace

int readSampleFile(const std::string& path, std::vector<FoilRecord>& layers) {
    const int maxZ = readFoils(path, "sample", layers);
    if (layers.empty())
        engineError("\n Error: Bad syntax in sample definition file '%s': no layer\n", path.c_str());
    return maxZ;
}

// An empty filter file entry list leaves maxZ at 0 and a single presence flag, which is a valid
// filter of nothing.
void readFilterFile(const std::string& path, FilterRecord& filter) {
    filter = FilterRecord{};
    filter.maxZ = readFoils(path, "filter", filter.foils);
    filter.nFoils = static_cast<int>(filter.foils.size());
    filter.pathFactor = 1.0;
    filter.presentElems = createPresentElems(filter.maxZ, filter.foils);
}

// Takes the engine up to the point where only the yields remain to be computed. A positive energy
// marks a batch run and replaces the KEV value; 0 keeps the value of the input file.
StandaloneInput prepareStandalone(ZorixEngine& engine, const std::string& inputFile, double energy,
                                  std::istream& console, std::ostream& out) {
    StandaloneInput input = ReadInput(inputFile, console, out, energy > 0);
    ExperimentRecord& e = input.exp;
    if (energy > 0) {
        e.beamEnergy = energy;
        // ReadInput derived the final energy from the KEV command, so it must be derived again
        // with the same rule.
        e.finalEnergy = std::min(0.1 * energy, 100.0);
    }
    engine = ZorixEngine{};
    engine.files = input.files;
    // The sample, its largest Z and the filter have to be in place before prepareCalculation,
    // which sizes and fills the tables from them.
    e.maxZ = readSampleFile(input.files.sampleFile, engine.MatArray);
    readFilterFile(input.files.filterFile, engine.filter);
    prepareCalculation(engine, e);
    // Unlike initialisation through ZORIXMAIN, MatArray is kept, because the layers are built from
    // it here and the report lists its compounds.
    engine.nLayersUsed = createLayers(e, engine.MatArray, engine.LinesEnerArray, engine.TotAbsCoefArray,
                                      engine.SPTArray, engine.PresentElems, static_cast<int>(engine.MatArray.size()),
                                      engine.lyrarray);
    engine.results.assign(static_cast<std::size_t>(e.maxZ + 1), LineRecord{});
    // A negative mode makes runEngine refuse this engine; the caller goes on to sampleYields
    // directly.
    engine.lastMode = -10;
    return input;
}

// Expects an engine with its layers built and its yields computed. The report is composed fully in
// memory before any file is opened.
void writeYieldsOutput(const ZorixEngine& engine, const StandaloneInput& input, const std::string& inputFile,
                       const std::string& outputFile, const std::string& when, std::ostream& out) {
    const ExperimentRecord& e = input.exp;
    const FileNameRecord& f = input.files;
    std::ostringstream r;
    r << "\nX-Ray Yields Simulation Output File\n" << cformat("%s\n\n", when.c_str())
      << cformat("\nLibraries used: %s %s\n", kEngineName, kEngineVersion);
    r << cformat("\nInput File: '%s'", inputFile.c_str()) << cformat("\nSample File: '%s'", f.sampleFile.c_str())
      << cformat("\nFilter File: '%s'", f.filterFile.c_str())
      << cformat("\nStopping Coefs DB: '%sSCOEF.95[A/B]'", f.dbPath.c_str())
      << cformat("\nAbsorption Coefs DB: '%s'", f.absFile.c_str())
      << cformat("\nFluorescence Coefs DB: '%s'", f.fckFile.c_str())
      << cformat("\nX-ray Energies DB:'%s'", f.xEnerFile.c_str())
      << cformat("\nDetector Calibration DB: '%s'", f.calibFile.c_str())
      << cformat("\nLines to calculate defined in: '%s'\n", f.flagsFile.c_str());
    // Angles go back from radians to degrees, and the solid angle from a fraction to
    // millisteradians: 0.001 prints as 12.566371.
    r << cformat("\nIonBeam=%s\nIonCharge=%f", e.ionSymbol.c_str(), e.ionCharge)
      << cformat("\nEbeam=%f \nIncAng=%f \nDetAng=%f \n", e.beamEnergy, e.incAngle * 180 / kPi, e.exitAngle * 180 / kPi)
      << cformat("\nCharge=%f \nDTCC=%f \nDetColFac=%f\n", e.charge, e.liveTime, e.detColFac)
      << cformat("\nSolid Angle=%f (related with the detector calibration file)\n", e.solidAngleFrac * 4000 * kPi);
    for (std::size_t i = 0; i < engine.MatArray.size(); ++i) {
        const FoilRecord& foil = engine.MatArray[i];
        // The layer records are shifted by one against the foils: foil 0 belongs to record 1.
        const LayerRecord& layer = engine.lyrarray[i + 1];
        r << cformat("\nSample[%d]  (%d elem)\n", static_cast<int>(i), foil.nElem)
          << cformat("\nEff. thickness=%.3le  (%d sublyrs)\n", layer.thick, layer.nSub);
        for (std::size_t j = 0; j < foil.comp.elems.size(); ++j)
            r << cformat("'%s'(Z=%d) X[%d]=%lf (%lfat%% / %lfM%%)\n", foil.comp.elems[j].symbol.c_str(),
                         foil.comp.elems[j].Z, static_cast<int>(j), foil.comp.X[j], 100 * foil.comp.atFrac[j],
                         100 * foil.comp.massFrac[j]);
        r << cformat("\nFinal Energy in this layer=%lf keV\n\n", layer.Eout);
    }
    for (std::size_t i = 0; i < engine.filter.foils.size(); ++i) {
        const FoilRecord& foil = engine.filter.foils[i];
        r << cformat("\nFilter[%d] (%lf 1e15at/cm2)  (%d elem)  \n", static_cast<int>(i), foil.thick, foil.nElem);
        for (std::size_t j = 0; j < foil.comp.elems.size(); ++j)
            r << cformat("(Z=%d) X[%d]=%lf (%lfat%% / %lfM%%)\n", foil.comp.elems[j].Z, static_cast<int>(j),
                         foil.comp.X[j], 100 * foil.comp.atFrac[j], 100 * foil.comp.massFrac[j]);
    }
    // Indexed by line slot, so the empty names stand at the slots that carry no line and must stay
    // in place.
    static const char* kNames[24] = {"",           "K_alpha1,2", "K_beta_1", "K_beta_2", "", "", "", "",
                                     "",           "L_alpha1,2", "L_beta_2", "L_l",      "", "L_beta_1", "L_gamma_1",
                                     "L_eta",      "",           "L_beta_3", "L_beta_4", "L_gamma_3", "",
                                     "M_alpha1,2", "M_beta",     "M_gamma"};
    for (int Z = 1; Z < static_cast<int>(engine.PresentElems.size()); ++Z) {
        if (!engine.PresentElems[static_cast<std::size_t>(Z)]) continue;
        r << cformat("\n\n ************RESULTS for %s (Z=%d)\n", std::string(z2Symbol(Z)).c_str(), Z);
        const LineRecord& y = engine.results[static_cast<std::size_t>(Z)];
        const LineRecord& en = engine.LinesEnerArray[static_cast<std::size_t>(Z)];
        for (int s : kLineSlots) {
            const auto j = static_cast<std::size_t>(s);
            // Lines without counts are left out, and the negated test also skips NaN.
            if (!(y[j] > 0)) continue;
            // The slot number tells the shells apart: K ends at 3, L at 19, and the rest are M
            // lines. M lines also show the detector efficiency and filter transmission used for
            // them.
            if (s <= 3)
                r << cformat("\n%10s (%2.2lfkeV)\t%le counts", kNames[j], en[j], y[j]);
            else if (s <= 19)
                r << cformat("\n%10s (%2.2lfkeV) \t%le counts", kNames[j], en[j], y[j]);
            else
                r << cformat("\n%10s (%2.2lfkeV)\t%le counts   (cal=%.3le Flt=%.2le)", kNames[j], en[j], y[j],
                             engine.EffArray[static_cast<std::size_t>(Z)][j],
                             engine.filter.Trans[static_cast<std::size_t>(Z)][j]);
        }
    }
    // Written under a temporary name and renamed when complete.
    const std::filesystem::path target(outputFile);
    // The suffix is appended to the full name, steel.out to steel.out.tmp, which keeps the file in
    // the target's folder so the rename does not have to cross file systems.
    std::filesystem::path temp = target;
    temp += ".tmp";
    {
        // The enclosing block closes the stream before the rename below.
        std::ofstream o(temp, std::ios::binary);
        if (!o) engineError("\nERROR: Could not open file '%s' for write.\n", outputFile.c_str());
        o << r.str();
        // Flushing here brings out a write error, such as a full disk, while the target still has
        // its previous content.
        if (!o.flush()) engineError("\nERROR: Could not write file '%s'.\n", outputFile.c_str());
    }
    std::error_code ec;
    // The overload with an error code does not throw, so a failed rename ends the run with an
    // engine message like the other failures.
    std::filesystem::rename(temp, target, ec);
    if (ec) engineError("\nERROR: Could not write file '%s'.\n", outputFile.c_str());
    out << cformat("\n\nOutput File created: '%s'\n\n", outputFile.c_str()) << std::flush;
}

namespace {

std::string now24() {
    const std::time_t t = std::time(nullptr);
    char buf[64] = {};
    std::tm tm{};
    localtime_r(&t, &tm);
    std::strftime(buf, sizeof buf, "%a %b %d %H:%M:%S %Y", &tm);
    return buf;
}

// Reads one word and skips whitespace before it, so answers may come from a file with any spacing
// or line breaks. A console that has ended stops the run instead of giving an empty answer.
std::string readAnswer(std::istream& console, const char* what) {
    std::string word;
    if (!(console >> word)) engineError("\n ERROR: no %s given (the console has ended)\n", what);
    if (word.size() > kMaxName) engineError("\n ERROR: the %s is longer than %zu characters\n", what, kMaxName);
    return word;
}

// Starts from a new engine each time, so every energy of a batch reads the input and data files
// again and carries nothing over. An empty output name selects the OUTPUTFILE of the input file.
void runOnce(const std::string& input, double energy, const std::string& output, std::istream& console,
             std::ostream& out) {
    ZorixEngine engine;
    const StandaloneInput in = prepareStandalone(engine, input, energy, console, out);
    // The layers are already built by prepareStandalone, so the yields are computed directly and
    // stay in engine.results for the report.
    sampleYields(in.exp, engine.TotAbsCoefArray, engine.FCKCoefArray, engine.EffArray, engine.nLayersUsed,
                 engine.filter, engine.lyrarray, engine.results);
    writeYieldsOutput(engine, in, input, output.empty() ? in.files.outputFile : output, now24(), out);
}

}  // namespace

int standaloneMain(std::istream& console, std::ostream& out) {
    out << "\n\n\n\n\n Name of INPUT file: " << std::flush;
    const std::string input = readAnswer(console, "input file name");
    out << "\n\n Do you want to run an energies file (batch file)? (y/n)\n -> " << std::flush;
    const std::string answer = readAnswer(console, "answer");
    // Only a small y as first letter selects the batch, so "yes" works, while "Y" or any other
    // word gives a single run.
    if (answer.empty() || answer[0] != 'y') {
        runOnce(input, 0, "", console, out);
        return 0;
    }
    out << "\n\n Energies file name: \n -> " << std::flush;
    const std::string energiesFile = readAnswer(console, "energies file name");
    out << "\n\n Output file name termination, including extension:\n -> " << std::flush;
    const std::string termination = readAnswer(console, "output file name termination");
    WordReader energies(energiesFile);
    int n = 0;
    // The file starts with the number of energies. A count of 0 runs nothing and still returns 0.
    if (!energies.readInt(n) || n < 0)
        engineError("\nERROR: Bad format in energies file '%s'\n", energiesFile.c_str());
    for (int i = 0; i < n; ++i) {
        // Energies are whole keV. Each is read just before its run, so a bad entry stops the scan
        // after the earlier reports have been written.
        int e = 0;
        if (!energies.readInt(e) || e <= 0)
            engineError("\nERROR: Bad format in energies file '%s'\n", energiesFile.c_str());
        // An energy of 700 and the ending .out give 700.out. The %g format keeps six digits,
        // enough to print in full every energy up to the 100000 keV that checkExperiment allows.
        runOnce(input, e, cformat("%g", static_cast<double>(e)) + termination, console, out);
    }
    return 0;
}

// Returned as one string per line without line breaks. The questions and command names repeat
// those of standaloneMain and ReadInput and have to change with them.
std::vector<std::string> standaloneUsage() {
    return {
        " Usage: vlk-xray                the questions below are asked on the console",
        "        vlk-xray < answers      the answers read from a file, one word each",
        "        vlk-xray -h | --help    this text",
        "",
        " The X-ray yield engine of vlk on its own: the counts a detector records in every K, L",
        " and M line of each element of a layered sample under a proton or helium beam, written",
        " to a text report. No batch, structure or geometry file: one input file names all.",
        "",
        " The questions, each answered with one word:",
        "   Name of INPUT file            the input file: a description, then BEGIN_INPUT, one",
        "                                 keyword and its value a line (ION, KEV, INCANG,",
        "                                 EXITANG, BEAMCOL, SOLIDANGLEMSR, CHARGE, LIVETIME,",
        "                                 EFFCALIBFILE, SAMPLEFILE, FILTERFILE, CFLAGSFILE,",
        "                                 ABSCOEFFILE, FCKCOEFFILE, XRAYENERFILE, DBPATH,",
        "                                 OUTPUTFILE), then END_INPUT",
        "   Do you want to run an         n: one run at the beam energy of the input file,",
        "   energies file? (y/n)          the report written to OUTPUTFILE; y: an energy scan,",
        "                                 asking for the energies file (their number, then the",
        "                                 beam energies in keV) and an output name ending: one",
        "                                 report per energy, named the energy and the ending",
        "",
        " The sample and filter files: NUMBER_OF_FOILS n, then n layers, each written",
        " FOIL thickness unit count symbol amount ... (unit cm2: 1e15 at/cm2, mg: mg/cm2).",
        " A file name beginning with $DAVEZEV names the installation folder of the data files.",
        "",
        " Example: vlk-xray < dialogue.txt   in a copy of examples/pixe writes steel.out",
        "",
        " Exit status: 0 after a complete run, 1 when the run stops on bad input (the message",
        " says why).",
        "",
        " Documentation: docs/xray-front-end.md of the vlk source tree.",
    };
}

}  // namespace vlk::zorix
