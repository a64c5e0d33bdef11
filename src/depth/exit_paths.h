// The outgoing paths of the detected particles of a block of neighbouring depth points:
// the particle of point p0 + l starts with energy e[l] and crosses the slabs p0 + l - 1
// down to 2, each step losing exit_loss(j) x the slab's stopping at the nearest grid
// energy. The paths are independent; a block steps them side by side so that their chains
// of steps overlap, on vector units where the processor has them. Every lane makes the
// same floating-point operations in the same order as a lone path would, so the energies
// do not depend on the block size or on the instruction set.
#pragma once

#include "datamodel/records_simulation.h"

namespace vlk {

// Largest block exit_paths takes.
inline constexpr int kExitBlock = 128;

// Steps e[0 .. n) (n <= kExitBlock) of the points p0 .. p0 + n - 1 through the tables of
// s (leg 2) and the per-entry losses s.exit_loss.
void exit_paths(const SlabStopping& s, int p0, int n, float* e);

// The same on nrows blocks rows[0 .. nrows) of the same points (the particles of several
// elements), stepped side by side.
void exit_paths(const SlabStopping& s, int p0, int n, float* const* rows, int nrows);

// The same on plain scalar code, whatever the processor: the reference of the above.
void exit_paths_scalar(const SlabStopping& s, int p0, int n, float* e);

// The code paths exit_paths chooses from: plain scalar code, eight lanes (AVX2) and
// sixteen lanes (AVX-512); exit_paths takes the widest the processor has.
enum class ExitUnit { scalar, avx2, avx512 };

// Whether this processor and build run unit u.
bool exit_unit_available(ExitUnit u);

// exit_paths on unit u, which must be available.
void exit_paths_on(ExitUnit u, const SlabStopping& s, int p0, int n, float* const* rows, int nrows);

}  // namespace vlk
