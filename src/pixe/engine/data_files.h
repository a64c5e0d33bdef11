// The engine's four data files: X-ray line energies, fluorescence and Coster-Kronig data
// ("FCK"), X-ray attenuation coefficients with edges, and the detector efficiency. All share
// one grammar: words separated by blanks, tabs or line breaks; keywords compared ignoring case
// and found by skipping every word before them.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "pixe/engine/records.h"

namespace vlk::zorix {

// The attenuation grid, keV (slots 1..23 of an absorption record).
inline constexpr std::array<double, 23> kAbsGrid{1, 1.25, 1.5, 1.75, 2, 2.5, 3, 3.5, 4, 4.5, 5, 5.5,
                                                 6, 6.5, 7, 8, 10, 12.5, 15, 17.5, 20, 25, 35};

// Line energies of the present elements, maxZ + 1 records; returns the present elements read.
int readLinesEnergies(const std::string& path, const std::vector<int>& present, int maxZ,
                      std::vector<LineRecord>& table);
// Z = 1..maxZ (92), maxZ + 1 records.
void readFCKCoefs(const std::string& path, int maxZ, std::vector<FCKRecord>& table);
// The file's MAXZ + 1 records, coefficients converted to cm2/1e15 atoms.
void readXAbsCoefs(const std::string& path, int maxZ, std::vector<AbsRecord>& table);
// Efficiency of every line of the present elements from a version-3 calibration file.
int readEfficiencyFile(const std::string& path, const std::vector<int>& present, int maxZ,
                       const std::vector<LineRecord>& energies, std::vector<LineRecord>& table);
double interpolateEfficiency(int n, std::span<const double> energies,
                             std::span<const double> efficiencies, double energy);

// A whole text file as words, for the engine's readers.
class WordReader {
public:
    // Ends the run when the file cannot be opened.
    explicit WordReader(const std::string& path);
    // Words from a text in memory.
    WordReader(const std::string& name, const std::string& text);
    const std::string& path() const { return path_; }
    bool next(std::string& word);
    // Skips words up to and including the keyword; false at the end of the file.
    bool find(const char* keyword);
    bool readInt(int& value);
    bool readDouble(double& value);
    // A word of at most max characters.
    bool readShortWord(std::string& word, std::size_t max);
    std::size_t position() const { return pos_; }
    void seek(std::size_t pos) { pos_ = pos; }

private:
    void split(const std::string& text);
    std::string path_;
    std::vector<std::string> words_;
    std::size_t pos_ = 0;
};

// Z of a symbol (1..100, ignoring case); 0 when it names no element.
int symbol2ZOrZero(std::string_view symbol);
bool equalsIgnoreCase(std::string_view a, std::string_view b);
bool parseInt(const std::string& word, int& value);
bool parseDouble(const std::string& word, double& value);

}  // namespace vlk::zorix
