// The run drivers' choice of the state's current spectrum. Only the run drivers (and the
// test fixtures that stand in for them) include this: every routine below them is handed
// the spectrum it works on.
#pragma once

#include "datamodel/vlkcom.h"

namespace vlk {

struct SpectrumSelection {
    static void select(Vlkcom& v, int g) { v.iong.set(SpectrumIndex::Key{}, g); }
};

// Makes g the state's current spectrum.
inline void select_spectrum(Vlkcom& v, int g) { SpectrumSelection::select(v, g); }

// Makes g the current spectrum and restores the one before when it goes out of scope.
class SelectedSpectrum {
public:
    SelectedSpectrum(Vlkcom& v, int g) : v_(v), saved_(v.iong) { select_spectrum(v, g); }
    ~SelectedSpectrum() { select_spectrum(v_, saved_); }
    SelectedSpectrum(const SelectedSpectrum&) = delete;
    SelectedSpectrum& operator=(const SelectedSpectrum&) = delete;

private:
    Vlkcom& v_;
    int saved_;
};

}  // namespace vlk
