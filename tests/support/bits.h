// Doubles as the 64-bit patterns the tests compare, and the NaNs they use.
#ifndef PLOVRIN_TESTS_BITS_H
#define PLOVRIN_TESTS_BITS_H

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace plovrin_test {

inline std::uint64_t bits(double x) {
    std::uint64_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}

inline double from_bits(std::uint64_t u) {
    double x;
    std::memcpy(&x, &u, sizeof x);
    return x;
}

inline constexpr std::uint64_t kSignBit = 0x8000000000000000u;
inline constexpr std::uint64_t kQuietBit = 0x0008000000000000u;
inline constexpr std::uint64_t kExponentBits = 0x7FF0000000000000u;

// The payload-free quiet NaNs: the positive one, and the one an invalid
// operation yields.
inline constexpr std::uint64_t kQuietNan = 0x7FF8000000000000u;
inline constexpr std::uint64_t kInvalidNan = 0xFFF8000000000000u;

inline constexpr std::uint64_t kUndefinedMarker = 0xBFF0000000000000u;  // -1.0
inline constexpr std::uint64_t kPlusInfinity = 0x7FF0000000000000u;
inline constexpr std::uint64_t kMinusInfinity = 0xFFF0000000000000u;

// Quiet and signalling NaNs with a payload (low mantissa bits) and a sign.
inline double quiet_nan(std::uint64_t payload, bool negative = false) {
    return from_bits((negative ? kSignBit : 0) | kQuietNan | payload);
}
inline double signalling_nan(std::uint64_t payload, bool negative = false) {
    // A payload of 0 would be an infinity; the caller passes a nonzero one.
    return from_bits((negative ? kSignBit : 0) | kExponentBits | payload);
}

inline bool is_nan_bits(std::uint64_t u) { return (u & ~kSignBit) > kExponentBits; }

inline std::string hex(std::uint64_t u) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s = "0x";
    for (int shift = 60; shift >= 0; shift -= 4) s += digits[(u >> shift) & 0xF];
    return s;
}

inline std::vector<std::string> hex_all(const std::vector<std::uint64_t>& patterns) {
    std::vector<std::string> out;
    for (std::uint64_t u : patterns) out.push_back(hex(u));
    return out;
}

}  // namespace plovrin_test

#endif
