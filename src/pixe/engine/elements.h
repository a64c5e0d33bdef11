// Element helpers of the X-ray yield engine: symbols, masses, and the sample and filter
// records built from the caller's arrays.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pixe/engine/records.h"

namespace vlk::zorix {

// Ends the run with an engine message (printf-style); the line breaks around it are dropped.
[[noreturn]] void engineError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// printf-style text.
std::string cformat(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Z of a chemical symbol ("H" .. "Fm"), first three characters compared ignoring case.
int symbol2Z(std::string_view symbol);
// Symbol of Z (1..109); "--" for any other Z.
std::string_view z2Symbol(int Z);
// Mass number of the most abundant isotope of Z = 1..92; mass set to the natural atomic mass
// (option 'n') or that of the most abundant isotope ('m').
int Z2mass(int Z, double& mass, char option);

// Amounts X as read -> sumX, atFrac = X/sumX, massFrac = mass X / sum(mass X).
void finishCompound(CompoundRecord& comp);

// Sample layers from the caller's arrays: the elements with a positive amount form each
// layer's compound. Returns the largest Z taken.
int createSampleFromArrays(int nlayers, int nelems, std::span<const int> z,
                           std::span<const float> mass, std::span<const float> amount,
                           std::span<const float> thick, std::vector<FoilRecord>& layers);
// Filter foils from the caller's arrays: foil i takes the first nelems[i] entries of row i.
int createFilterFromArrays(int nfoils, int stride, std::span<const int> nelems,
                           std::span<const int> z, std::span<const float> mass,
                           std::span<const float> amount, std::span<const float> thick,
                           std::vector<FoilRecord>& foils);
// Flags 0..maxZ, 1 at every Z that occurs in the given foils.
std::vector<int> createPresentElems(int maxZ, const std::vector<FoilRecord>& foils);

}  // namespace vlk::zorix
