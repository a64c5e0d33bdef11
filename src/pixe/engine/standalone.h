// The stand-alone front end of the X-ray yield engine: an input file names the beam, the
// geometry, the charge and the sample, filter and data files; the engine writes a text report
// with the composition of every layer and filter and the counts of every line.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "pixe/engine/data_files.h"
#include "pixe/engine/records.h"

namespace vlk::zorix {

struct StandaloneInput {
    ExperimentRecord exp;
    FileNameRecord files;
    int calibKind = 0;   // 1: CALIBFILE or DTCALIBFILE, 2: EFFCALIBFILE
};

// Reads the input file. Warnings go to out; a warning that asks for <INTRO> reads one
// character from console unless the console has ended.
StandaloneInput ReadInput(const std::string& path, std::istream& console, std::ostream& out, bool batch);
// n pairs of a symbol (at most 2 characters, may be glued to its amount) and an amount.
int readCOMPOUND(WordReader& in, int n, CompoundRecord& comp);
int readSampleFile(const std::string& path, std::vector<FoilRecord>& layers);
void readFilterFile(const std::string& path, FilterRecord& filter);
// Reads the input, sample and filter files (energy > 0: the beam energy of a batch run) and
// sets the engine up for them, layers included.
StandaloneInput prepareStandalone(ZorixEngine& engine, const std::string& inputFile, double energy,
                                  std::istream& console, std::ostream& out);
// The report; `when` is the date line (24 characters).
void writeYieldsOutput(const ZorixEngine& engine, const StandaloneInput& input, const std::string& inputFile,
                       const std::string& outputFile, const std::string& when, std::ostream& out);
// The interactive dialogue; returns the exit status.
int standaloneMain(std::istream& console, std::ostream& out);
// The usage of the front end: its two questions, the input file, an example, the exit
// statuses and where the documentation is.
std::vector<std::string> standaloneUsage();

}  // namespace vlk::zorix
