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

void exit_paths(const SlabStopping& s, int p0, int n, float* e) {
#ifdef VLK_EXIT_AVX2
    if (__builtin_cpu_supports("avx2")) {
        exit_paths_avx2(s, p0, n, e);
        return;
    }
#endif
    exit_paths_scalar(s, p0, n, e);
}

}  // namespace vlk
