// The state's current spectrum (geometry) of the sample, 1..ngeom: the one the routines that
// take the whole state read. Only the run drivers choose it (control/spectrum_selection.h);
// every routine below them is handed the spectrum as an argument, and an assignment to the
// index anywhere else does not compile: setting it needs a key that only the run drivers'
// selection can make.
#pragma once

namespace vlk {

struct SpectrumSelection;
struct PendingSpectrumSelection;

class SpectrumIndex {
public:
    // The permission to choose the spectrum; made only by the two selections.
    class Key {
        friend struct SpectrumSelection;
        friend struct PendingSpectrumSelection;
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

// The routines below the run drivers that still hand the spectrum to their callees through
// the state. Each use is counted, file by file, by cmake/check_spectrum_writes.cmake: the
// list only shrinks, as those callees take the spectrum as an argument.
struct PendingSpectrumSelection {
    static void select(SpectrumIndex& index, int g) { index.set(SpectrumIndex::Key{}, g); }

    // Puts the index back as it was when it goes out of scope.
    class Kept {
    public:
        explicit Kept(SpectrumIndex& index) : index_(index), saved_(index.get()) {}
        ~Kept() { select(index_, saved_); }
        Kept(const Kept&) = delete;
        Kept& operator=(const Kept&) = delete;

    private:
        SpectrumIndex& index_;
        int saved_;
    };
};

}  // namespace vlk
