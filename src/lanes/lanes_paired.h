// Four lanes as two 128-bit halves, each half one of the compiler's generic
// vectors, which every 64-bit target holds in a register (SSE2, NEON). A
// four-lane generic vector on such a target would be split by the compiler
// operation by operation and often kept on the stack; with the halves named,
// each operation is two instructions on registers. Part of lanes.h, for
// translation units built without AVX.
#ifndef PLOVRIN_LANES_PAIRED_H
#define PLOVRIN_LANES_PAIRED_H

#include <cstdint>

namespace plovrin {
namespace {

struct f64x4 {
    f64x2 lo, hi;  // lanes 0, 1 and lanes 2, 3
};

// A half mask is all ones or all zeros per lane. On SSE2 masks are kept as
// doubles and combined with the and/or/xor instructions for doubles: as
// generic integer vectors GCC treats them as lane-wise truth values, and
// without SSE4 it turns many combinations and selections of those into
// scalar code through the integer registers.
#if defined(__SSE2__)
using half_mask = __m128d;
PLOVRIN_INLINE half_mask mask_and(half_mask a, half_mask b) { return _mm_and_pd(a, b); }
PLOVRIN_INLINE half_mask mask_or(half_mask a, half_mask b) { return _mm_or_pd(a, b); }
PLOVRIN_INLINE half_mask mask_xor(half_mask a, half_mask b) { return _mm_xor_pd(a, b); }
PLOVRIN_INLINE half_mask mask_not(half_mask a) {
    return _mm_xor_pd(a, reinterpret_cast<__m128d>(_mm_set1_epi64x(-1)));
}
PLOVRIN_INLINE half_mask equal(f64x2 a, f64x2 b) { return _mm_cmpeq_pd(a, b); }
PLOVRIN_INLINE half_mask not_equal(f64x2 a, f64x2 b) { return _mm_cmpneq_pd(a, b); }
PLOVRIN_INLINE half_mask less_equal(f64x2 a, f64x2 b) { return _mm_cmple_pd(a, b); }
PLOVRIN_INLINE half_mask greater(f64x2 a, f64x2 b) { return _mm_cmpgt_pd(a, b); }
PLOVRIN_INLINE f64x2 keep(half_mask m, f64x2 x) { return _mm_and_pd(m, x); }
PLOVRIN_INLINE f64x2 select(half_mask m, f64x2 when_set, f64x2 otherwise) {
    return _mm_or_pd(_mm_and_pd(m, when_set), _mm_andnot_pd(m, otherwise));
}
PLOVRIN_INLINE half_mask half_mask_of(std::int64_t m) {
    return reinterpret_cast<__m128d>(_mm_set1_epi64x(m));
}
#else
using half_mask = i64x2;
PLOVRIN_INLINE half_mask mask_and(half_mask a, half_mask b) { return a & b; }
PLOVRIN_INLINE half_mask mask_or(half_mask a, half_mask b) { return a | b; }
PLOVRIN_INLINE half_mask mask_xor(half_mask a, half_mask b) { return a ^ b; }
PLOVRIN_INLINE half_mask mask_not(half_mask a) { return ~a; }
PLOVRIN_INLINE half_mask equal(f64x2 a, f64x2 b) { return a == b; }
PLOVRIN_INLINE half_mask not_equal(f64x2 a, f64x2 b) { return a != b; }
PLOVRIN_INLINE half_mask less_equal(f64x2 a, f64x2 b) { return a <= b; }
PLOVRIN_INLINE half_mask greater(f64x2 a, f64x2 b) { return a > b; }
PLOVRIN_INLINE f64x2 keep(half_mask m, f64x2 x) {
    return reinterpret_cast<f64x2>(reinterpret_cast<i64x2>(x) & m);
}
PLOVRIN_INLINE f64x2 select(half_mask m, f64x2 when_set, f64x2 otherwise) {
    return reinterpret_cast<f64x2>((reinterpret_cast<i64x2>(when_set) & m) |
                                   (reinterpret_cast<i64x2>(otherwise) & ~m));
}
PLOVRIN_INLINE half_mask half_mask_of(std::int64_t m) { return i64x2{m, m}; }
#endif

struct mask4 {
    half_mask lo, hi;
};

// Four lanes take two of the sixteen (SSE2) or thirty-two (NEON) vector
// registers; shapes that keep many lanes live are sized for the sixteen.
inline constexpr int registers_per_lanes = 2;

PLOVRIN_INLINE f64x4 load(const double* p) {
    f64x4 v;
    __builtin_memcpy(&v.lo, p, sizeof v.lo);
    __builtin_memcpy(&v.hi, p + 2, sizeof v.hi);
    return v;
}

PLOVRIN_INLINE void store(double* p, f64x4 v) {
    __builtin_memcpy(p, &v.lo, sizeof v.lo);
    __builtin_memcpy(p + 2, &v.hi, sizeof v.hi);
}

PLOVRIN_INLINE f64x4 broadcast(double x) { return {f64x2{x, x}, f64x2{x, x}}; }

PLOVRIN_INLINE f64x4 make_lanes(double a, double b, double c, double d) {
    return {f64x2{a, b}, f64x2{c, d}};
}

PLOVRIN_INLINE double lane(f64x4 v, int k) { return k < 2 ? v.lo[k] : v.hi[k - 2]; }

PLOVRIN_INLINE mask4 broadcast_mask(std::int64_t m) { return {half_mask_of(m), half_mask_of(m)}; }

PLOVRIN_INLINE void store_mask(std::int64_t* p, mask4 m) {
    __builtin_memcpy(p, &m.lo, sizeof m.lo);
    __builtin_memcpy(p + 2, &m.hi, sizeof m.hi);
}

PLOVRIN_INLINE mask4 operator&(mask4 a, mask4 b) {
    return {mask_and(a.lo, b.lo), mask_and(a.hi, b.hi)};
}
PLOVRIN_INLINE mask4 operator|(mask4 a, mask4 b) {
    return {mask_or(a.lo, b.lo), mask_or(a.hi, b.hi)};
}
PLOVRIN_INLINE mask4 operator^(mask4 a, mask4 b) {
    return {mask_xor(a.lo, b.lo), mask_xor(a.hi, b.hi)};
}
PLOVRIN_INLINE mask4 operator~(mask4 a) { return {mask_not(a.lo), mask_not(a.hi)}; }

// Comparisons raise no flag that the library reports, and give the same
// answer in either operand order.
PLOVRIN_INLINE mask4 operator==(f64x4 a, f64x4 b) { return {equal(a.lo, b.lo), equal(a.hi, b.hi)}; }
PLOVRIN_INLINE mask4 operator!=(f64x4 a, f64x4 b) {
    return {not_equal(a.lo, b.lo), not_equal(a.hi, b.hi)};
}
PLOVRIN_INLINE mask4 operator<=(f64x4 a, f64x4 b) {
    return {less_equal(a.lo, b.lo), less_equal(a.hi, b.hi)};
}
PLOVRIN_INLINE mask4 operator>(f64x4 a, f64x4 b) {
    return {greater(a.lo, b.lo), greater(a.hi, b.hi)};
}

PLOVRIN_INLINE f64x4 keep(mask4 m, f64x4 x) { return {keep(m.lo, x.lo), keep(m.hi, x.hi)}; }

PLOVRIN_INLINE f64x4 abs(f64x4 x) {
    const mask4 magnitude = broadcast_mask(INT64_MAX);
    return keep(magnitude, x);
}

// x with the quiet bit set: a NaN made quiet, sign and payload kept.
PLOVRIN_INLINE f64x4 quieted(f64x4 x) {
    const mask4 quiet = broadcast_mask(0x0008000000000000);
    return {reinterpret_cast<f64x2>(mask_or(reinterpret_cast<half_mask>(x.lo), quiet.lo)),
            reinterpret_cast<f64x2>(mask_or(reinterpret_cast<half_mask>(x.hi), quiet.hi))};
}

PLOVRIN_INLINE bool any(mask4 m) {
#if defined(__SSE2__)
    return _mm_movemask_pd(mask_or(m.lo, m.hi)) != 0;
#else
    const i64x2 both = mask_or(m.lo, m.hi);
    return (both[0] | both[1]) != 0;
#endif
}

PLOVRIN_INLINE mask4 nan_lanes(f64x4 x) { return {not_equal(x.lo, x.lo), not_equal(x.hi, x.hi)}; }

PLOVRIN_INLINE f64x4 mask_as_lanes(mask4 m) {
    return {reinterpret_cast<f64x2>(m.lo), reinterpret_cast<f64x2>(m.hi)};
}

PLOVRIN_INLINE f64x4 select(mask4 m, f64x4 when_set, f64x4 otherwise) {
    return {select(m.lo, when_set.lo, otherwise.lo), select(m.hi, when_set.hi, otherwise.hi)};
}

PLOVRIN_INLINE f64x4 load_codes(const std::int32_t* p) {
#if defined(__SSE2__)
    i32x4 c;
    __builtin_memcpy(&c, p, sizeof c);
    const __m128i codes = reinterpret_cast<__m128i>(c);
    return {_mm_cvtepi32_pd(codes), _mm_cvtepi32_pd(_mm_unpackhi_epi64(codes, codes))};
#else
    using i32x2 = std::int32_t __attribute__((vector_size(8)));
    i32x2 lo, hi;
    __builtin_memcpy(&lo, p, sizeof lo);
    __builtin_memcpy(&hi, p + 2, sizeof hi);
    return {__builtin_convertvector(lo, f64x2), __builtin_convertvector(hi, f64x2)};
#endif
}

PLOVRIN_INLINE f64x4 swap_middle(f64x4 v) { return {low_pair(v.lo, v.hi), high_pair(v.lo, v.hi)}; }

// With halves, a pair of unpacks each, which leave the values in the same
// lanes as one register's shuffle.
PLOVRIN_INLINE f64x4 even_lanes(f64x4 low, f64x4 high) {
    return {low_pair(low.lo, high.lo), low_pair(low.hi, high.hi)};
}
PLOVRIN_INLINE f64x4 odd_lanes(f64x4 low, f64x4 high) {
    return {high_pair(low.lo, high.lo), high_pair(low.hi, high.hi)};
}

PLOVRIN_INLINE void transpose(f64x4* r) {
    const f64x4 r0 = r[0], r1 = r[1], r2 = r[2], r3 = r[3];
    r[0] = {low_pair(r0.lo, r1.lo), low_pair(r2.lo, r3.lo)};
    r[1] = {high_pair(r0.lo, r1.lo), high_pair(r2.lo, r3.lo)};
    r[2] = {low_pair(r0.hi, r1.hi), low_pair(r2.hi, r3.hi)};
    r[3] = {high_pair(r0.hi, r1.hi), high_pair(r2.hi, r3.hi)};
}

PLOVRIN_INLINE f64x2 pair_of(f64x4 u, f64x4 v, int l) {
    if (l < 2) return l == 0 ? low_pair(u.lo, v.lo) : high_pair(u.lo, v.lo);
    return l == 2 ? low_pair(u.hi, v.hi) : high_pair(u.hi, v.hi);
}

PLOVRIN_INLINE f64x2 sqrt_pair(f64x2 x) {
#if defined(__SSE2__)
    return _mm_sqrt_pd(x);
#else
    return f64x2{__builtin_sqrt(x[0]), __builtin_sqrt(x[1])};
#endif
}

PLOVRIN_INLINE f64x4 sqrt_lanes(f64x4 x) { return {sqrt_pair(x.lo), sqrt_pair(x.hi)}; }

}  // namespace
}  // namespace plovrin

#endif  // PLOVRIN_LANES_PAIRED_H
