// IEEE 754 binary64 helpers of the exact path: the kernels, the square root
// and the hand-off.
//
// Which NaN an operation yields is not something the language fixes: the
// compiler may swap the operands of + and *, and processors differ (x86-64
// keeps the left operand's NaN and makes invalid operations negative, aarch64
// prefers a signalling operand and makes them positive). The library promises
// one rule everywhere, so the exact operations below spell it out:
//   - one NaN operand: that NaN, made quiet, sign and payload kept;
//   - two NaN operands: the left-hand one, made quiet;
//   - an invalid operation on non-NaN operands: 0xFFF8000000000000.
// Non-NaN results are the hardware's, in the caller's rounding mode.
#ifndef PLOVRIN_EXACT_IEEE_H
#define PLOVRIN_EXACT_IEEE_H

#include <bit>
#include <cstdint>

namespace plovrin::ieee {

inline constexpr std::uint64_t sign_bit = 0x8000000000000000u;
inline constexpr std::uint64_t quiet_bit = 0x0008000000000000u;
inline constexpr std::uint64_t exponent_bits = 0x7FF0000000000000u;
inline constexpr std::uint64_t invalid_nan_bits = 0xFFF8000000000000u;
inline constexpr std::uint64_t positive_quiet_nan_bits = 0x7FF8000000000000u;

inline std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }
inline double from_bits(std::uint64_t u) { return std::bit_cast<double>(u); }

// An integer test: it raises no flag, even for a signalling NaN.
inline bool is_nan(double x) { return (bits(x) & ~sign_bit) > exponent_bits; }

inline double quieted(double nan) { return from_bits(bits(nan) | quiet_bit); }

inline double abs(double x) { return from_bits(bits(x) & ~sign_bit); }

// The NaN rule for a binary operation whose hardware result r is known.
inline double pick_nan(double left, double right, double r) {
    if (is_nan(left)) return quieted(left);
    if (is_nan(right)) return quieted(right);
    if (is_nan(r)) return from_bits(invalid_nan_bits);
    return r;
}

inline double add(double left, double right) { return pick_nan(left, right, left + right); }
inline double sub(double left, double right) { return pick_nan(left, right, left - right); }
inline double mul(double left, double right) { return pick_nan(left, right, left * right); }
inline double div(double left, double right) { return pick_nan(left, right, left / right); }

}  // namespace plovrin::ieee

#endif  // PLOVRIN_EXACT_IEEE_H
