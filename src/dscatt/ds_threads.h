// The directions of one slab of the double-scattering sum, in threads. The directions are
// cut into groups of consecutive indices whose size depends only on the number of
// directions; each group is summed into counts of its own, direction by direction in index
// order, by whichever thread takes it, and the groups are added to the spectrum in index
// order. The spectrum is therefore the same, bit for bit, for any number of threads. (It
// differs in the last bits from adding every path straight into the spectrum: the sums are
// grouped otherwise.)
//
// Each thread has its own path scratch; the threads only read the shared state of the pass.
// The threads wait between slabs and end with the object.
#pragma once

#include <atomic>
#include <exception>
#include <vector>

#include "dscatt/ds_work.h"
#include "platform/round_threads.h"

namespace vlk {

// At most this many groups of directions per slab.
inline constexpr int kDsDirectionGroups = 64;

// Directions per group for a grid of np directions.
int ds_group_size(int np);

class DsThreads {
public:
    // `threads` threads in all (the caller's own included) for samples of nels elements and
    // first-event grids of `slabs` slabs.
    DsThreads(int threads, int nels, int slabs);
    DsThreads(const DsThreads&) = delete;
    DsThreads& operator=(const DsThreads&) = delete;

    int threads() const { return static_cast<int>(paths_.size()) + 1; }
    // The path scratch of threads 1 .. threads - 1 (the caller's own is the work's).
    const std::vector<DsPath>& paths() const { return paths_; }
    // Adds the paths of every direction of slab k to w.bins and their trend
    // counters to w.trend (with those of w.path).
    void sum_slab(Vlkcom& v, DsWork& w, int k);

private:
    void work(DsPath& path, std::exception_ptr& failure);

    std::vector<DsPath> paths_;  // of threads 1 .. threads - 1
    std::vector<DsCounts> groups_;
    std::vector<std::exception_ptr> failures_;  // per thread, the caller's at 0

    // The slab being summed.
    const Vlkcom* v_ = nullptr;
    const DsWork* w_ = nullptr;
    int k_ = 0, np_ = 0, group_size_ = 1, ngroups_ = 0;
    std::atomic<int> next_{0};

    // Threads 1 .. threads - 1; declared last, so that they stop before the rest ends.
    RoundThreads running_;
};

}  // namespace vlk
