// The form of the lists of per-sample arrays. Each record that holds per-sample arrays
// declares them once, in a list macro beside the record:
//
//   #define VLK_<RECORD>_ARRAYS(X)
//       /* what the array holds */
//       X(record, when, type, rank, name, (extents))
//
//   record   the member of Vlkcom that holds the array
//   when     first   allocated by the first block (ALLOC_VARS_1)
//            second  allocated by the second block (ALLOC_VARS_2)
//            both    allocated by the first block and again by the second, with the
//                    extents of then (values not kept)
//            nrp     second block, resonance-profiling tables: only when nrp_ndepth > 0
//            latent  second block, latent-variable tables: only when flag_newbag is set
//            reader  allocated by the reader that fills it; released with the others
//   type, rank  the element type and the number of dimensions of the FArray
//   extents  one entry per dimension, in terms of the current sample's SampleExtents x:
//            a number n is 1..n, Bounds{lo, hi} gives the lower bound
//
// The record declares its members from the list (VLK_DECLARE_ARRAY), and
// datamodel/sample_arrays.h makes the allocation, the release and the walk over every
// array from all the lists, so that an array listed once is never missed by any of them.
#pragma once

#include "toolbox/farray.h"

namespace vlk {

enum class SampleArrayWhen { first, second, both, nrp, latent, reader };

}  // namespace vlk

#define VLK_DECLARE_ARRAY(record, when, type, rank, name, extents) FArray<type, rank> name;

// (a, b, c) -> a, b, c
#define VLK_UNPAREN(...) __VA_ARGS__
