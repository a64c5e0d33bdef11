// The revision of the sample's set-up: a count that every routine which rewrites set-up
// tables while a run simulates repeatedly (a fit move that rescales a calibration, fitted
// stopping or cross-section points put into their tables, a straggling, double-scattering
// or depth-program refresh, a change of geometry) raises. Copies of the state that keep
// their own set-up (the threads that simulate the spectra of one sample) compare it with
// the revision they were made at and take the set-up again when it has moved.
#pragma once

#include <cstdint>

namespace vlk {

struct SetupRevision {
    bool operator==(const SetupRevision&) const = default;
    std::uint64_t count = 0;
    // The set-up tables have been (or are about to be) rewritten.
    void bump() { ++count; }
};

}  // namespace vlk
