// The data files of the X-ray yield engine: line energies, fluorescence and Coster-Kronig
// data, attenuation coefficients, detector efficiency, and the stopping coefficients it
// reads for itself. The first byte chooses the reader, the rest is the file.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "pixe/engine/data_files.h"
#include "pixe/engine/stopping.h"
#include "support/sample_setup.h"

namespace vlk::fuzz {
namespace {

void read_data(unsigned char selector, const std::string& file) {
    using namespace zorix;
    std::vector<int> present(93, 1);
    present[0] = 0;
    switch (selector % 5) {
        case 0: {
            std::vector<AbsRecord> abs;
            readXAbsCoefs(file, 92, abs);
            fuzz_check(abs.size() >= 93, "attenuation table shorter than 93 records");
            break;
        }
        case 1: {
            std::vector<FCKRecord> fck;
            readFCKCoefs(file, 92, fck);
            fuzz_check(fck.size() == 93, "FCK table not 93 records");
            break;
        }
        case 2: {
            std::vector<LineRecord> energies;
            const int n = readLinesEnergies(file, present, 92, energies);
            fuzz_check(n >= 0 && n <= 92 && energies.size() == 93, "line-energy table");
            break;
        }
        case 3: {
            std::vector<LineRecord> energies, efficiency;
            readLinesEnergies(testing::kShippedData + "/xener.dat", present, 92, energies);
            readEfficiencyFile(file, present, 92, energies, efficiency);
            for (const LineRecord& r : efficiency)
                for (double e : r) fuzz_check(e == e, "efficiency not a number");
            break;
        }
        default:
            readStoppingCoefFiles(file, testing::kShippedData + "/scoef.95b");
            break;
    }
}

}  // namespace

VLK_FUZZ_TARGET(pixe_data) {
    fresh_folder();
    const unsigned char selector = take_selector(input);
    const std::string file = write_file("pixe.dat", input).string();
    expect_run_stop_or_success([&] { read_data(selector, file); });
}

}  // namespace vlk::fuzz
