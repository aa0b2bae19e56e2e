// Four-lane double vectors for the blocked walks, and the few ways the walks
// move values between lanes. Two representations share one interface:
//   - lanes_wide.h: one 256-bit register (translation units built for AVX);
//   - lanes_paired.h: two 128-bit halves (SSE2, NEON and everything else),
//     so that every operation stays in registers the target really has
//     instead of going through the stack lane by lane.
// The arithmetic that decides NaN bits lives in lane_arithmetic.h. This
// folder is the only place that knows the instruction sets and the lanes'
// representation: the walks above it see four-lane values and masks only.
// Everything here is internal to the including file, so copies built for
// different instruction sets never meet at link time.
#ifndef PLOVRIN_LANES_LANES_H
#define PLOVRIN_LANES_LANES_H

#include <cstdint>

#include "lanes/width.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#define PLOVRIN_INLINE [[gnu::always_inline]] inline
#define PLOVRIN_INLINE_LAMBDA __attribute__((always_inline))

namespace plovrin {
namespace {

using f64x2 = double __attribute__((vector_size(16)));
using i64x2 = std::int64_t __attribute__((vector_size(16)));
using i32x4 = std::int32_t __attribute__((vector_size(16)));

PLOVRIN_INLINE f64x2 low_pair(f64x2 a, f64x2 b) { return __builtin_shufflevector(a, b, 0, 2); }
PLOVRIN_INLINE f64x2 high_pair(f64x2 a, f64x2 b) { return __builtin_shufflevector(a, b, 1, 3); }

}  // namespace
}  // namespace plovrin

#if defined(__AVX__)
#include "lanes/lanes_wide.h"
#else
#include "lanes/lanes_paired.h"
#endif

namespace plovrin {
namespace {

// The lanes of p[0 .. n), zeros past n (n < 4 reads fewer doubles).
PLOVRIN_INLINE f64x4 load_first(const double* p, std::ptrdiff_t n) {
    alignas(32) double v[lanes] = {};
    for (std::ptrdiff_t k = 0; k < n && k < lanes; ++k) v[k] = p[k];
    return load(v);
}

// Two observations' values of four variables, read as two whole vectors and
// split (even_lanes, odd_lanes): the stream stays in full-width loads.
struct pair_lanes {
    f64x4 a;  // observation 1, variables in pair_order
    f64x4 x;  // observation 2, likewise
};

PLOVRIN_INLINE pair_lanes load_pairs(const double* pair) {
    const f64x4 low = load(pair);
    const f64x4 high = load(pair + 4);
    return {even_lanes(low, high), odd_lanes(low, high)};
}

// Which lanes hold variables j, j + 1, j + 2, j + 3 after load_pairs: the
// pair split leaves them in lanes 0, 2, 1, 3.
inline constexpr int pair_order[lanes] = {0, 2, 1, 3};

}  // namespace
}  // namespace plovrin

#endif  // PLOVRIN_LANES_LANES_H
