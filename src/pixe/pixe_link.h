// The simulation's side of the X-ray yield engine: set-up of the engine for a sample
// (INITPIXE), one PIXE simulation (CALL_ZORIXMAIN) and release (CLOSEPIXE).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "datamodel/spectrum_evaluation.h"
#include "datamodel/vlkcom.h"
#include "pixe/engine/records.h"

namespace vlk {

// The engine as set up for the sample, read only from then on: every copy of the state (a
// thread's, a replica's) shares it, and each evaluation runs it on inputs and work of its own.
struct PixeLink {
    bool multi_pixe = false;   // the sample has more than one PIXE spectrum
    int reference = 0;         // the spectrum the engine was set up for
    // The engine's tables, built for the sample's elements and the reference filter.
    std::shared_ptr<const zorix::ZorixEngine> engine;
    // Detector efficiencies of each spectrum (1..ngeom), read at set-up for samples with
    // several PIXE spectra (each names its own efficiency file); empty for other spectra.
    std::shared_ptr<const std::vector<std::vector<zorix::LineRecord>>> efficiency;
};

// What one run of the engine reads and writes besides its tables: the experiment, the filter
// and the sample handed over, the layers it builds and the yields per element. The evaluation
// owns it, so runs in several threads share nothing but the engine.
struct PixeRun {
    zorix::ZorixWork work;
    zorix::ZorixInterface io;
    // The filter handed to the engine, filled from the spectrum simulated.
    std::vector<int> foil_nelems, foil_z;
    std::vector<float> foil_mass, foil_amount, foil_thick;
    std::vector<zorix::ElementResultRecord> results;   // (nels), element i at i - 1
};

// text without its trailing blanks, cut to capacity - 1 characters (room for a terminator).
std::string FSTRING2CSTRING(std::string_view text, std::size_t capacity);

// Sets the engine up for the sample's PIXE spectra; returns the spectrum it was set up for
// (the PIXE spectrum of the highest beam energy), 0 when the sample has none.
int INITPIXE(Vlkcom& v);
// The inputs of the engine's run for spectrum ev.g: experiment, filter (a sample with several
// PIXE spectra), the sample's elements, amounts and thicknesses.
void prepare_pixe_run(const SpectrumEvaluation& ev, const PixeLink& link, PixeRun& run);
// The PIXE simulation of spectrum ev.g: the line yields of every element into its own slot
// of PIXEFIT; set-up, model and engine are only read.
void CALL_ZORIXMAIN(const SpectrumEvaluation& ev);
// The same on the state v for spectrum iong.
void CALL_ZORIXMAIN(Vlkcom& v, int iong);
void CLOSEPIXE(Vlkcom& v);

}  // namespace vlk
