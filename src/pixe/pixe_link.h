// The simulation's side of the X-ray yield engine: set-up of the engine for a sample
// (INITPIXE), one PIXE simulation (CALL_ZORIXMAIN) and release (CLOSEPIXE).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "datamodel/vlkcom.h"
#include "pixe/engine/records.h"
#include "toolbox/farray.h"

namespace vlk {

struct PixeLink {
    bool multi_pixe = false;   // the sample has more than one PIXE spectrum
    int reference = 0;         // the spectrum the engine was set up for
    // The engine as initialised for the sample: its tables are only read from then on, so
    // every copy of the state shares them; each copy runs it on its own work and io.
    std::shared_ptr<const zorix::ZorixEngine> engine;
    zorix::ZorixWork work;
    zorix::ZorixInterface io;
    // The filter handed to the engine, refilled from the spectrum being simulated.
    std::vector<int> foil_nelems, foil_z;
    std::vector<float> foil_mass, foil_amount, foil_thick;
    // Detector efficiencies of each spectrum (1..ngeom), read at set-up for samples with
    // several PIXE spectra (each names its own efficiency file); empty for other spectra.
    std::shared_ptr<const std::vector<std::vector<zorix::LineRecord>>> efficiency;
    // Result records of the sample.
    FArray<zorix::ElementResultRecord, 1> PIXERESULTS;          // (nels)
    FArray<zorix::ElementResultRecord, 3> b_ijk_PIXElay;        // (ngeom, nels, maxlay)
    FArray<zorix::ElementResultRecord, 2> b_ijk_PIXEtotal;      // (ngeom, nels)
    FArray<zorix::ElementResultRecord, 3> PIXERESULTS_nlay;     // (nels, maxlay, 2)
    FArray<zorix::ElementResultRecord, 3> PIXERESULTS_total;    // (ngeom, nels, 3)
};

// text without its trailing blanks, cut to capacity - 1 characters (room for a terminator).
std::string FSTRING2CSTRING(std::string_view text, std::size_t capacity);

// Sets the engine up for the sample's PIXE spectra; returns the spectrum it was set up for
// (the PIXE spectrum of the highest beam energy), 0 when the sample has none.
int INITPIXE(Vlkcom& v);
// The PIXE simulation of spectrum iong.
void CALL_ZORIXMAIN(Vlkcom& v, int iong);
void CLOSEPIXE(Vlkcom& v);

}  // namespace vlk
