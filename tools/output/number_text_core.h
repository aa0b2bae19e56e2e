// What the two copies of the shortest-digits conversion share: the powers
// of ten, the decimal they find, and the vector copy's entry.
#ifndef PLOVRIN_TOOLS_OUTPUT_NUMBER_TEXT_CORE_H
#define PLOVRIN_TOOLS_OUTPUT_NUMBER_TEXT_CORE_H

#include <cstdint>

namespace plovrin::tool::number_text {

struct Power {
    std::uint64_t high, low;
};

#include "output/number_text_powers.inc"

inline constexpr std::uint64_t hidden_bit = std::uint64_t{1} << 52;

struct Decimal {
    std::uint64_t digits;  // the value is digits 10^exponent
    int exponent;
};

// The seventeen digits of a normal number's shortest decimal as characters:
// `first`, then eight in `front` and eight in `back`, each word's first in
// its lowest byte; n of them significant, the first standing for 10^e.
struct DigitText {
    std::uint64_t front, back;
    int first, n, e;
};

#if defined(PLOVRIN_NUMBER_TEXT_AVX512)
// Whether the processor and the system run the AVX-512 instructions of the
// vector copy: its 52-bit multiplications (IFMA) among them.
bool avx512_usable();
// DigitText for eight numbers, field by field.
struct DigitTexts8 {
    std::uint64_t front[8], back[8];
    std::int64_t first[8], n[8], e[8];
};
// The digits of eight numbers where all eight are normal and none is a
// power of two (the vector units then take all eight at once); false, and
// nothing written, where one is not.
bool digit_text8_avx512(const double* values, DigitTexts8& texts);
#endif

}  // namespace plovrin::tool::number_text

#endif
