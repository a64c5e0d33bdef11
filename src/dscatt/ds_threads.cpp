/*
 * Sums one slab by letting the caller and the waiting threads draw group numbers from the shared
 * counter next_, each looping in work until the numbers run out. sum_slab writes the slab's state
 * before the round starts, and once the round is over the calling thread alone merges the groups
 * and gathers the trend counters. An exception in any thread is kept in failures_ and rethrown by
 * the caller.
 */
#include "dscatt/ds_threads.h"

#include <algorithm>

#include "dscatt/ds_sum.h"

namespace vlk {

// Rounds up, so that there are never more than kDsDirectionGroups groups: 100 directions give (100
// + 63) / 64 = 2 per group and 50 groups. The floor of 1 keeps the division in sum_slab defined
// for an empty grid.
int ds_group_size(int np) { return std::max(1, (np + kDsDirectionGroups - 1) / kDsDirectionGroups); }

// The threads start before the body fills what they use; they use it in rounds only.
DsThreads::DsThreads(int threads, int nels, int slabs)
    : 
      running_(std::clamp(threads, 1, kDsDirectionGroups) - 1, [this](int t) {
          work(paths_[static_cast<std::size_t>(t - 1)], failures_[static_cast<std::size_t>(t)]);
      }) {
    const int n = running_.size() + 1;
    paths_.resize(static_cast<std::size_t>(n - 1));
    for (DsPath& p : paths_) p.allocate(nels, slabs);
    groups_.resize(kDsDirectionGroups);
    for (DsCounts& g : groups_) g.allocate();
    failures_.resize(static_cast<std::size_t>(n));
}

// Takes groups until none is left.
void DsThreads::work(DsPath& path, std::exception_ptr& failure) {
    try {
        for (int g = next_.fetch_add(1); g < ngroups_; g = next_.fetch_add(1)) {
            DsCounts& out = groups_[static_cast<std::size_t>(g)];
            const int first = 1 + g * group_size_;
            const int last = std::min(np_, first + group_size_ - 1);
            for (int j = first; j <= last; ++j) sum_direction(*v_, *w_, path, k_, j, out);
        }
    } catch (...) {
        failure = std::current_exception();
        // Leaves no further group for the other threads to take; groups already taken are still
        // finished.
        next_.store(ngroups_);
    }
}

void DsThreads::sum_slab(Vlkcom& v, DsWork& w, int k) {
    v_ = &v;
    w_ = &w;
    k_ = k;
    np_ = w.np;
    group_size_ = ds_group_size(w.np);
    ngroups_ = (w.np + group_size_ - 1) / group_size_;
    next_.store(0);
    std::fill(failures_.begin(), failures_.end(), nullptr);
    running_.run([&] { work(w.path, failures_[0]); });
    for (const std::exception_ptr& f : failures_)
        if (f) std::rethrow_exception(f);

    // The groups in index order; each is cleared for the next slab.
    FArray<float, 1>& counts = w.bins;
    for (int g = 0; g < ngroups_; ++g) {
        DsCounts& c = groups_[static_cast<std::size_t>(g)];
        // Must come before the loop: the runs are not yet in counts, and settling them can widen
        // lo..hi.
        c.settle();
        for (int ch = c.lo; ch <= c.hi; ++ch) counts(ch) += c.counts(ch);
        c.clear();
    }
    auto collect = [&](DsPath& p) {
        for (int t = 1; t <= 3; ++t) {
            w.trend[t] += p.trend[t];
            p.trend[t] = 0;
        }
    };
    collect(w.path);
    for (DsPath& p : paths_) collect(p);
}

}  // namespace vlk
