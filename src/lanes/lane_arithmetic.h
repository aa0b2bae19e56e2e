// The arithmetic of the fast walks, with the library's NaN rule (exact/ieee.h)
// where the processor allows it for free; why that makes the walks' results
// exact is argued in docs/design.md, "Why the fast walks are exact".
//
// What the compiler does not keep is the operand order of + and *, which it
// may swap as they commute, and which decides the NaN a result carries; so
// those two are spelled out here in inline assembly with the left operand as
// the first source. Subtraction, division and the square root keep their
// order anyway. On x86-64 that makes the processor's rule the library's in
// every MXCSR setting. On aarch64 a signalling second operand would still
// win over a quiet first one: weights are made quiet before they are used
// (quiet_weights) and a NaN reference value is selected outright
// (sub_from_reference); every other operand is already the quiet result of
// an operation. Elsewhere the walks use plain arithmetic, and the hand-off
// recomputes their NaN results.
#ifndef PLOVRIN_LANES_LANE_ARITHMETIC_H
#define PLOVRIN_LANES_LANE_ARITHMETIC_H

#include "lanes/lanes.h"

namespace plovrin {
namespace {

// ---- left + right and left * right, the left operand's NaN first ---------

#if defined(__x86_64__) && defined(__AVX__)

// VEX forms take the first source apart from the destination, and any
// second source from memory, aligned or not. The result is asked for in the
// left operand's register, which the walks' sums leave free, so that no copy
// follows the addition.
#define PLOVRIN_ORDERED(name, op, type, suffix)                          \
    PLOVRIN_INLINE type name(type left, type right) {                    \
        __asm__("v" op suffix " %1, %0, %0" : "+x"(left) : "xm"(right)); \
        return left;                                                     \
    }
PLOVRIN_ORDERED(add, "add", double, "sd")
PLOVRIN_ORDERED(mul, "mul", double, "sd")
PLOVRIN_ORDERED(add, "add", f64x2, "pd")
PLOVRIN_ORDERED(mul, "mul", f64x2, "pd")
PLOVRIN_ORDERED(add, "add", f64x4, "pd")
PLOVRIN_ORDERED(mul, "mul", f64x4, "pd")
#undef PLOVRIN_ORDERED

#elif defined(__x86_64__)

// Legacy SSE forms: the destination is the first source. A packed memory
// operand would have to be aligned, so the second source is a register.
#define PLOVRIN_ORDERED(name, op, type, suffix, where)            \
    PLOVRIN_INLINE type name(type left, type right) {             \
        __asm__(op suffix " %1, %0" : "+x"(left) : where(right)); \
        return left;                                              \
    }
PLOVRIN_ORDERED(add, "add", double, "sd", "xm")
PLOVRIN_ORDERED(mul, "mul", double, "sd", "xm")
PLOVRIN_ORDERED(add, "add", f64x2, "pd", "x")
PLOVRIN_ORDERED(mul, "mul", f64x2, "pd", "x")
#undef PLOVRIN_ORDERED

#elif defined(__aarch64__)

#define PLOVRIN_ORDERED(name, op, type, form)                                                \
    PLOVRIN_INLINE type name(type left, type right) {                                        \
        type r;                                                                              \
        __asm__(op " %" form "0, %" form "1, %" form "2" : "=w"(r) : "w"(left), "w"(right)); \
        return r;                                                                            \
    }
PLOVRIN_ORDERED(add, "fadd", double, "d")
PLOVRIN_ORDERED(mul, "fmul", double, "d")
#undef PLOVRIN_ORDERED
#define PLOVRIN_ORDERED(name, op, type)                                       \
    PLOVRIN_INLINE type name(type left, type right) {                         \
        type r;                                                               \
        __asm__(op " %0.2d, %1.2d, %2.2d" : "=w"(r) : "w"(left), "w"(right)); \
        return r;                                                             \
    }
PLOVRIN_ORDERED(add, "fadd", f64x2)
PLOVRIN_ORDERED(mul, "fmul", f64x2)
#undef PLOVRIN_ORDERED

#else

PLOVRIN_INLINE double add(double left, double right) { return left + right; }
PLOVRIN_INLINE double mul(double left, double right) { return left * right; }
PLOVRIN_INLINE f64x2 add(f64x2 left, f64x2 right) { return left + right; }
PLOVRIN_INLINE f64x2 mul(f64x2 left, f64x2 right) { return left * right; }

#endif

// ---- four lanes ---------------------------------------------------------

#if defined(__AVX__)

PLOVRIN_INLINE f64x4 sub(f64x4 left, f64x4 right) { return left - right; }
PLOVRIN_INLINE f64x4 div(f64x4 left, f64x4 right) { return left / right; }

#else

PLOVRIN_INLINE f64x4 add(f64x4 left, f64x4 right) {
    return {add(left.lo, right.lo), add(left.hi, right.hi)};
}
PLOVRIN_INLINE f64x4 mul(f64x4 left, f64x4 right) {
    return {mul(left.lo, right.lo), mul(left.hi, right.hi)};
}
PLOVRIN_INLINE f64x4 sub(f64x4 left, f64x4 right) {
    return {left.lo - right.lo, left.hi - right.hi};
}
PLOVRIN_INLINE f64x4 div(f64x4 left, f64x4 right) {
    return {left.lo / right.lo, left.hi / right.hi};
}

#endif

// The reference value minus the other observation's. Where a signalling
// second operand could win (aarch64), a NaN reference value is chosen
// outright, made quiet, as the library's rule has it.
PLOVRIN_INLINE f64x4 sub_from_reference(f64x4 a, f64x4 x) {
#if defined(__aarch64__)
    const mask4 nan = a != a;
    return select(nan, quieted(a), sub(a, x));
#else
    return sub(a, x);
#endif
}

// A weight as it enters the sums: made quiet where a signalling operand
// would otherwise win over the sum's own NaN (aarch64); elsewhere the
// additions quiet it themselves.
PLOVRIN_INLINE f64x4 quiet_weights(f64x4 w) {
#if defined(__aarch64__)
    return select(w != w, quieted(w), w);
#else
    return w;
#endif
}

// An addition that happens only in the lanes of m: the other lanes keep the
// sum untouched, so they stay exact in every rounding and denormal mode.
PLOVRIN_INLINE f64x4 add_where(mask4 m, f64x4 sum, f64x4 term) {
    return select(m, add(sum, term), sum);
}

// The same on two lanes, whose mask is a generic integer vector.
PLOVRIN_INLINE f64x2 add_where(i64x2 m, f64x2 sum, f64x2 term) {
    const f64x2 added = add(sum, term);
#if defined(__SSE4_1__)
    return _mm_blendv_pd(sum, added, reinterpret_cast<__m128d>(m));
#else
    return reinterpret_cast<f64x2>((reinterpret_cast<i64x2>(added) & m) |
                                   (reinterpret_cast<i64x2>(sum) & ~m));
#endif
}

}  // namespace
}  // namespace plovrin

#endif  // PLOVRIN_LANES_LANE_ARITHMETIC_H
