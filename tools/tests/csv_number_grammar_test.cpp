// The reader's number grammar is exactly the documented one: the C++ number
// conversion underneath also takes "nan(chars)", which is text, not a number.
#include <gtest/gtest.h>

#include <string>

#include "csv_reader.h"

namespace {

using namespace plovrin::csv;

// The listed cells vary case, sign, payload and surrounding blanks, so no spelling of the form
// gets through as a NaN.
TEST(NumberGrammar, NanWithParenthesesIsNotANumber) {
    const char* const cells[] = {"nan()", "nan(1)", "NaN(payload)", "-nan(0x7)", "+NAN(n_1)",
                                 " nan(12)\t"};
    for (const char* cell : cells) {
        // None of the cells could yield 42, so finding it afterwards shows that a refused cell
        // leaves the output alone.
        double v = 42;
        EXPECT_EQ(parse_number(cell, v), NumberStatus::not_a_number) << cell;
        EXPECT_EQ(v, 42) << cell;
    }
}

TEST(NumberGrammar, NanWithParenthesesInATableIsAnError) {
    struct Case {
        const char* text;
        Header header;
        std::size_t line;
        std::size_t column;
    };
    const Case cases[] = {
        {"1,2\n3,nan(4)\n", Header::detect, 2, 2},
        {"nan(1),2\n", Header::absent, 1, 1},
    };
    for (const Case& c : cases) {
        Options options;
        options.header = c.header;
        Table table;
        Error error;
        EXPECT_FALSE(parse(c.text, options, table, error)) << c.text;
        EXPECT_EQ(error.problem, Problem::not_a_number) << c.text;
        EXPECT_EQ(error.line, c.line) << c.text;
        EXPECT_EQ(error.column, c.column) << c.text;
    }
}

TEST(NumberGrammar, FirstRowWithNanParenthesesIsAHeader) {
    Table table;
    Error error;
    ASSERT_TRUE(parse("nan(1),x\n1,2\n", Options{}, table, error)) << error.message;
    EXPECT_EQ(table.rows, 1u);
    // Stops here on a wrong size, as the next line indexes the vector.
    ASSERT_EQ(table.column_names.size(), 2u);
    EXPECT_EQ(table.column_names[0], "nan(1)");
}

}  // namespace
