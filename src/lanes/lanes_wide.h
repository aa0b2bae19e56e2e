// Four lanes in one 256-bit register, on the compiler's generic vectors.
// Part of lanes.h, for translation units built for AVX.
#ifndef PLOVRIN_LANES_WIDE_H
#define PLOVRIN_LANES_WIDE_H

#include <immintrin.h>

#include <cstdint>

namespace plovrin {
namespace {

using f64x4 = double __attribute__((vector_size(32)));
using mask4 = std::int64_t __attribute__((vector_size(32)));  // all ones or all zeros per lane

// Four lanes take one of the sixteen vector registers.
inline constexpr int registers_per_lanes = 1;

PLOVRIN_INLINE f64x4 load(const double* p) {
    f64x4 v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

PLOVRIN_INLINE void store(double* p, f64x4 v) { __builtin_memcpy(p, &v, sizeof v); }

PLOVRIN_INLINE f64x4 broadcast(double x) { return f64x4{x, x, x, x}; }

PLOVRIN_INLINE f64x4 make_lanes(double a, double b, double c, double d) {
    return f64x4{a, b, c, d};
}

PLOVRIN_INLINE double lane(f64x4 v, int k) { return v[k]; }

PLOVRIN_INLINE mask4 broadcast_mask(std::int64_t m) { return mask4{m, m, m, m}; }

PLOVRIN_INLINE void store_mask(std::int64_t* p, mask4 m) { __builtin_memcpy(p, &m, sizeof m); }

// The lanes of x where m is set, +0.0 elsewhere.
PLOVRIN_INLINE f64x4 keep(mask4 m, f64x4 x) {
    return reinterpret_cast<f64x4>(reinterpret_cast<mask4>(x) & m);
}

PLOVRIN_INLINE f64x4 abs(f64x4 x) {
    return reinterpret_cast<f64x4>(reinterpret_cast<mask4>(x) & INT64_MAX);
}

// x with the quiet bit set: a NaN made quiet, sign and payload kept.
PLOVRIN_INLINE f64x4 quieted(f64x4 x) {
    return reinterpret_cast<f64x4>(reinterpret_cast<mask4>(x) | 0x0008000000000000);
}

// Whether any lane of m is set.
PLOVRIN_INLINE bool any(mask4 m) { return _mm256_movemask_pd(reinterpret_cast<__m256d>(m)) != 0; }

// The lanes that hold a NaN.
PLOVRIN_INLINE mask4 nan_lanes(f64x4 x) { return x != x; }

// A mask as doubles, for lanes moved alongside values; and back.
PLOVRIN_INLINE f64x4 mask_as_lanes(mask4 m) { return reinterpret_cast<f64x4>(m); }

// The lane of when_set where m is set, of otherwise where it is clear. Masks
// are all ones or all zeros per lane, so a blend on the sign bit is the same
// selection in one instruction.
PLOVRIN_INLINE f64x4 select(mask4 m, f64x4 when_set, f64x4 otherwise) {
    return reinterpret_cast<f64x4>(_mm256_blendv_pd(reinterpret_cast<__m256d>(otherwise),
                                                    reinterpret_cast<__m256d>(when_set),
                                                    reinterpret_cast<__m256d>(m)));
}

// Four type codes as doubles (exact), so that they compare like the values.
PLOVRIN_INLINE f64x4 load_codes(const std::int32_t* p) {
    i32x4 c;
    __builtin_memcpy(&c, p, sizeof c);
    return __builtin_convertvector(c, f64x4);
}

// Lanes 0, 2, 1, 3: the order load_pairs leaves its variables in.
PLOVRIN_INLINE f64x4 swap_middle(f64x4 v) { return __builtin_shufflevector(v, v, 0, 2, 1, 3); }

// Lanes 0 and 2 of low and of high, and lanes 1 and 3: one shuffle each.
PLOVRIN_INLINE f64x4 even_lanes(f64x4 low, f64x4 high) {
    return __builtin_shufflevector(low, high, 0, 4, 2, 6);
}
PLOVRIN_INLINE f64x4 odd_lanes(f64x4 low, f64x4 high) {
    return __builtin_shufflevector(low, high, 1, 5, 3, 7);
}

// Four rows of four lanes turned into four columns: afterwards r[k][l] holds
// what r[l][k] held.
PLOVRIN_INLINE void transpose(f64x4* r) {
    const f64x4 t0 = __builtin_shufflevector(r[0], r[1], 0, 4, 2, 6);
    const f64x4 t1 = __builtin_shufflevector(r[0], r[1], 1, 5, 3, 7);
    const f64x4 t2 = __builtin_shufflevector(r[2], r[3], 0, 4, 2, 6);
    const f64x4 t3 = __builtin_shufflevector(r[2], r[3], 1, 5, 3, 7);
    r[0] = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
    r[1] = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
    r[2] = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
    r[3] = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}

// Lane l of u beside lane l of v.
PLOVRIN_INLINE f64x2 pair_of(f64x4 u, f64x4 v, int l) { return f64x2{u[l], v[l]}; }

PLOVRIN_INLINE f64x4 sqrt_lanes(f64x4 x) {
    return reinterpret_cast<f64x4>(_mm256_sqrt_pd(reinterpret_cast<__m256d>(x)));
}

}  // namespace
}  // namespace plovrin

#endif  // PLOVRIN_LANES_WIDE_H
