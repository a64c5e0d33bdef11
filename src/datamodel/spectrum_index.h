// The state's current spectrum (geometry) of the sample, 1..ngeom: the one the routines that
// take the whole state read. Only the run drivers choose it (control/spectrum_selection.h);
// every routine below them is handed the spectrum as an argument, and an assignment to the
// index anywhere else does not compile: setting it needs a key that only the run drivers'
// selection can make.
#pragma once

namespace vlk {

struct SpectrumSelection;

class SpectrumIndex {
public:
    // The permission to choose the spectrum; made only by the run drivers' selection.
    class Key {
        friend struct SpectrumSelection;
        Key() = default;
    };

    using array_index = int;  // indexes the per-spectrum arrays as it is

    SpectrumIndex() = default;
    SpectrumIndex(const SpectrumIndex&) = default;
    SpectrumIndex& operator=(const SpectrumIndex&) = default;

    operator int() const { return value_; }
    int get() const { return value_; }
    void set(Key, int g) { value_ = g; }

private:
    int value_ = 0;
};

}  // namespace vlk
