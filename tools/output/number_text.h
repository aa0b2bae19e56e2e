// Numbers as the tool prints them: the fewest significant digits that read
// back to the same double, in the form the C++ library's std::to_chars
// gives them (fixed or exponent notation, whichever is shorter, fixed on a
// tie; a whole number in fixed notation with all its digits; "-0", "inf",
// "-inf", "nan", "-nan"), byte for byte; and 64-bit patterns.
//
// The conversion is the tool's own, about twice as fast as the standard
// one (and runs of numbers a quarter faster again on processors with
// AVX-512 IFMA): every result of --all-pairs is formed as text.
#ifndef PLOVRIN_TOOLS_OUTPUT_NUMBER_TEXT_H
#define PLOVRIN_TOOLS_OUTPUT_NUMBER_TEXT_H

#include <cstddef>
#include <cstdint>

namespace plovrin::tool {

// The longest text of a number, "-1.2345678901234567e-308"; a pattern is
// shorter.
inline constexpr std::size_t max_number_length = 24;
// The conversion stores whole words past the end of the text: the caller
// leaves this much room at `out` for one number.
inline constexpr std::size_t number_room = 40;
// The room for a run of `count` numbers, each after a separator.
constexpr std::size_t numbers_room(std::size_t count) {
    return count * (1 + max_number_length) + number_room;
}

// Writes the number at `out` and returns the end of its text.
char* write_number(char* out, double value);

// "0x" and the 16 hexadecimal digits of the value's bits, upper case: 18
// characters, and no more are written.
inline constexpr std::size_t bits_length = 18;
char* write_bits(char* out, double value);

// `count` values, each after `separator`, as numbers or as patterns; where
// `ends` is given, ends[i] is where the text of value i ends, counted from
// `out`.
char* write_numbers(char* out, const double* values, std::size_t count, char separator, bool bits,
                    std::uint32_t* ends = nullptr);

}  // namespace plovrin::tool

#endif
