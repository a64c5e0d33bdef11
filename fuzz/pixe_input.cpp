// The stand-alone front end of the X-ray yield engine: its input file, or its sample or
// filter file under a fixed input, through the whole calculation on the shipped data. The
// first byte chooses which file the rest of the input is.
#include <cmath>
#include <sstream>
#include <string>

#include "fuzz_support.h"
#include "pixe/engine/standalone.h"
#include "pixe/engine/yield.h"
#include "support/sample_setup.h"

namespace vlk::fuzz {
namespace {

std::string fixed_input(const std::string& sample, const std::string& filter) {
    const std::string d = testing::kShippedData + "/";
    return "BEGIN_INPUT\nION H\nKEV 2000\nINCANG 0\nEXITANG 45\nBEAMCOL 1\nCHARGE 1\nLIVETIME 1\n"
           "SOLIDANGLEFRAC 1e-3\nEFFCALIBFILE " + d + "sili_eff.dat\nSAMPLEFILE " + sample +
           "\nFILTERFILE " + filter + "\nCFLAGSFILE none\nABSCOEFFILE " + d + "xabs.abs\nFCKCOEFFILE " + d +
           "QV_PRA74.fck\nXRAYENERFILE " + d + "xener.dat\nDBPATH " + d + "\nOUTPUTFILE report.txt\nEND_INPUT\n";
}

void calculate(const std::string& input) {
    zorix::ZorixEngine engine;
    std::istringstream console("");
    std::ostringstream out;
    const zorix::StandaloneInput in = zorix::prepareStandalone(engine, input, 0, console, out);
    zorix::sampleYields(in.exp, engine.TotAbsCoefArray, engine.FCKCoefArray, engine.EffArray,
                        engine.nLayersUsed, engine.filter, engine.lyrarray, engine.results);
    for (const auto& r : engine.results)
        for (double y : r) fuzz_check(std::isfinite(y) && y >= 0, "a line yield not finite or negative");
}

}  // namespace

VLK_FUZZ_TARGET(pixe_input) {
    fresh_folder();
    const unsigned char selector = take_selector(input);
    std::string sample = write_file("sample.txt", "NUMBER_OF_FOILS 1 FOIL 100 cm2 2 Fe 1 Cu 1\n").string();
    std::string filter = write_file("filter.txt", "NUMBER_OF_FOILS 0\n").string();
    std::string file;
    switch (selector % 3) {
        case 0: file = write_file("input.txt", input).string(); break;
        case 1:
            sample = write_file("sample.txt", input).string();
            file = write_file("input.txt", fixed_input(sample, filter)).string();
            break;
        default:
            filter = write_file("filter.txt", input).string();
            file = write_file("input.txt", fixed_input(sample, filter)).string();
            break;
    }
    expect_run_stop_or_success([&] { calculate(file); });
}

}  // namespace vlk::fuzz
