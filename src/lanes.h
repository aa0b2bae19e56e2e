// Four-lane double vectors for the blocked walks, on the compiler's generic
// vector types: SSE2 pairs, AVX registers or NEON pairs, whichever the
// translation unit is compiled for. Everything here is internal to the
// including file, so copies built for different instruction sets never meet
// at link time.
#ifndef PLOVRIN_LANES_H
#define PLOVRIN_LANES_H

#include <cstdint>

#if defined(__SSE2__)
#include <immintrin.h>
#elif defined(__aarch64__)
#include <arm_neon.h>
#endif

namespace plovrin {
namespace {

using f64x4 = double __attribute__((vector_size(32)));
using i64x4 = std::int64_t __attribute__((vector_size(32)));
using i32x4 = std::int32_t __attribute__((vector_size(16)));
inline constexpr int lanes = 4;

#define PLOVRIN_INLINE [[gnu::always_inline]] inline
#define PLOVRIN_INLINE_LAMBDA __attribute__((always_inline))

PLOVRIN_INLINE f64x4 load(const double* p) {
    f64x4 v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

PLOVRIN_INLINE void store(double* p, f64x4 v) { __builtin_memcpy(p, &v, sizeof v); }

PLOVRIN_INLINE f64x4 broadcast(double x) { return f64x4{x, x, x, x}; }

PLOVRIN_INLINE f64x4 abs(f64x4 x) {
    return reinterpret_cast<f64x4>(reinterpret_cast<i64x4>(x) & INT64_MAX);
}

PLOVRIN_INLINE double abs(double x) { return __builtin_fabs(x); }

// The lane of when_set where m is all ones, of otherwise where it is zero.
// Masks are all ones or all zeros per lane, so a blend on the sign bit is
// the same selection in one instruction.
PLOVRIN_INLINE f64x4 select(i64x4 m, f64x4 when_set, f64x4 otherwise) {
#if defined(__AVX__)
    return reinterpret_cast<f64x4>(_mm256_blendv_pd(reinterpret_cast<__m256d>(otherwise),
                                                    reinterpret_cast<__m256d>(when_set),
                                                    reinterpret_cast<__m256d>(m)));
#else
    const i64x4 chosen = (reinterpret_cast<i64x4>(when_set) & m) |
                         (reinterpret_cast<i64x4>(otherwise) & ~m);
    return reinterpret_cast<f64x4>(chosen);
#endif
}

// An addition that happens only in the lanes of m: the other lanes keep the
// sum untouched, so they stay exact in every rounding and denormal mode.
PLOVRIN_INLINE f64x4 add_where(i64x4 m, f64x4 sum, f64x4 term) {
    return select(m, sum + term, sum);
}

PLOVRIN_INLINE f64x4 sqrt(f64x4 x) {
#if defined(__AVX__)
    return reinterpret_cast<f64x4>(_mm256_sqrt_pd(reinterpret_cast<__m256d>(x)));
#elif defined(__SSE2__)
    const __m128d lo = _mm_sqrt_pd(__m128d{x[0], x[1]});
    const __m128d hi = _mm_sqrt_pd(__m128d{x[2], x[3]});
    return f64x4{lo[0], lo[1], hi[0], hi[1]};
#elif defined(__aarch64__)
    const float64x2_t lo = vsqrtq_f64(float64x2_t{x[0], x[1]});
    const float64x2_t hi = vsqrtq_f64(float64x2_t{x[2], x[3]});
    return f64x4{lo[0], lo[1], hi[0], hi[1]};
#else
    return f64x4{__builtin_sqrt(x[0]), __builtin_sqrt(x[1]), __builtin_sqrt(x[2]),
                 __builtin_sqrt(x[3])};
#endif
}

}  // namespace
}  // namespace plovrin

#endif  // PLOVRIN_LANES_H
