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

TEST(NumberGrammar, NumbersAreReadExactly) {
    struct Case {
        const char* cell;
        std::uint64_t pattern;
    };
    const Case cases[] = {
        {"0", 0x0000000000000000},
        {"-0", 0x8000000000000000},
        {"+2.5", 0x4004000000000000},
        {" 1e-3\t", 0x3F50624DD2F1A9FC},
        {".5", 0x3FE0000000000000},
        {"7.", 0x401C000000000000},
        {"0.1", 0x3FB999999999999A},
        {"1.7976931348623157e308", 0x7FEFFFFFFFFFFFFF},
        {"4.9406564584124654e-324", 0x0000000000000001},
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
        {"1e400", NumberStatus::out_of_range},
        {"-1e400", NumberStatus::out_of_range},
        {"1e-400", NumberStatus::out_of_range},
    };
    for (const Case& c : cases) {
        double v = 42;
        EXPECT_EQ(parse_number(c.cell, v), c.status) << c.cell;
        EXPECT_EQ(v, 42) << c.cell;
    }
}

}  // namespace
