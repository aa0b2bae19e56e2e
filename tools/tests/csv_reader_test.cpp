// The CSV reader: table shape and layout, cells, streaming in pieces, errors.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "csv_reader.h"

namespace {

using namespace plovrin::csv;

// Comparing patterns tells -0 from 0 and lets a NaN equal itself, neither of which == on doubles
// does.
std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

// Uses EXPECT because ASSERT needs a function returning void. After a failed parse the test
// therefore goes on with whatever the table holds.
Table parsed(const std::string& text, Options options = {}) {
    Table table;
    Error error;
    EXPECT_TRUE(parse(text, options, table, error)) << error.line << ":" << error.column << " " << error.message;
    return table;
}

// The counterpart of parsed(): the text must be refused, and the error comes back for the caller
// to check.
Error failure(const std::string& text, Options options = {}) {
    Table table;
    Error error;
    EXPECT_FALSE(parse(text, options, table, error)) << text;
    return error;
}

// Makes vectors that hold NaN or -0 comparable with ==, element by element.
std::vector<std::uint64_t> patterns(const std::vector<double>& v) {
    std::vector<std::uint64_t> out;
    for (double x : v) out.push_back(bits(x));
    return out;
}

TEST(TableShape, ValuesAreStoredColumnMajor) {
    const Table t = parsed("1,2,3\n4,5,6\n");
    EXPECT_EQ(t.rows, 2u);
    EXPECT_EQ(t.columns, 3u);
    // The value of row r, column c, both from 0, is at c * rows + r: the 6 is in row 1, column 2,
    // so at 2 * 2 + 1 = 5.
    EXPECT_EQ(t.values, (std::vector<double>{1, 4, 2, 5, 3, 6}));
    EXPECT_TRUE(t.column_names.empty());
    EXPECT_TRUE(t.labels.empty());
}

TEST(TableShape, HeaderIsDetectedFromANonNumericCell) {
    struct Case {
        const char* text;
        Header header;
        std::size_t rows;
        std::vector<std::string> names;
    };
    // One text cell is enough for a header, as in "1,b", while nan and inf count as numbers and
    // leave the row as data. Header::present takes the first row as names even when it is all
    // numeric, which leaves one row of the two.
    const Case cases[] = {
        {"a,b\n1,2\n", Header::detect, 1, {"a", "b"}},
        {"1,b\n1,2\n", Header::detect, 1, {"1", "b"}},
        {"1,2\n3,4\n", Header::detect, 2, {}},
        {"1,2\n3,4\n", Header::present, 1, {"1", "2"}},
        {"nan,inf\n3,4\n", Header::detect, 2, {}},
    };
    for (const Case& c : cases) {
        Options o;
        o.header = c.header;
        const Table t = parsed(c.text, o);
        EXPECT_EQ(t.rows, c.rows) << c.text;
        EXPECT_EQ(t.column_names, c.names) << c.text;
    }
}

// An empty cell is not evidence of a header, so ",1" stays a data row and its first cell becomes
// the NaN at index 0.
TEST(TableShape, EmptyCellsAloneDoNotMakeAHeader) {
    Options o;
    o.empty_is_nan = true;
    const Table t = parsed(",1\n2,3\n", o);
    EXPECT_EQ(t.rows, 2u);
    EXPECT_TRUE(std::isnan(t.values[0]));
}

TEST(TableShape, LabelColumnIsKeptApartAndIgnoredForHeaderDetection) {
    Options o;
    o.labels = true;
    // The header's label cell, "name", is left out of column_names, so the names line up with the
    // value columns.
    const Table t = parsed("name,x,y\nfirst,1,2\nsecond,3,4\n", o);
    EXPECT_EQ(t.columns, 2u);
    EXPECT_EQ(t.labels, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(t.column_names, (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(t.values, (std::vector<double>{1, 3, 2, 4}));

    // The only text in the first row is its label. Were that counted in detection, the row would
    // become a header and one row would remain.
    const Table no_header = parsed("first,1\nsecond,3\n", o);
    EXPECT_EQ(no_header.rows, 2u);
    EXPECT_EQ(no_header.labels, (std::vector<std::string>{"first", "second"}));
}

TEST(TableShape, QuotesBlanksLineEndingsAndBlankLines) {
    Options o;
    o.labels = true;
    // Doubled quotes give one quote, and blanks around a cell are dropped, quoted or not, but the
    // line feed inside quotes is kept. The empty line and the one with only blanks add no row, and
    // the last row counts without a line end.
    const Table t = parsed("\"a, \"\"b\"\"\" , 1 \r\n\n  \t\n\"two\nlines\",\t\"2.5\"\r\nlast,3", o);
    EXPECT_EQ(t.labels, (std::vector<std::string>{"a, \"b\"", "two\nlines", "last"}));
    EXPECT_EQ(t.values, (std::vector<double>{1, 2.5, 3}));
}

TEST(TableShape, OtherDelimiters) {
    Options tab;
    tab.delimiter = '\t';
    EXPECT_EQ(parsed("1\t2\n3\t4\n", tab).values, (std::vector<double>{1, 3, 2, 4}));
    Options semicolon;
    semicolon.delimiter = ';';
    EXPECT_EQ(parsed("1,5;2\n3;4\n", semicolon).rows, 1u);  // "1,5" is a header cell
}

TEST(Cells, NumbersAreReadExactly) {
    struct Case {
        const char* cell;
        std::uint64_t pattern;
    };
    // The patterns pin the sign of zero and of NaN as well as the rounding. The largest finite
    // double and the smallest subnormal are both accepted, so out_of_range begins only beyond
    // them.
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
        EXPECT_EQ(bits(v), c.pattern) << c.cell;
    }
}

TEST(Cells, OtherTextIsNotANumber) {
    struct Case {
        const char* cell;
        NumberStatus status;
    };
    // Only one sign is allowed, and hexadecimal is text. A number too small for a double, such as
    // 1e-400, is out_of_range like one too large; it does not become 0.
    const Case cases[] = {
        {"", NumberStatus::empty},         {" \t", NumberStatus::empty},
        {"abc", NumberStatus::not_a_number}, {"1,5", NumberStatus::not_a_number},
        {"0x10", NumberStatus::not_a_number}, {"1e", NumberStatus::not_a_number},
        {"++1", NumberStatus::not_a_number}, {"+-1", NumberStatus::not_a_number},
        {"+", NumberStatus::not_a_number},   {"-", NumberStatus::not_a_number},
        {"1 2", NumberStatus::not_a_number}, {"infx", NumberStatus::not_a_number},
        {"1e400", NumberStatus::out_of_range}, {"-1e400", NumberStatus::out_of_range},
        {"1e-400", NumberStatus::out_of_range},
    };
    for (const Case& c : cases) {
        // As no cell here reads as 42, the second check shows that the output is written only on
        // success.
        double v = 42;
        EXPECT_EQ(parse_number(c.cell, v), c.status) << c.cell;
        EXPECT_EQ(v, 42) << c.cell;
    }
}

TEST(Cells, EmptyCellsReadAsQuietNanOnRequest) {
    Options o;
    o.empty_is_nan = true;
    // The delimiter at the end of ",5," opens a third, empty cell, so both rows have three. By
    // column the values are 1, NaN, then NaN, 5, then 3, NaN.
    const Table t = parsed("1,,3\n,5,\n", o);
    EXPECT_EQ(patterns(t.values), (std::vector<std::uint64_t>{0x3FF0000000000000, 0x7FF8000000000000,
                                                             0x7FF8000000000000, 0x4014000000000000,
                                                             0x4008000000000000, 0x7FF8000000000000}));
}

// Every split of the input into two or three pieces must read like the whole,
// whatever the piece boundaries cut: quotes, doubled quotes, CR LF, numbers.
TEST(Streaming, PiecesOfAnySizeReadLikeTheWhole) {
    // The first text has a header, CR LF ends and quoted cells; the second has a blank line and no
    // final line feed; the third has a delimiter inside quotes and a -0.
    const std::string texts[] = {
        "id,x,y\r\n\"a\"\"b\",1.5,-2\r\n\"c\nd\", 3e2 ,inf\r\n",
        "p,q\n1,2\n\n3,4",
        "l,v\n\"x,y\",-0\n",
    };
    Options o;
    o.labels = true;
    for (const std::string& text : texts) {
        const Table whole = parsed(text, o);
        // Both bounds include text.size(), so empty pieces are fed too, at the start, in the
        // middle and at the end.
        for (std::size_t i = 0; i <= text.size(); ++i) {
            for (std::size_t j = i; j <= text.size(); ++j) {
                Reader r(o);
                ASSERT_TRUE(r.feed(std::string_view(text).substr(0, i)));
                ASSERT_TRUE(r.feed(std::string_view(text).substr(i, j - i)));
                ASSERT_TRUE(r.feed(std::string_view(text).substr(j)));
                // The second text ends without a line feed, so its row "3,4" can only be known to
                // be complete here.
                ASSERT_TRUE(r.finish());
                const Table t = r.take_table();
                ASSERT_EQ(patterns(t.values), patterns(whole.values)) << i << " " << j;
                ASSERT_EQ(t.labels, whole.labels);
                ASSERT_EQ(t.column_names, whole.column_names);
            }
        }
    }
}

TEST(Streaming, ReadsAFileLargerThanOneBuffer) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    // The rows come to about 4 MB. The fraction .25 is exact in binary and in two decimals, so the
    // values can be compared with == after the round trip.
    const int rows = 200000;
    for (int i = 0; i < rows; ++i) std::fprintf(f, "%d,%.2f,\"%d\"\n", i, -i - 0.25, i % 7);
    // Reading must start at the first row, and C requires a repositioning between writing to a
    // stream and reading from it.
    std::rewind(f);
    Table t;
    Error e;
    ASSERT_TRUE(read(f, Options{}, t, e)) << e.message;
    std::fclose(f);
    ASSERT_EQ(t.rows, static_cast<std::size_t>(rows));
    ASSERT_EQ(t.columns, 3u);
    // Checks a sample of rows. Column c starts at c * rows, so the three lines look at the same
    // row in each column.
    for (int i = 0; i < rows; i += 997) {
        EXPECT_EQ(t.values[i], i);
        EXPECT_EQ(t.values[rows + i], -i - 0.25);
        EXPECT_EQ(t.values[2 * rows + i], i % 7);
    }
}

TEST(Errors, NameTheProblemLineAndColumn) {
    struct Case {
        const char* text;
        Problem problem;
        std::size_t line, column;
        const char* message;
    };
    const Case cases[] = {
        {"a,b\n1,x\n", Problem::not_a_number, 2, 2, "\"x\" is not a number"},
        {"1,2\n3,4\n5\n", Problem::ragged_row, 3, 2, "row has 1 cells, the first row 2"},
        {"1,2\n3,4,5,6\n", Problem::ragged_row, 2, 3, "row has 4 cells, the first row 2"},
        {"1,2\n\n3,\n", Problem::empty_cell, 3, 2, "empty cell"},
        {"1,2\n3,1e999\n", Problem::out_of_range, 2, 2, "\"1e999\" is beyond the range of a double"},
        {"a,b\n", Problem::no_data_rows, 0, 0, "no data rows"},
        {"", Problem::no_data_rows, 0, 0, "no data rows"},
        {"\n \n", Problem::no_data_rows, 0, 0, "no data rows"},
        {"1,\"2\n", Problem::bad_quotes, 1, 0, "a quoted cell is not closed"},
        {"1,\"2\"x\n", Problem::bad_quotes, 1, 2, "text follows the closing quote of a cell"},
        {"1,2\"\"\n", Problem::bad_quotes, 1, 2, "a quote inside an unquoted cell"},
        {"\"a\nb\",c\n1,2\n3,y\n", Problem::not_a_number, 4, 2, "\"y\" is not a number"},
        {"x\n\"1\n\n2\"\n", Problem::not_a_number, 2, 1, "\"1\\x0a\\x0a2\" is not a number"},
    };
    for (const Case& c : cases) {
        const Error e = failure(c.text);
        EXPECT_EQ(e.problem, c.problem) << c.text;
        EXPECT_EQ(e.line, c.line) << c.text;
        EXPECT_EQ(e.column, c.column) << c.text;
        EXPECT_EQ(e.message, c.message) << c.text;
    }
}

TEST(Errors, LinesCountLineBreaksInsideQuotedCells) {
    Options o;
    o.labels = true;
    o.header = Header::absent;
    const Error first = failure("\"a\nb\",1,x\n", o);
    EXPECT_EQ(first.line, 2u);
    EXPECT_EQ(first.column, 3u);
    const Error later = failure("\"a\nb\",1,2\n\"c\n\nd\",3,y\n", o);
    EXPECT_EQ(later.line, 5u);
    EXPECT_EQ(later.column, 3u);
}

TEST(Errors, LongOrUnprintableCellsAreShownShortAndEscaped) {
    // The leading numeric row keeps the long cell from being taken as a header. The message shows
    // the first 40 of its 50 characters and then dots.
    const Error e = failure("1\n" + std::string(50, 'z') + "\n");
    EXPECT_EQ(e.message, "\"" + std::string(40, 'z') + "...\" is not a number");
    EXPECT_EQ(failure(std::string("1\n\x01\xff\n", 5)).message, "\"\\x01\\xff\" is not a number");
}

// Both limits are inclusive: two rows of three columns pass, and the error names the first row or
// column beyond.
TEST(Errors, LimitsOnRowsAndColumns) {
    Options o;
    o.max_rows = 2;
    o.max_columns = 3;
    EXPECT_EQ(parsed("1,2,3\n4,5,6\n", o).rows, 2u);
    const Error rows = failure("1\n2\n3\n", o);
    EXPECT_EQ(rows.problem, Problem::too_many_rows);
    EXPECT_EQ(rows.line, 3u);
    const Error columns = failure("1,2,3,4\n", o);
    EXPECT_EQ(columns.problem, Problem::too_many_columns);
    EXPECT_EQ(columns.column, 4u);
    o.labels = true;
    // Four cells pass a limit of three because the label column is not counted.
    EXPECT_EQ(parsed("l,1,2,3\n", o).columns, 3u);
}

TEST(Errors, ReaderStaysFailedAndRejectsUnusableDelimiters) {
    Reader r(Options{});
    EXPECT_FALSE(r.feed("1\nx\n"));
    EXPECT_FALSE(r.feed("2\n"));
    EXPECT_FALSE(r.finish());
    EXPECT_EQ(r.error().line, 2u);
    // These characters already have a meaning in the grammar, so none can separate cells, even in
    // a text that has no delimiter.
    for (char d : {'"', '\n', '\r'}) {
        Options o;
        o.delimiter = d;
        EXPECT_EQ(failure("1\n", o).problem, Problem::bad_delimiter);
    }
}

}  // namespace
