// What the synthesis of one spectrum keeps about that spectrum: the windows' low-energy
// shift and the first fitted channels made from it, what it notes about the depth grid,
// and the last kernel of its convolutions. One record per spectrum, owned by the state
// that runs the evaluation; a spectrum thread works on the caller's record of the spectrum
// it simulates (lent for the evaluation), so nothing is copied between threads.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>

#include "toolbox/farray.h"

namespace vlk {

class ResonanceAverageGrid;  // depth/resonance_grid.h

// The grid of a resonance scan's averaged cross section, shared by every copy of the state.
// Two handles compare equal whatever they hold: a grid only remembers values that any state
// computes alike from the same table.
struct ResonanceGridHandle {
    std::shared_ptr<const ResonanceAverageGrid> grid;
    bool operator==(const ResonanceGridHandle&) const { return true; }
};

// The memory of the synthesis of one spectrum g.
//
// Carried from one evaluation to the next: low_shift. Each synthesis starts it at the
// spectrum's conv_kind and raises it as the kernels of its deposits widen (it only rises
// within a synthesis); while the Markov chain runs it is neither reset nor raised, so the
// chain keeps the shift of the last synthesis before it. fit_lo follows low_shift after
// each synthesis. The last kernel (sigfwhm, kernel_half_width, dsigmad) is reused within one
// synthesis while the widths of successive deposits stay within 0.2 %; each synthesis
// starts by forgetting its width, so an evaluation never reuses the kernel of an earlier
// one, but the kernel stays for the readers after the synthesis (the latent spectra fold
// with it). nlay_reached, e0min and probed_depth describe the depth grid of the last
// synthesis.
struct SynthesisMemory {
    bool operator==(const SynthesisMemory&) const = default;

    // Channel shift added to the start of window 1 by the depth convolution.
    int low_shift = 0;
    // (5) first channel of each window in the figure of merit: roi_lo + low_shift for window
    // 1, not before that for the others.
    FArray<int, 1> fit_lo;
    // Sample layers reached by the depth grid.
    int nlay_reached = 0;
    // Lowest beam energy reached in the depth grid, keV.
    float e0min = 0.0f;
    // Depth below which nothing reaches the spectrum's windows, 1e15 at/cm2 from the
    // surface: the deepest point from which the particles of an element that is there land
    // in the windows, give or take their energy spread, neither below the lowest window
    // channel nor above the highest (no deeper than where the depth grid ends with the
    // energies, or with the deepest layer holding a recoil or reaction spectrum's
    // element). Infinity where the spectrum sees the whole sample as far
    // as is known: particles from the grid's last slab that still reach the windows, a grid
    // cut by the slab cap, particles that leave through the back, and the techniques
    // without a depth grid. With double scattering, the deeper of that of the once-scattered
    // particles and the deepest depth from which the double-scattering background puts
    // counts into the windows (infinity while that is not known).
    float probed_depth = std::numeric_limits<float>::infinity();
    // The depth of the once-scattered particles alone, as probed_depth before the
    // double-scattering background's is taken in (the same without double scattering).
    float single_probed_depth = std::numeric_limits<float>::infinity();
    // A reaction spectrum behind an absorber foil or dead layer: the most energy (keV) that a
    // product of the final synthesis's depth grids has in front of them (0: no product), and
    // whether any product comes through them. The run driver clears them before that
    // synthesis, or before the evaluation of a fit's start (note_products), and reads them
    // after it; no other synthesis writes them.
    float products_front = 0.0f;
    bool products_pass = false;
    // (elements) lowest and highest beam energies (keV) at which the final synthesis met
    // atoms of each element whose cross section the spectrum reads from a table; the run
    // driver sets them apart before that synthesis (unallocated: nothing is noted) and
    // compares them with the tables' ranges after it. Not written by any other synthesis.
    FArray<float, 1> xsec_low;
    FArray<float, 1> xsec_high;
    // Notes that atoms of element e were met at beam energies e0 and e1.
    void note_table_energies(int e, float e0, float e1) {
        if (e < 1 || static_cast<std::size_t>(e) > xsec_low.size()) return;
        xsec_low(e) = std::min({xsec_low(e), e0, e1});
        xsec_high(e) = std::max({xsec_high(e), e0, e1});
    }
    // Width of the last resolution kernel as a standard deviation in channels (0: none kept).
    float sigfwhm = 0.0f;
    // Half width, in channels, of the last resolution kernel.
    int kernel_half_width = 0;
    // (0 .. 2 nchcompr_max) weights of the last resolution kernel, 0 .. kernel_half_width used.
    FArray<float, 1> dsigmad;
    // A resonance scan's grid of its table's Gaussian average (depth/resonance_grid.h).
    ResonanceGridHandle resonance_grid;
};

// The memory records of the spectra 1 .. ngeom of the sample. While lent (lend), every access
// reaches the lender's records instead of the own ones: a spectrum thread's work borrows the
// caller's for one evaluation. A copy of the work copies the own records and never the loan.
class SynthesisMemories {
public:
    SynthesisMemories() = default;
    SynthesisMemories(const SynthesisMemories& other) : own_(other.own_) {}
    SynthesisMemories& operator=(const SynthesisMemories& other) {
        if (this != &other) own_ = other.own_;
        lent_ = nullptr;
        return *this;
    }
    bool operator==(const SynthesisMemories& other) const { return records() == other.records(); }

    // Records for ngeom spectra, zero, without kernels (the first allocation block).
    void allocate(std::int64_t ngeom) {
        own_.allocate("synthesis_memory", ngeom);
        for (SynthesisMemory& m : own_.flat()) m.fit_lo.allocate("fit_lo", 5);
    }
    // Kernels of 0 .. 2 nchcompr_max for every record, zero (the second allocation block).
    void allocate_kernels(std::int64_t nchcompr_max) {
        for (SynthesisMemory& m : own_.flat()) m.dsigmad.allocate("dsigmad", Bounds{0, 2 * nchcompr_max});
    }
    void deallocate() { own_.deallocate(); }
    bool allocated() const { return records().allocated(); }

    SynthesisMemory& operator()(std::int64_t g) { return records()(g); }
    const SynthesisMemory& operator()(std::int64_t g) const { return records()(g); }

    // Every access goes to `lender`'s records until end_loan.
    void lend(SynthesisMemories& lender) { lent_ = &lender.records(); }
    void end_loan() { lent_ = nullptr; }

private:
    FArray<SynthesisMemory, 1>& records() { return lent_ ? *lent_ : own_; }
    const FArray<SynthesisMemory, 1>& records() const { return lent_ ? *lent_ : own_; }

    FArray<SynthesisMemory, 1> own_;
    FArray<SynthesisMemory, 1>* lent_ = nullptr;
};

}  // namespace vlk
