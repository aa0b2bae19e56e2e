// The number grammar is exactly the documented one: the C++ number
// conversion underneath also takes "nan(chars)", which is text, not a
// number; and numbers are read exactly.
#include "csv/number_grammar.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>

namespace {

using namespace plovrin::csv;

// clang-format off
// Halfway between 0 and the smallest subnormal, 2^-1075, exactly: these
// digits times 10^-324. A tie, which rounds to the even neighbour, 0.
const std::string tie_below_digits =
    "2.4703282292062327208828439643411068618252990130716238221279284125033775363510437593264991"
    "818081799618989828234772285886546332835517796989819938739800539093906315035659515570226392"
    "290858392449105184435931802849936536152500319370457678249219365623669863658480757001585769"
    "269903706311928279558551332927834338409351978015531246597263579574622766465272827220056374"
    "006485499977096599470454020828166226237857393450736339007967761930577506740176324673600968"
    "951340535537458516661134223766678604162159680461914467291840300530057530849048765391711386"
    "591646239524912623653881879636239373280423891018672348497668235089863388587925628302755995"
    "657524455507255189313690836254779186948667994968324049705821028513185451396213837722826145"
    "437693412532098591327667236328125";
// Halfway between the largest double and 2^1024, 2^1024 - 2^970, exactly:
// a tie, which rounds to the even neighbour, infinity.
const std::string tie_above_doubles =
    "179769313486231580793728971405303415079934132710037826936173778980444968292764750946649017"
    "977587207096330286416692887910946555547851940402630657488671505820681908902000708383676273"
    "854845817711531764475730270069855571366959622842914819860834936475292719074168444365510704"
    "342711559699508093042880177904174497792";
// clang-format on
const std::string long_fraction = "0." + std::string(400, '0') + "1";  // 1e-401
const std::string tie_below_subnormals = tie_below_digits + "e-324";
const std::string just_above_tie_below = tie_below_digits + "1e-324";
const std::string just_below_tie_above =
    tie_above_doubles.substr(0, tie_above_doubles.size() - 1) + "1";

TEST(NumberGrammar, NumbersAreReadExactly) {
    struct Case {
        const char* cell;
        std::uint64_t pattern;
    };
    const Case cases[] = {
        {"0", 0x0000000000000000},
        // A nonzero number that rounds to a subnormal is that subnormal.
        {"4.9406564584124654e-324", 0x0000000000000001},
        {"4.9e-324", 0x0000000000000001},
        {"-4.9e-324", 0x8000000000000001},
        {"2.5e-324", 0x0000000000000001},
        {"2.4703282292062328e-324", 0x0000000000000001},
        {just_above_tie_below.c_str(), 0x0000000000000001},
        {"2.2250738585072011e-308", 0x000FFFFFFFFFFFFF},
        {"1.7976931348623158e308", 0x7FEFFFFFFFFFFFFF},
        {just_below_tie_above.c_str(), 0x7FEFFFFFFFFFFFFF},
        // A zero is never beyond the range, whatever its exponent.
        {"0e-999", 0x0000000000000000},
        {"-0.0e999", 0x8000000000000000},
        {"-0", 0x8000000000000000},
        {"+2.5", 0x4004000000000000},
        {" 1e-3\t", 0x3F50624DD2F1A9FC},
        {".5", 0x3FE0000000000000},
        {"7.", 0x401C000000000000},
        {"0.1", 0x3FB999999999999A},
        {"1.7976931348623157e308", 0x7FEFFFFFFFFFFFFF},
        {"nan", 0x7FF8000000000000},
        {"NaN", 0x7FF8000000000000},
        {"-NAN", 0xFFF8000000000000},
        {"inf", 0x7FF0000000000000},
        {"-Inf", 0xFFF0000000000000},
        {"+INFINITY", 0x7FF0000000000000},
    };
    for (const Case& c : cases) {
        double v = 0;
        ASSERT_EQ(parse_number(c.cell, v), NumberStatus::ok) << c.cell;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(v), c.pattern) << c.cell;
    }
}

TEST(NumberGrammar, OtherTextIsNotANumber) {
    struct Case {
        const char* cell;
        NumberStatus status;
    };
    const Case cases[] = {
        {"", NumberStatus::empty},
        {" \t", NumberStatus::empty},
        {"abc", NumberStatus::not_a_number},
        {"1,5", NumberStatus::not_a_number},
        {"0x10", NumberStatus::not_a_number},
        {"1e", NumberStatus::not_a_number},
        {"++1", NumberStatus::not_a_number},
        {"+-1", NumberStatus::not_a_number},
        {"+", NumberStatus::not_a_number},
        {"-", NumberStatus::not_a_number},
        {"1 2", NumberStatus::not_a_number},
        {"infx", NumberStatus::not_a_number},
        {"nan()", NumberStatus::not_a_number},
        {"nan(1)", NumberStatus::not_a_number},
        {"NaN(payload)", NumberStatus::not_a_number},
        {"-nan(0x7)", NumberStatus::not_a_number},
        {"+NAN(n_1)", NumberStatus::not_a_number},
        {" nan(12)\t", NumberStatus::not_a_number},
        // A nonzero number that rounds to 0 or to infinity is beyond the
        // range of doubles.
        {"1e400", NumberStatus::out_of_range},
        {"-1e400", NumberStatus::out_of_range},
        {"1.8e308", NumberStatus::out_of_range},
        {"1.7976931348623159e308", NumberStatus::out_of_range},
        {tie_above_doubles.c_str(), NumberStatus::out_of_range},
        {"1e-400", NumberStatus::out_of_range},
        {"-1e-400", NumberStatus::out_of_range},
        {"2.4703282292062327e-324", NumberStatus::out_of_range},
        {"2.4703282292062326e-324", NumberStatus::out_of_range},
        {"-2.4703282292062327e-324", NumberStatus::out_of_range},
        {tie_below_subnormals.c_str(), NumberStatus::out_of_range},
        {long_fraction.c_str(), NumberStatus::out_of_range},
    };
    for (const Case& c : cases) {
        double v = 42;
        EXPECT_EQ(parse_number(c.cell, v), c.status) << c.cell;
        EXPECT_EQ(v, 42) << c.cell;
    }
}

}  // namespace
