#include "depth/exit_paths.h"

#include <algorithm>
#include <cstddef>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VLK_EXIT_AVX2 1
#endif

namespace vlk {
namespace {

// The leg-2 table of grid entry j.
inline const float* leg2_table(const SlabStopping& s, int j) {
    const std::size_t cls = static_cast<std::size_t>(s.slab_class[static_cast<std::size_t>(j)]);
    return s.table.data() + (cls * 2 + 1) * static_cast<std::size_t>(s.points);
}

// The nearest grid index of energy e kept within 0 .. last (the slab lookup's rounding,
// written without branches: a NaN or negative position gives 0).
inline int grid_index(float e, float origin, float step, float last) {
    float x = (e - origin) / step;
    x = x > 0.0f ? x : 0.0f;
    x = x < last ? x : last;
    return static_cast<int>(x + 0.5f);
}

#ifdef VLK_EXIT_AVX2
constexpr int kLanes = 8;
constexpr int kVectors = kExitBlock / kLanes;

// One step of eight lanes through table t with loss d; same operations as grid_index and
// the scalar step (max and min keep the scalar choice on NaN and signed zeros).
__attribute__((target("avx2"))) inline __m256 step8(__m256 e, const float* t, __m256 d, __m256 origin,
                                                     __m256 step, __m256 last) {
    __m256 x = _mm256_div_ps(_mm256_sub_ps(e, origin), step);
    x = _mm256_max_ps(x, _mm256_setzero_ps());
    x = _mm256_min_ps(x, last);
    const __m256i i = _mm256_cvttps_epi32(_mm256_add_ps(x, _mm256_set1_ps(0.5f)));
    return _mm256_sub_ps(e, _mm256_mul_ps(d, _mm256_i32gather_ps(t, i, 4)));
}

__attribute__((target("avx2"))) void exit_paths_avx2(const SlabStopping& s, int p0, int n, float* e) {
    const __m256 origin = _mm256_set1_ps(s.origin[1]);
    const __m256 step = _mm256_set1_ps(s.step[1]);
    const __m256 last = _mm256_set1_ps(static_cast<float>(s.points - 1));
    alignas(32) float buf[kExitBlock];
    std::copy(e, e + n, buf);
    std::fill(buf + n, buf + kExitBlock, 0.0f);
    const int nv = (n + kLanes - 1) / kLanes;
    __m256 lane_no = _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7);

    // Entries p0 + n - 2 .. p0: only the deeper points have reached them.
    int j = p0 + n - 2;
    for (; j >= p0 && j >= 2; --j) {
        const int first = j - p0 + 1;  // first lane crossing entry j
        const float* t = leg2_table(s, j);
        const __m256 d = _mm256_set1_ps(s.exit_loss[static_cast<std::size_t>(j)]);
        for (int q = first / kLanes; q < nv; ++q) {
            float* at = buf + q * kLanes;
            const __m256 old = _mm256_load_ps(at);
            const __m256 moved = step8(old, t, d, origin, step, last);
            const __m256 active = _mm256_cmp_ps(_mm256_add_ps(lane_no, _mm256_set1_ps(static_cast<float>(q * kLanes))),
                                                _mm256_set1_ps(static_cast<float>(first)), _CMP_GE_OQ);
            _mm256_store_ps(at, _mm256_blendv_ps(old, moved, active));
        }
    }
    // Entries p0 - 1 .. 2: every point of the block crosses them.
    __m256 r[kVectors];
    for (int q = 0; q < kVectors; ++q) r[q] = _mm256_load_ps(buf + q * kLanes);
    for (; j >= 2; --j) {
        const float* t = leg2_table(s, j);
        const __m256 d = _mm256_set1_ps(s.exit_loss[static_cast<std::size_t>(j)]);
        for (int q = 0; q < kVectors; ++q)
            if (q < nv) r[q] = step8(r[q], t, d, origin, step, last);
    }
    for (int q = 0; q < kVectors; ++q) _mm256_store_ps(buf + q * kLanes, r[q]);
    std::copy(buf, buf + n, e);
}

// Sixteen lanes. A gather is slow next to the arithmetic of a step, and the sixteen
// indices of a vector lie close together (neighbouring depth points, falling energies):
// the losses d x t[k] of a window of 32 table entries are formed beforehand and a permute
// picks each lane's, and only a vector whose indices do not fit the window gathers. The
// window of the next step starts a few entries below the last lane's index of this step
// (the deepest path, lowest energy), so that finding and loading it stays off the chain of
// dependent operations, which is then: subtract, divide, clamp at 0, round, permute,
// subtract.
constexpr int kLanes16 = 16;
constexpr int kVectors16 = kExitBlock / kLanes16;
constexpr int kWindow = 32;
constexpr int kWindowSlack = 3;  // entries a path may fall and stay in the window, which moves
                                 // every other step where all paths cross the same entries

// The masked forms with every lane set are the plain instructions; they name a source for
// the unset lanes, which keeps GCC's headers from reading an undefined register.
constexpr __mmask16 kAll = 0xffff;

__attribute__((target("avx512f"))) inline __m512i grid_index16(__m512 e, __m512 origin, __m512 step, __m512 last) {
    __m512 x = _mm512_div_ps(_mm512_sub_ps(e, origin), step);
    x = _mm512_mask_max_ps(x, kAll, x, _mm512_setzero_ps());
    x = _mm512_mask_min_ps(x, kAll, x, last);
    return _mm512_mask_cvttps_epi32(_mm512_setzero_si512(), kAll, _mm512_add_ps(x, _mm512_set1_ps(0.5f)));
}

// Start of the window for indices i of the next step: the last lane's index less the
// slack, kept within 0 .. top so that the window lies inside the table.
__attribute__((target("avx512f"))) inline int window_start(__m512i i, int top) {
    const int deepest = _mm_extract_epi32(_mm512_mask_extracti32x4_epi32(_mm_setzero_si128(), 0xf, i, 3), 3);
    return std::clamp(deepest - kWindowSlack, 0, top);
}

// One step of sixteen lanes; `base` is the window start of this step and becomes that of
// the next (or stays, without kMoveWindow). The index is rounded without the clamp at the
// top of the grid: a position above it rounds past the window's last entry (or
// overflows), so it gathers with the top index, and an index inside the window is the
// clamped one.
template <bool kMoveWindow = true>
__attribute__((target("avx512f"))) inline __m512 step16(__m512 e, int& base, const float* t, __m512 d,
                                                        __m512 origin, __m512 step, __m512 last, int top) {
    const __m512 lo = _mm512_mul_ps(d, _mm512_loadu_ps(t + base));
    const __m512 hi = _mm512_mul_ps(d, _mm512_loadu_ps(t + base + kWindow / 2));
    __m512 x = _mm512_div_ps(_mm512_sub_ps(e, origin), step);
    x = _mm512_mask_max_ps(x, kAll, x, _mm512_setzero_ps());
    const __m512i i = _mm512_mask_cvttps_epi32(_mm512_setzero_si512(), kAll, _mm512_add_ps(x, _mm512_set1_ps(0.5f)));
    const __m512i rel = _mm512_sub_epi32(i, _mm512_set1_epi32(base));
    if (__builtin_expect(_mm512_cmpge_epu32_mask(rel, _mm512_set1_epi32(kWindow)) != 0, 0)) {
        const __m512i clamped = _mm512_mask_mov_epi32(i, _mm512_cmp_ps_mask(x, last, _CMP_GT_OQ),
                                                      _mm512_set1_epi32(top + kWindow - 1));
        base = window_start(clamped, top);
        return _mm512_sub_ps(e, _mm512_mul_ps(d, _mm512_mask_i32gather_ps(e, kAll, clamped, t, 4)));
    }
    if (kMoveWindow) base = window_start(i, top);
    return _mm512_sub_ps(e, _mm512_permutex2var_ps(lo, rel, hi));
}

// Every vector of kRows rows (nv a row) across grid entry j.
template <int kRows, bool kMoveWindow>
__attribute__((target("avx512f"), always_inline)) inline void cross_entry16(
    const SlabStopping& s, int j, int nv, __m512 (&r)[kRows][kVectors16], int (&base)[kRows][kVectors16],
    __m512 origin, __m512 step, __m512 last, int top) {
    const float* t = leg2_table(s, j);
    const __m512 d = _mm512_set1_ps(s.exit_loss[static_cast<std::size_t>(j)]);
    for (int q = 0; q < kVectors16; ++q)
        for (int w = 0; w < kRows; ++w)
            if (q < nv) r[w][q] = step16<kMoveWindow>(r[w][q], base[w][q], t, d, origin, step, last, top);
}

// The paths of `kRows` rows side by side (more independent chains of steps for the
// processor to overlap). Needs s.points >= kWindow.
template <int kRows>
__attribute__((target("avx512f"))) void exit_paths_avx512(const SlabStopping& s, int p0, int n, float* const* rows) {
    const __m512 origin = _mm512_set1_ps(s.origin[1]);
    const __m512 step = _mm512_set1_ps(s.step[1]);
    const __m512 last = _mm512_set1_ps(static_cast<float>(s.points - 1));
    const int top = s.points - kWindow;
    const int nv = (n + kLanes16 - 1) / kLanes16;
    const __m512i lane_no = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    __m512 r[kRows][kVectors16];
    int base[kRows][kVectors16];
    for (int w = 0; w < kRows; ++w) {
        // Lanes past n repeat the last path, so that a last lane is a real path's neighbour.
        alignas(64) float buf[kExitBlock];
        std::copy(rows[w], rows[w] + n, buf);
        std::fill(buf + n, buf + kExitBlock, rows[w][n - 1]);
        for (int q = 0; q < kVectors16; ++q) {
            r[w][q] = _mm512_load_ps(buf + q * kLanes16);
            base[w][q] = window_start(grid_index16(r[w][q], origin, step, last), top);
        }
    }

    // Entries p0 + n - 2 .. p0: only the deeper points have reached them.
    int j = p0 + n - 2;
    for (; j >= p0 && j >= 2; --j) {
        const int first = j - p0 + 1;  // first lane crossing entry j
        const float* t = leg2_table(s, j);
        const __m512 d = _mm512_set1_ps(s.exit_loss[static_cast<std::size_t>(j)]);
        for (int q = first / kLanes16; q < nv; ++q) {
            const __mmask16 active = _mm512_cmpge_epi32_mask(lane_no, _mm512_set1_epi32(first - q * kLanes16));
            for (int w = 0; w < kRows; ++w)
                r[w][q] = _mm512_mask_mov_ps(r[w][q], active, step16(r[w][q], base[w][q], t, d, origin, step, last, top));
        }
    }
    // Entries p0 - 1 .. 2: every point of the block crosses them, two entries at a time.
    for (; j >= 3; j -= 2) {
        cross_entry16<kRows, false>(s, j, nv, r, base, origin, step, last, top);
        cross_entry16<kRows, true>(s, j - 1, nv, r, base, origin, step, last, top);
    }
    if (j == 2) cross_entry16<kRows, true>(s, 2, nv, r, base, origin, step, last, top);
    for (int w = 0; w < kRows; ++w) {
        alignas(64) float buf[kExitBlock];
        for (int q = 0; q < kVectors16; ++q) _mm512_store_ps(buf + q * kLanes16, r[w][q]);
        std::copy(buf, buf + n, rows[w]);
    }
}

#endif

}  // namespace

void exit_paths_scalar(const SlabStopping& s, int p0, int n, float* e) {
    const float origin = s.origin[1];
    const float step = s.step[1];
    const float last = static_cast<float>(s.points - 1);
    for (int j = p0 + n - 2; j >= 2; --j) {
        const float* t = leg2_table(s, j);
        const float d = s.exit_loss[static_cast<std::size_t>(j)];
        for (int l = std::max(j - p0 + 1, 0); l < n; ++l) e[l] -= d * t[grid_index(e[l], origin, step, last)];
    }
}

bool exit_unit_available(ExitUnit u) {
    switch (u) {
        case ExitUnit::scalar: return true;
#ifdef VLK_EXIT_AVX2
        case ExitUnit::avx2: return __builtin_cpu_supports("avx2");
        case ExitUnit::avx512: return __builtin_cpu_supports("avx512f");
#else
        case ExitUnit::avx2:
        case ExitUnit::avx512: return false;
#endif
    }
    return false;
}

void exit_paths_on(ExitUnit u, const SlabStopping& s, int p0, int n, float* const* rows, int nrows) {
    if (n < 1) return;
#ifdef VLK_EXIT_AVX2
    if (u == ExitUnit::avx512 && s.points >= kWindow) {
        int w = 0;
        for (; w + 2 <= nrows; w += 2) exit_paths_avx512<2>(s, p0, n, rows + w);
        if (w < nrows) exit_paths_avx512<1>(s, p0, n, rows + w);
        return;
    }
    if (u != ExitUnit::scalar) {
        for (int w = 0; w < nrows; ++w) exit_paths_avx2(s, p0, n, rows[w]);
        return;
    }
#else
    (void)u;
#endif
    for (int w = 0; w < nrows; ++w) exit_paths_scalar(s, p0, n, rows[w]);
}

void exit_paths(const SlabStopping& s, int p0, int n, float* const* rows, int nrows) {
    static const ExitUnit unit = exit_unit_available(ExitUnit::avx512) ? ExitUnit::avx512
                                 : exit_unit_available(ExitUnit::avx2) ? ExitUnit::avx2
                                                                       : ExitUnit::scalar;
    exit_paths_on(unit, s, p0, n, rows, nrows);
}

void exit_paths(const SlabStopping& s, int p0, int n, float* e) { exit_paths(s, p0, n, &e, 1); }

}  // namespace vlk
