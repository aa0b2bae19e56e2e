// Numbers as the tool prints them are std::to_chars's shortest form, byte
// for byte, and read back to the double they came from: the tool's own
// conversion against the C++ library's on the doubles where a conversion
// goes wrong (specials, the ends of the range and of every binade, powers
// of two and of ten, short decimals and their neighbours, ties, whole
// numbers that fixed notation prints in full, the switch between fixed and
// exponent notation) and on random doubles of every exponent
// (PLOVRIN_RANDOM_PER_EXPONENT of each, about two thousand by default, a
// tenth of that under an emulator). The tool has no rule of its own: where
// std::to_chars prints "-0", "inf", "-inf", "nan" or "-nan", so does it.
#include "output/number_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace {

using plovrin::tool::bits_length;
using plovrin::tool::max_number_length;
using plovrin::tool::number_room;
using plovrin::tool::numbers_room;
using plovrin::tool::write_bits;
using plovrin::tool::write_number;
using plovrin::tool::write_numbers;

double from_bits(std::uint64_t pattern) { return std::bit_cast<double>(pattern); }
std::uint64_t bits_of(double x) { return std::bit_cast<std::uint64_t>(x); }

std::string ours(double x) {
    char text[number_room];
    return std::string(text, write_number(text, x));
}

std::string standard(double x) {
    char text[64];
    return std::string(text, std::to_chars(text, text + sizeof text, x).ptr);
}

// Compares a set of doubles, reporting the first few that differ.
class Comparison {
  public:
    explicit Comparison(const char* what) : what_(what) {}
    ~Comparison() {
        check_runs();
        EXPECT_EQ(wrong_, 0u) << wrong_ << " of " << count_ << " " << what_ << " differ";
    }
    void check(double x) {
        ++count_;
        values_.push_back(x);
        const std::string a = ours(x), b = standard(x);
        if (a != b) {
            report(x, a + ", not " + b);
        } else if (!reads_back(a, x)) {
            report(x, a + ", which does not read back");
        }
    }
    // x and its neighbours, `steps` on each side, and their negatives.
    void around(double x, int steps) {
        double below = x, above = x;
        check(x);
        check(-x);
        for (int i = 0; i < steps; ++i) {
            below = std::nextafter(below, -std::numeric_limits<double>::infinity());
            above = std::nextafter(above, std::numeric_limits<double>::infinity());
            check(below);
            check(above);
            check(-below);
            check(-above);
        }
    }

  private:
    // The same bits, or for a NaN (whose payload the text does not hold) a
    // NaN of the same sign.
    static bool reads_back(const std::string& text, double x) {
        double back = 0;
        const auto read = std::from_chars(text.data(), text.data() + text.size(), back);
        if (read.ec != std::errc() || read.ptr != text.data() + text.size()) return false;
        if (std::isnan(x)) return std::isnan(back) && std::signbit(back) == std::signbit(x);
        return bits_of(back) == bits_of(x);
    }
    // The same values again as runs (each after a separator), which take
    // the vector copy where the processor has it, eight at a time: runs of
    // 1 to 41 values, so that each value meets every place among the eight
    // and the tail, beside values of other classes.
    void check_runs() {
        std::vector<char> text(numbers_room(41));
        std::uint32_t ends[41];
        std::size_t length = 1;
        for (std::size_t at = 0; at < values_.size(); at += length, length = length % 41 + 1) {
            const std::size_t count = std::min(length, values_.size() - at);
            write_numbers(text.data(), values_.data() + at, count, ',', false, ends);
            std::uint32_t start = 0;
            for (std::size_t i = 0; i < count; ++i) {
                const double x = values_[at + i];
                const std::string got(text.data() + start + 1, text.data() + ends[i]);
                if (text[start] != ',' || got != standard(x)) {
                    report(x, "\"" + got + "\" in a run, not " + standard(x));
                }
                start = ends[i];
            }
        }
    }
    void report(double x, const std::string& what) {
        if (wrong_++ >= 10) return;
        char pattern[19];
        std::snprintf(pattern, sizeof pattern, "%016llX",
                      static_cast<unsigned long long>(bits_of(x)));
        ADD_FAILURE() << what_ << ": 0x" << pattern << " is " << what;
    }

    const char* what_;
    std::vector<double> values_;
    std::uint64_t count_ = 0, wrong_ = 0;
};

double parse(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// The forms themselves, as literals: what a reader of the output sees.
TEST(NumberText, FormsOfTheShortestDigits) {
    struct Case {
        double x;
        const char* text;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // clang-format off
    const Case cases[] = {
        {0.0, "0"}, {-0.0, "-0"}, {inf, "inf"}, {-inf, "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
        {-std::numeric_limits<double>::quiet_NaN(), "-nan"},
        {from_bits(0x7FF0000000000001), "nan"},      // a signalling payload
        {from_bits(0xFFFFFFFFFFFFFFFF), "-nan"},
        {1.0, "1"}, {-2.5, "-2.5"}, {0.1, "0.1"}, {1.0 / 3, "0.3333333333333333"},
        {0.1 + 0.2, "0.30000000000000004"},          // seventeen digits
        {from_bits(0x0000000000000001), "5e-324"},   // the smallest subnormal
        {from_bits(0x000FFFFFFFFFFFFF), "2.225073858507201e-308"},  // the largest
        {from_bits(0x0010000000000000), "2.2250738585072014e-308"},  // the smallest normal
        {from_bits(0x7FEFFFFFFFFFFFFF), "1.7976931348623157e+308"},
        // Fixed notation where it is no longer: a tie keeps it.
        {10000, "10000"}, {100000, "1e+05"}, {1200000, "1200000"}, {12000000, "1.2e+07"},
        {0.001, "0.001"}, {0.0001, "1e-04"}, {0.00015, "0.00015"}, {0.000015, "1.5e-05"},
        {0.00012345, "0.00012345"}, {1e-100, "1e-100"}, {1.5e100, "1.5e+100"},
        // A whole number beyond 2^53 in fixed notation has all its digits,
        // not the shortest ones.
        {18014398509481988.0, "18014398509481988"},  // shortest 1.801439850948199e+16
        {std::ldexp(1.0, 70), "1180591620717411303424"},
        {123456789012345680000.0, "123456789012345683968"},
        {1e22, "1e+22"}, {1e23, "1e+23"},  // the nearest double to 1e23 is below it
        // A tie between two shortest candidates goes to the even one.
        {1125899906842624.25, "1125899906842624.2"}, {1125899906842624.75, "1125899906842624.8"},
        // Powers of two: the double below is nearer.
        {std::ldexp(1.0, -1022), "2.2250738585072014e-308"}, {std::ldexp(1.0, 1023), "8.98846567431158e+307"},
        {9007199254740992.0, "9007199254740992"}, {std::ldexp(1.0, 60), "1152921504606846976"},
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(ours(c.x), c.text) << std::hexfloat << c.x;
        EXPECT_EQ(standard(c.x), c.text) << "the standard library's own form changed";
    }
}

TEST(NumberText, EveryBinadeAndItsEnds) {
    Comparison compare("ends of binades");
    std::mt19937_64 random(1);
    for (std::uint64_t field = 0; field < 2047; ++field) {
        std::vector<std::uint64_t> fractions = {0, 1, 2, 3, 4, std::uint64_t{1} << 51};
        for (std::uint64_t i = 1; i <= 4; ++i) fractions.push_back((std::uint64_t{1} << 52) - i);
        for (int i = 0; i < 16; ++i) fractions.push_back(random() >> 12);
        for (const std::uint64_t fraction : fractions) {
            compare.check(from_bits(field << 52 | fraction));
            compare.check(from_bits(std::uint64_t{1} << 63 | field << 52 | fraction));
        }
    }
}

TEST(NumberText, SubnormalsFewDigitsAndAll) {
    Comparison compare("subnormals");
    // Few digits and the ones nearest the normals, where the shortest
    // candidates are few and can be as near as each other.
    for (std::uint64_t c = 1; c < (1u << 20); ++c) {
        compare.check(from_bits(c));
        compare.check(from_bits((std::uint64_t{1} << 52) - c));
    }
}

TEST(NumberText, PowersOfTenAndShortDecimalsWithTheirNeighbours) {
    Comparison powers("powers of ten");
    for (int e = -325; e <= 309; ++e) powers.around(parse("1e" + std::to_string(e)), 3);
    // An end of the rounding interval or v itself can be a decimal of few
    // digits: exact comparisons, open and closed intervals.
    Comparison decimals("short decimals");
    for (int e = -330; e <= 310; e += 1) {
        for (int d = 1; d < 1000; d += (d < 100 ? 1 : 7)) {
            decimals.around(parse(std::to_string(d) + "e" + std::to_string(e)), 1);
        }
    }
}

// The doubles whose v or rounding interval end, scaled by 2^q / 10^k, is
// nearest to a whole number for its exponent (the generator of the powers
// of ten finds them): where an error in the last bits of a product would
// show.
TEST(NumberText, NearestToWholeWhereScaled) {
    // clang-format off
    const std::uint64_t cases[] = {
#include "number_text_hard_cases.inc"
    };
    // clang-format on
    Comparison compare("doubles near whole when scaled");
    for (const std::uint64_t pattern : cases) compare.around(from_bits(pattern), 1);
}

TEST(NumberText, TiesAndWholeNumbers) {
    Comparison ties("binades near 2^52");
    // Below 2^53 with a few bits of fraction: v or a midpoint falls on a
    // decimal, and two shortest candidates can be as near as each other.
    for (int q = -12; q <= 12; ++q) {
        for (std::uint64_t i = 0; i < 4000; ++i) {
            ties.check(std::ldexp(static_cast<double>((std::uint64_t{1} << 52) + i), q));
            ties.check(std::ldexp(static_cast<double>((std::uint64_t{1} << 53) - 1 - i), q));
        }
    }
    Comparison whole("whole numbers");
    for (int i = 0; i <= 1000000; ++i) whole.check(i);
    // Fixed notation prints them in full up to 10^22 and beyond 2^53 their
    // shortest digits are other digits.
    std::mt19937_64 random(2);
    for (int q = 53; q <= 80; ++q) {
        for (int i = 0; i < 20000; ++i) {
            whole.check(std::ldexp(static_cast<double>((random() >> 11) | (std::uint64_t{1} << 52)),
                                   q - 52));
        }
    }
}

TEST(NumberText, FixedAgainstExponentNotation) {
    Comparison compare("the switch of notation");
    std::mt19937_64 random(3);
    for (int e = -8; e <= 24; ++e) {
        for (int d = 1; d < 10000; d += (d < 100 ? 1 : 13)) {
            compare.around(parse(std::to_string(d) + "e" + std::to_string(e)), 1);
        }
    }
    // Random doubles of every length between 1e-7 and 1e24.
    for (int i = 0; i < 2000000; ++i) {
        const std::uint64_t field = 1023 - 24 + random() % 105;
        compare.check(from_bits(field << 52 | random() >> 12));
    }
}

// Random fractions and signs for every exponent field, subnormals and
// specials (NaN payloads) among them: each binade as often as any other,
// where random bit patterns would leave a few hundred to each under an
// emulator.
TEST(NumberText, RandomDoublesOfEveryExponent) {
    std::uint64_t each = 2000;
#ifdef PLOVRIN_TESTS_EMULATED
    each = 200;
#endif
    if (const char* asked = std::getenv("PLOVRIN_RANDOM_PER_EXPONENT")) {
        each = std::strtoull(asked, nullptr, 10);
    }
    Comparison compare("random doubles");
    std::mt19937_64 random(4);
    for (std::uint64_t field = 0; field < 2048; ++field) {
        for (std::uint64_t i = 0; i < each; ++i) {
            const std::uint64_t any = random();
            compare.check(from_bits((any & std::uint64_t{1} << 63) | field << 52 | any >> 12));
        }
    }
}

// The text stays within the room the caller leaves, and is never longer than
// max_number_length.
TEST(NumberText, TheRoomIsEnough) {
    std::mt19937_64 random(5);
    char text[number_room + 16];
    for (int i = 0; i < 200000; ++i) {
        const double x = from_bits(i < 100000 ? random() : random() >> (i % 64));
        std::memset(text, 0x5A, sizeof text);
        const char* end = write_number(text, x);
        ASSERT_LE(static_cast<std::size_t>(end - text), max_number_length);
        for (std::size_t at = number_room; at < sizeof text; ++at) ASSERT_EQ(text[at], 0x5A);
    }
}

TEST(NumberText, PatternsAreTheBitsInUpperCaseHexadecimal) {
    std::mt19937_64 random(6);
    for (int i = 0; i < 10000; ++i) {
        const std::uint64_t pattern = i < 16 ? std::uint64_t{0x1111111111111111} * i : random();
        char text[bits_length + 1] = {}, want[bits_length + 1];
        ASSERT_EQ(write_bits(text, from_bits(pattern)), text + bits_length);
        std::snprintf(want, sizeof want, "0x%016llX", static_cast<unsigned long long>(pattern));
        ASSERT_STREQ(text, want);
    }
}

// A run of numbers or patterns: each after the separator, and where each ends.
TEST(NumberText, RunsOfValues) {
    std::mt19937_64 random(7);
    std::vector<double> values = {0.0, -0.0, 1.0, 5e-324, std::ldexp(1.0, 70), 1e5, 0.001};
    for (int i = 0; i < 1000; ++i) values.push_back(from_bits(random()));
    for (int i = 0; i < 1000; ++i) values.push_back(std::abs(from_bits(random() >> 2)) + 1);
    for (const bool patterns : {false, true}) {
        std::string want;
        std::vector<std::uint32_t> want_ends;
        for (const double x : values) {
            want += ';';
            if (patterns) {
                char text[bits_length];
                want.append(text, write_bits(text, x));
            } else {
                want += standard(x);
            }
            want_ends.push_back(static_cast<std::uint32_t>(want.size()));
        }
        std::vector<char> text(numbers_room(values.size()));
        std::vector<std::uint32_t> ends(values.size());
        char* end =
            write_numbers(text.data(), values.data(), values.size(), ';', patterns, ends.data());
        EXPECT_EQ(std::string(text.data(), end), want);
        EXPECT_EQ(ends, want_ends);
        end = write_numbers(text.data(), values.data(), values.size(), ';', patterns);
        EXPECT_EQ(std::string(text.data(), end), want);
    }
}

}  // namespace
