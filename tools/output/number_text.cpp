// The shortest digits of a double by the "Schubfach" method (R. Giulietti,
// "The Schubfach way to render doubles", 2020): v = c 2^q reads back from
// every decimal in its rounding interval R, and 10^k is chosen at most the
// width of R and more than a tenth of it. Then R holds at most one multiple
// of 10^(k+1) and at least one of the two multiples of 10^k around v: the
// shortest decimal is that multiple of 10^(k+1) if R holds it, else the
// one or the nearer of the two (the even one on a tie). Deciding which
// needs v and R's ends scaled by 10^-k only to their whole part and
// whether they are whole: a 64 x 128-bit product each, exact by the proof
// in number_text_powers.py, which writes the powers of ten.
//
// Then the digits are written as std::to_chars writes them, eight at a time
// in a 64-bit word. Normal numbers that are not powers of two take the
// straight path; the rest share its steps. Runs of numbers on processors
// with AVX-512 (IFMA) find the digits of eight such numbers at once
// (number_text_avx512.cpp, the same integers) and lay them out here.
#include "output/number_text.h"

#include <bit>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "output/number_text_core.h"

namespace plovrin::tool {

namespace {

using namespace number_text;

// GCC's and Clang's 128-bit integers, on every target the tool is built for.
__extension__ typedef unsigned __int128 u128;

// floor(y g / 2^128), with its lowest bit set when y times the exact power
// is not a whole number. y g exceeds the exact product by less than
// 2^(128 - closeness) (y < 2^(128 - closeness)), and no product that is not
// whole lies that close to a whole number, so comparisons of the result
// with even numbers are exact.
inline std::uint64_t round_to_odd(const Power& g, std::uint64_t y) {
    const u128 low = static_cast<u128>(y) * g.low, high = static_cast<u128>(y) * g.high;
    const auto carried = static_cast<std::uint64_t>(low >> 64);
    const std::uint64_t middle = static_cast<std::uint64_t>(high) + carried;
    const std::uint64_t whole = static_cast<std::uint64_t>(high >> 64) + (middle < carried);
    return whole | ((middle | static_cast<std::uint64_t>(low) >> (128 - closeness)) != 0);
}

// The shortest decimal that reads back to c 2^q (c > 0), the nearest of
// them, the even one of two as near. `irregular`: c is the smallest of its
// binade, so the double below is nearer than the double above.
inline __attribute__((always_inline)) Decimal shortest(std::uint64_t c, int q, bool irregular) {
    const int k =
        static_cast<int>((q * log10_2 + (irregular ? log10_three_quarters : 0)) >> log_shift);
    const int h = q + static_cast<int>((-k * log2_10) >> log_shift) + 1;
    const Power& g = powers[k - k_min];
    // v, R's left end and R's right end in units of 2^(q-2), times 2^q
    // over 10^k, that is times 2^h g / 2^128.
    const std::uint64_t cb = c << 2, cbl = irregular ? cb - 1 : cb - 2, cbr = cb + 2;
    const std::uint64_t vb = round_to_odd(g, cb << h);
    // R is closed when c is even, as a tie reads back to the even neighbour.
    const std::uint64_t open = c & 1;
    const std::uint64_t vbl = round_to_odd(g, cbl << h) + open;
    const std::uint64_t vbr = round_to_odd(g, cbr << h) - open;

    // The candidate is chosen by arithmetic, not branches: which one wins
    // follows the digits, which no predictor knows. t = s + 1 and
    // t10 = s10 + 10 are the multiples above v; R never holds both s10 and
    // t10, and holds s or t. Where it holds both, v against their midpoint
    // 4s + 2 is vb & 3 against 2, and a tie goes to the even one.
    const std::uint64_t s = vb >> 2, s10 = s / 10 * 10;
    const bool s10_in = vbl <= s10 << 2, t10_in = (s10 + 10) << 2 <= vbr;
    const bool s_in = vbl <= s << 2, t_in = (s + 1) << 2 <= vbr;
    const bool above_midpoint = (vb & 3) + (s & 1) > 2;
    const std::uint64_t fine = s + ((!s_in) | (t_in & above_midpoint));
    const std::uint64_t coarse = s10 + 10 * t10_in;
    const std::uint64_t use_coarse = -static_cast<std::uint64_t>(s10_in | t10_in);
    return {(coarse & use_coarse) | (fine & ~use_coarse), k};
}

constexpr std::uint64_t zeros = 0x3030303030303030;  // '0' in every byte

// The sixteen decimal digits of x < 10^16 as characters, the first in the
// lowest byte, and how many of them at the end are zeros: groups of 8, 4, 2
// and 1 digits split at once, in the lanes of a vector or of a word.
struct Digits {
    u128 characters;
    int trailing_zeros;
};

#if defined(__SSE2__)
inline Digits sixteen_digits(std::uint64_t x) {
    constexpr std::uint64_t e8 = 100000000;
    const std::uint64_t high = x / e8;
    const __m128i v =
        _mm_set_epi64x(static_cast<long long>(x - high * e8), static_cast<long long>(high));
    // 32-bit lanes of four digits: / 10^4 below 10^8.
    const __m128i q4 = _mm_srli_epi64(_mm_mul_epu32(v, _mm_set1_epi64x(109951163)), 40);
    const __m128i r4 = _mm_sub_epi64(v, _mm_mul_epu32(q4, _mm_set1_epi64x(10000)));
    const __m128i x4 = _mm_or_si128(q4, _mm_slli_epi64(r4, 32));
    // 16-bit lanes of two: / 100 below 10^4 as (x 5243) >> 19.
    const __m128i q2 = _mm_srli_epi16(_mm_mulhi_epu16(x4, _mm_set1_epi32(5243)), 3);
    const __m128i r2 = _mm_sub_epi16(x4, _mm_mullo_epi16(q2, _mm_set1_epi32(100)));
    const __m128i x2 = _mm_or_si128(q2, _mm_slli_epi32(r2, 16));
    // Bytes of one: / 10 below 100 as (x 6554) >> 16.
    const __m128i q1 = _mm_mulhi_epu16(x2, _mm_set1_epi16(6554));
    const __m128i r1 = _mm_sub_epi16(x2, _mm_mullo_epi16(q1, _mm_set1_epi16(10)));
    const __m128i digits = _mm_or_si128(q1, _mm_slli_epi16(r1, 8));
    const auto zero_digits =
        static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(digits, _mm_setzero_si128())));
    const __m128i characters = _mm_or_si128(digits, _mm_set1_epi8('0'));
    const auto low = static_cast<std::uint64_t>(_mm_cvtsi128_si64(characters));
    const auto high_half =
        static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(characters, characters)));
    return {static_cast<u128>(high_half) << 64 | low, std::countl_one(zero_digits)};
}
#else
// The eight digits of x < 10^8, one in each byte, the first in the lowest.
inline std::uint64_t eight_digits(std::uint64_t x) {
    const std::uint64_t x4 = x * 109951163 >> 40;  // / 10^4 below 10^8
    std::uint64_t w = x4 | (x - 10000 * x4) << 32;
    std::uint64_t high = (w * 10486 >> 20) & 0x0000007F0000007F;  // / 100 below 10^4
    w = high | (w - 100 * high) << 16;
    high = (w * 103 >> 10) & 0x000F000F000F000F;  // / 10 below 100
    return high | (w - 10 * high) << 8;
}

inline Digits sixteen_digits(std::uint64_t x) {
    constexpr std::uint64_t e8 = 100000000;
    const std::uint64_t high = eight_digits(x / e8), low = eight_digits(x % e8);
    const int trailing =
        low ? std::countl_zero(low) / 8 : 8 + (high ? std::countl_zero(high) / 8 : 8);
    return {static_cast<u128>(low | zeros) << 64 | (high | zeros), trailing};
}
#endif

// A word of characters, the first at `at`.
inline void store(char* at, std::uint64_t word) {
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    std::memcpy(at, &word, sizeof word);
}

// Sixteen characters, the first in the lowest byte.
inline void store16(char* at, u128 characters) {
    store(at, static_cast<std::uint64_t>(characters));
    store(at + 8, static_cast<std::uint64_t>(characters >> 64));
}

constexpr char two_digits[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// A whole number of up to 39 digits.
char* write_whole(char* out, u128 value) {
    char text[40];
    char* at = text + sizeof text;
    do {
        *--at = static_cast<char>('0' + static_cast<int>(value % 10));
        value /= 10;
    } while (value != 0);
    const auto length = static_cast<std::size_t>(text + sizeof text - at);
    std::memcpy(out, at, length);
    return out + length;
}

// The digits of d, the shortest decimal of a number, as characters; 16 or
// 17 digits when `normal`.
inline __attribute__((always_inline)) DigitText digit_text(Decimal d, bool normal) {
    constexpr std::uint64_t e16 = 10000000000000000;
    if (normal) {  // as often 16 as 17
        const std::uint64_t sixteen = d.digits < e16;
        d.digits *= 1 + 9 * sixteen;
        d.exponent -= static_cast<int>(sixteen);
    } else {
        while (d.digits < e16) {
            d.digits *= 10;
            --d.exponent;
        }
    }
    const std::uint64_t d0 = d.digits / e16;
    const Digits rest = sixteen_digits(d.digits - d0 * e16);
    return {static_cast<std::uint64_t>(rest.characters),
            static_cast<std::uint64_t>(rest.characters >> 64), static_cast<int>('0' + d0),
            17 - rest.trailing_zeros, d.exponent + 16};
}

// The text of c 2^q from its digits.
inline __attribute__((always_inline)) char* lay_out(char* out, const DigitText& t, std::uint64_t c,
                                                    int q) {
    const u128 sixteen = static_cast<u128>(t.back) << 64 | t.front;
    const char first = static_cast<char>(t.first);
    const int n = t.n, e = t.e;
    // Fixed notation where it is no longer than exponent notation: always
    // with the point among the digits (0 <= e < n - 1), the usual case.
    if (static_cast<unsigned>(e) < static_cast<unsigned>(n - 1)) {  // ddd.ddd
        out[0] = first;
        store16(out + 1, sixteen);
        out[e + 1] = '.';
        store16(out + e + 2, sixteen >> 8 * e);
        return out + n + 1;
    }
    const int exponent_digits = e >= 100 || e <= -100 ? 3 : 2;
    const int exponent_length = n + (n > 1) + 2 + exponent_digits;
    const int fixed_length = e < 0 ? n + 1 - e : e + 1;
    if (fixed_length <= exponent_length) {
        if (e < 0) {                         // 0.000ddd, e >= -4
            store(out, 0x3030303030302E30);  // "0.000000"
            out[1 - e] = first;
            store16(out + 2 - e, sixteen);
        } else if (q > 0) {  // a whole number beyond 2^53: all its own digits
            return write_whole(out, static_cast<u128>(c) << q);
        } else {  // ddd000, below 2^53: the digits are the number's own
            out[0] = first;
            store16(out + 1, sixteen);
        }
        return out + fixed_length;
    }
    out[0] = first;
    char* at = out + 1;
    if (n > 1) {
        out[1] = '.';
        store16(out + 2, sixteen);
        at = out + n + 1;
    }
    at[0] = 'e';
    at[1] = e < 0 ? '-' : '+';
    int magnitude = e < 0 ? -e : e;
    at += 2;
    if (magnitude >= 100) {
        *at++ = static_cast<char>('0' + magnitude / 100);
        magnitude %= 100;
    }
    std::memcpy(at, two_digits + 2 * magnitude, 2);
    return at + 2;
}

// Zero, infinities, NaNs, subnormals and powers of two.
__attribute__((noinline)) char* write_rare(char* out, int field, std::uint64_t fraction) {
    if (field == 0x7FF) {
        std::memcpy(out, fraction ? "nan" : "inf", 3);
        return out + 3;
    }
    if (field == 0 && fraction == 0) {
        *out = '0';
        return out + 1;
    }
    const std::uint64_t c = field ? fraction | hidden_bit : fraction;
    const int q = (field ? field : 1) - 1075;
    return lay_out(out, digit_text(shortest(c, q, fraction == 0 && field > 1), field != 0), c, q);
}

inline __attribute__((always_inline)) char* number(char* out, double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    *out = '-';
    out += bits >> 63;
    const auto field = static_cast<int>(bits >> 52 & 0x7FF);
    const std::uint64_t fraction = bits & (hidden_bit - 1);
    if (static_cast<unsigned>(field - 1) >= 0x7FE || fraction == 0) {
        return write_rare(out, field, fraction);
    }
    const std::uint64_t c = fraction | hidden_bit;
    const int q = field - 1075;
    return lay_out(out, digit_text(shortest(c, q, false), true), c, q);
}

inline __attribute__((always_inline)) char* pattern(char* out, double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    // The eight hexadecimal digits of x, one in each byte, the first in
    // the lowest: the nibbles spread out by halves.
    const auto hex = [](std::uint64_t x) {
        std::uint64_t w = x >> 16 | (x & 0xFFFF) << 32;
        w = (w & 0x0000FF000000FF00) >> 8 | (w & 0x000000FF000000FF) << 16;
        w = (w & 0x00F000F000F000F0) >> 4 | (w & 0x000F000F000F000F) << 8;
        const std::uint64_t letters = (w + 0x0606060606060606) >> 4 & 0x0101010101010101;
        return w + zeros + letters * ('A' - '9' - 1);
    };
    out[0] = '0';
    out[1] = 'x';
    store(out + 2, hex(bits >> 32));
    store(out + 10, hex(bits & 0xFFFFFFFF));
    return out + bits_length;
}

#if defined(PLOVRIN_NUMBER_TEXT_AVX512)
// Asked once: the vector copy where the processor and the system have it.
const bool vectors = avx512_usable();

// A normal number, not a power of two, whose digits the vector copy formed.
inline __attribute__((always_inline)) char* number_of(char* out, double value, const DigitText& t) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    *out = '-';
    out += bits >> 63;
    const int q = static_cast<int>(bits >> 52 & 0x7FF) - 1075;
    return lay_out(out, t, (bits & (hidden_bit - 1)) | hidden_bit, q);
}
#endif

template <bool bits, bool with_ends>
char* write_run(char* out, const double* values, std::size_t count, char separator,
                std::uint32_t* ends) {
    char* const start = out;
    const auto one_by_one = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            *out++ = separator;
            out = bits ? pattern(out, values[i]) : number(out, values[i]);
            if (with_ends) ends[i] = static_cast<std::uint32_t>(out - start);
        }
    };
    std::size_t i = 0;
#if defined(PLOVRIN_NUMBER_TEXT_AVX512)
    if (!bits && vectors) {
        // Eight at a time where all eight take the straight path.
        alignas(64) DigitTexts8 texts;
        for (; i + 8 <= count; i += 8) {
            if (!digit_text8_avx512(values + i, texts)) {
                one_by_one(i, i + 8);
                continue;
            }
            for (std::size_t j = 0; j < 8; ++j) {
                *out++ = separator;
                const DigitText t = {texts.front[j], texts.back[j],
                                     static_cast<int>(texts.first[j]), static_cast<int>(texts.n[j]),
                                     static_cast<int>(texts.e[j])};
                out = number_of(out, values[i + j], t);
                if (with_ends) ends[i + j] = static_cast<std::uint32_t>(out - start);
            }
        }
    }
#endif
    one_by_one(i, count);
    return out;
}

}  // namespace

#if defined(PLOVRIN_NUMBER_TEXT_AVX512)
namespace number_text {

bool avx512_usable() {
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
           __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512cd") &&
           __builtin_cpu_supports("avx512ifma");
}

}  // namespace number_text
#endif

char* write_number(char* out, double value) { return number(out, value); }

char* write_bits(char* out, double value) { return pattern(out, value); }

char* write_numbers(char* out, const double* values, std::size_t count, char separator, bool bits,
                    std::uint32_t* ends) {
    if (ends) {
        return bits ? write_run<true, true>(out, values, count, separator, ends)
                    : write_run<false, true>(out, values, count, separator, ends);
    }
    return bits ? write_run<true, false>(out, values, count, separator, ends)
                : write_run<false, false>(out, values, count, separator, ends);
}

}  // namespace plovrin::tool
