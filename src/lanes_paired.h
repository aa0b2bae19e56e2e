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

struct mask4 {
    i64x2 lo, hi;  // all ones or all zeros per lane
};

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

PLOVRIN_INLINE mask4 broadcast_mask(std::int64_t m) { return {i64x2{m, m}, i64x2{m, m}}; }

PLOVRIN_INLINE mask4 load_mask(const std::int64_t* p) {
    mask4 m;
    __builtin_memcpy(&m.lo, p, sizeof m.lo);
    __builtin_memcpy(&m.hi, p + 2, sizeof m.hi);
    return m;
}

PLOVRIN_INLINE void store_mask(std::int64_t* p, mask4 m) {
    __builtin_memcpy(p, &m.lo, sizeof m.lo);
    __builtin_memcpy(p + 2, &m.hi, sizeof m.hi);
}

PLOVRIN_INLINE i64x2 bits_of(f64x2 x) { return reinterpret_cast<i64x2>(x); }
PLOVRIN_INLINE f64x2 doubles_of(i64x2 x) { return reinterpret_cast<f64x2>(x); }

PLOVRIN_INLINE mask4 operator&(mask4 a, mask4 b) { return {a.lo & b.lo, a.hi & b.hi}; }
PLOVRIN_INLINE mask4 operator|(mask4 a, mask4 b) { return {a.lo | b.lo, a.hi | b.hi}; }
PLOVRIN_INLINE mask4 operator^(mask4 a, mask4 b) { return {a.lo ^ b.lo, a.hi ^ b.hi}; }
PLOVRIN_INLINE mask4 operator~(mask4 a) { return {~a.lo, ~a.hi}; }

// Comparisons raise no flag that the library reports, and give the same
// answer in either operand order, so plain generic comparisons serve.
PLOVRIN_INLINE mask4 operator==(f64x4 a, f64x4 b) { return {a.lo == b.lo, a.hi == b.hi}; }
PLOVRIN_INLINE mask4 operator!=(f64x4 a, f64x4 b) { return {a.lo != b.lo, a.hi != b.hi}; }
PLOVRIN_INLINE mask4 operator<=(f64x4 a, f64x4 b) { return {a.lo <= b.lo, a.hi <= b.hi}; }
PLOVRIN_INLINE mask4 operator>(f64x4 a, f64x4 b) { return {a.lo > b.lo, a.hi > b.hi}; }

PLOVRIN_INLINE f64x4 keep(mask4 m, f64x4 x) {
    return {doubles_of(bits_of(x.lo) & m.lo), doubles_of(bits_of(x.hi) & m.hi)};
}

PLOVRIN_INLINE f64x4 abs(f64x4 x) {
    return {doubles_of(bits_of(x.lo) & INT64_MAX), doubles_of(bits_of(x.hi) & INT64_MAX)};
}

PLOVRIN_INLINE f64x4 mask_as_lanes(mask4 m) { return {doubles_of(m.lo), doubles_of(m.hi)}; }

PLOVRIN_INLINE f64x2 select(i64x2 m, f64x2 when_set, f64x2 otherwise) {
    return doubles_of((bits_of(when_set) & m) | (bits_of(otherwise) & ~m));
}

PLOVRIN_INLINE f64x4 select(mask4 m, f64x4 when_set, f64x4 otherwise) {
    return {select(m.lo, when_set.lo, otherwise.lo), select(m.hi, when_set.hi, otherwise.hi)};
}

PLOVRIN_INLINE f64x4 load_codes(const std::int32_t* p) {
    using i32x2 = std::int32_t __attribute__((vector_size(8)));
    i32x2 lo, hi;
    __builtin_memcpy(&lo, p, sizeof lo);
    __builtin_memcpy(&hi, p + 2, sizeof hi);
    return {__builtin_convertvector(lo, f64x2), __builtin_convertvector(hi, f64x2)};
}

PLOVRIN_INLINE f64x4 swap_middle(f64x4 v) { return {low_pair(v.lo, v.hi), high_pair(v.lo, v.hi)}; }

struct pair_lanes {
    f64x4 a;  // observation 1, variables in pair_order
    f64x4 x;  // observation 2, likewise
};

// With halves the pair split is a pair of unpacks per observation, and the
// variables land in the same lanes as with one register.
PLOVRIN_INLINE pair_lanes load_pairs(const double* pair) {
    const f64x4 low = load(pair);
    const f64x4 high = load(pair + 4);
    return {{low_pair(low.lo, high.lo), low_pair(low.hi, high.hi)},
            {high_pair(low.lo, high.lo), high_pair(low.hi, high.hi)}};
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
