// The table reader: layout, cells by column kind, levels, errors with their
// line and column, and reading that does not depend on how the input is cut
// into chunks or how many threads parse them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "table_text.h"

namespace {

using namespace plovrin::csv;

// Values are compared as bit patterns, not as doubles: a NaN is unequal to itself and -0 equals 0,
// so a comparison of doubles would fail on the first and miss the sign of the second.
constexpr std::uint64_t nan_bits = 0x7FF8000000000000;

// The strings one and zero name the two texts of a binary column: kind(PLOVRIN_ASYMMETRIC_BINARY,
// "f", "m") reads f as 1 and m as 0.
ColumnType kind(std::int32_t code, std::string one = "", std::string zero = "") {
    ColumnType t;
    t.code = code;
    t.one = std::move(one);
    t.zero = std::move(zero);
    return t;
}

// The first cell of each row is then its label and no value, though error messages still count it
// as column 1.
LayoutOptions with_labels() {
    LayoutOptions o;
    o.labels = true;
    return o;
}

// The file name is left out of these messages: the reader's tests write
// their texts to temporary files.
std::string message(const TableText& t) { return t.error.substr(t.error.find(':')); }

TEST(Layout, HeaderOnlyWhenPlainlyOne) {
    struct Case {
        const char* text;
        Header header;
        std::vector<ColumnType> types;
        bool ok, is_header;
    };
    const ColumnType nominal = kind(PLOVRIN_NOMINAL), asym = kind(PLOVRIN_ASYMMETRIC_BINARY),
                     quant = kind(PLOVRIN_QUANTITATIVE);
    // Without types, a first row of text is a header, one of numbers is data, and a mix is
    // refused, as "x,0" is unless the caller decides. With types, a cell is a sign of a header
    // only if its column could not hold it: "smoker" is no binary value, so that row is a header,
    // while "yes" is one and "A" fits a nominal column, so nothing settles "yes,A" and it is
    // refused. In "age,7" the first cell speaks for a header and the number against it.
    const Case cases[] = {
        {"a,b\n1,2\n", Header::detect, {}, true, true},
        {"1,2\n3,4\n", Header::detect, {}, true, false},
        {"nan,inf\n3,4\n", Header::detect, {}, true, false},
        {"a,\n1,2\n", Header::detect, {}, true, true},
        {"x,0\n3,4\n", Header::detect, {}, false, false},
        {"x,0\n3,4\n", Header::present, {}, true, true},
        {"1,2\n3,4\n", Header::present, {}, true, true},
        {"nan(1),x\n1,2\n", Header::detect, {}, true, true},
        // With the types known, text that a column could hold is no sign.
        {"34,f\n29,m\n", Header::detect, {quant, nominal}, true, false},
        {"f,A\nm,B\n", Header::detect, {nominal, nominal}, false, false},
        {"f,A\nm,B\n", Header::absent, {nominal, nominal}, true, false},
        {"yes,A\nno,B\n", Header::detect, {asym, nominal}, false, false},
        {"smoker,blood\nyes,A\n", Header::detect, {asym, nominal}, true, true},
        {"age,blood\n3,A\n", Header::detect, {quant, nominal}, true, true},
        {"age,7\n3,A\n", Header::detect, {quant, nominal}, false, false},
    };
    for (const Case& c : cases) {
        LayoutOptions o;
        o.header = c.header;
        const TableText t = read_text(c.text, o, {}, c.types);
        EXPECT_EQ(t.ok, c.ok) << c.text << " " << t.error;
        // A refused text has no layout worth checking, so is_header counts only in the cases with
        // ok true.
        if (c.ok) EXPECT_EQ(t.layout.header, c.is_header) << c.text;
    }
}

// A labelled first row of numbers (or missing cells) is data, marked as one
// that could be a header; any other first row is not marked.
TEST(Layout, ALabelledRowOfNumbersIsDataThatCouldBeAHeader) {
    struct Case {
        const char* text;
        bool labels;
        Header header;
        bool could_be_header;
    };
    // The mark needs a label column, detection left on and at least one number after the label:
    // "a,1," is marked though a cell is empty, "a,," is not. Saying outright whether there is a
    // header removes the doubt, and with it the mark.
    const Case cases[] = {
        {"name,2019,2020\na,1,2\n", true, Header::detect, true},
        {",2019,2020\na,1,2\n", true, Header::detect, true},
        {"a,1,\nb,3,4\n", true, Header::detect, true},
        {"name,2019,2020\na,1,2\n", true, Header::absent, false},
        {"name,2019,2020\na,1,2\n", true, Header::present, false},
        {"2019,2020\n1,2\n", false, Header::detect, false},
        {"name,x,y\na,1,2\n", true, Header::detect, false},
        {"a,,\nb,3,4\n", true, Header::detect, false},
    };
    for (const Case& c : cases) {
        LayoutOptions o;
        o.labels = c.labels;
        o.header = c.header;
        CellOptions missing;
        // Empty cells are an error by default, so "a,1," and "a,," could not be read at all
        // without this.
        missing.missing_is_nan = true;
        const TableText t = read_text(c.text, o, missing);
        ASSERT_TRUE(t.ok) << c.text << " " << t.error;
        EXPECT_EQ(t.layout.could_be_header, c.could_be_header) << c.text;
    }
}

TEST(Layout, ByteOrderMarkIsNotPartOfTheFirstCell) {
    // The mark is a string of its own because a hex escape takes in every hex digit that follows:
    // "\xBF0,0" in one literal would not end the escape at BF.
    const std::string bom = "\xEF\xBB\xBF";
    // Were the mark left in the first cell, that cell would be text beside the number 0, and the
    // row could not pass as data.
    const TableText data = read_text(bom + "0,0\n3,4\n1,1\n");
    ASSERT_TRUE(data.ok) << data.error;
    EXPECT_FALSE(data.layout.header);
    EXPECT_EQ(data.rows, 3u);
    const TableText header = read_text(bom + "x,y\n0,0\n");
    ASSERT_TRUE(header.ok) << header.error;
    EXPECT_EQ(header.layout.names, (std::vector<std::string>{"x", "y"}));
    // Only at the very start.
    EXPECT_FALSE(read_text("0,0\n" + bom + "3,4\n").ok);
}

TEST(Layout, LabelColumnIsKeptApart) {
    const TableText t = read_text("name,x,y\nfirst,1,2\nsecond,3,4\n", with_labels());
    ASSERT_TRUE(t.ok) << t.error;
    EXPECT_EQ(t.layout.columns, 2u);
    EXPECT_EQ(t.layout.label_name, "name");
    EXPECT_EQ(t.layout.names, (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(t.labels, (std::vector<std::string>{"first", "second"}));
    // Values run row by row without the labels: 1, 2, then 3, 4.
    EXPECT_EQ(t.values, (std::vector<std::uint64_t>{0x3FF0000000000000, 0x4000000000000000,
                                                    0x4008000000000000, 0x4010000000000000}));
}

TEST(Cells, QuotesBlanksLineEndingsAndBlankLines) {
    // One text holds many cases: doubled quotes and a comma inside a quoted label, blanks around
    // cells, both kinds of line ending, an empty line and one of blanks only, a line break within
    // quotes, a quoted number and a last line without an ending. The three rows left have the
    // values 1, 2.5 and 3.
    const TableText t = read_text(
        "\"a, \"\"b\"\"\" , 1 \r\n\n  \t\n\"two\nlines\",\t\"2.5\"\r\nlast,3", with_labels());
    ASSERT_TRUE(t.ok) << t.error;
    EXPECT_EQ(t.labels, (std::vector<std::string>{"a, \"b\"", "two\nlines", "last"}));
    EXPECT_EQ(t.values, (std::vector<std::uint64_t>{0x3FF0000000000000, 0x4004000000000000,
                                                    0x4008000000000000}));
}

TEST(Cells, TextByColumnKind) {
    struct Case {
        ColumnType type;
        std::vector<const char*> cells;
        std::vector<std::uint64_t> values;
    };
    // In the nominal case A, b, B, 1 and 1.0 get the codes 0 to 4: B is not b, and 1.0 is not 1
    // because the text is compared, not the number. Quotes and outer blanks do not make a new
    // level. Binary words are read in either case, and a number in a binary column keeps its
    // value, so 2 stays 2 and -0 keeps its sign.
    const Case cases[] = {
        // Levels by first appearance, compared as trimmed text, case kept.
        {kind(PLOVRIN_NOMINAL),
         {"A", "b", " A ", "B", "\"b\"", "1", "1.0", "nan", "NaN"},
         {0x0, 0x3FF0000000000000, 0x0, 0x4000000000000000, 0x3FF0000000000000, 0x4008000000000000,
          0x4010000000000000, nan_bits, nan_bits}},
        {kind(PLOVRIN_SYMMETRIC_BINARY),
         {"yes", "No", "TRUE", "false", "Y", "n", "1", "0", "2", "-0"},
         {0x3FF0000000000000, 0x0, 0x3FF0000000000000, 0x0, 0x3FF0000000000000, 0x0,
          0x3FF0000000000000, 0x0, 0x4000000000000000, 0x8000000000000000}},
        {kind(PLOVRIN_ASYMMETRIC_BINARY, "f", "m"),
         {"f", "m", "1", "0"},
         {0x3FF0000000000000, 0x0, 0x3FF0000000000000, 0x0}},
        // Codes below 1 are asymmetric binary too, codes above 4 quantitative.
        {kind(-5), {"y", "N"}, {0x3FF0000000000000, 0x0}},
        {kind(7),
         {"-0", "+2.5", " 1e-3\t", "-Inf", "nan"},
         {0x8000000000000000, 0x4004000000000000, 0x3F50624DD2F1A9FC, 0xFFF0000000000000,
          nan_bits}},
    };
    for (const Case& c : cases) {
        LayoutOptions o;
        // The first cell here is data. Detection would refuse a text such as "A" in a nominal
        // column, since it could be a header or a level.
        o.header = Header::absent;
        std::string text;
        for (const char* cell : c.cells) text += std::string(cell) + "\n";
        const TableText t = read_text(text, o, {}, {c.type});
        ASSERT_TRUE(t.ok) << t.error;
        EXPECT_EQ(t.values, c.values) << text;
    }
}

TEST(Cells, MissingCellsAndTokens) {
    CellOptions nan;
    nan.missing_is_nan = true;
    LayoutOptions o;
    o.header = Header::absent;
    const std::vector<ColumnType> types = {kind(PLOVRIN_QUANTITATIVE), kind(PLOVRIN_NOMINAL),
                                           kind(PLOVRIN_SYMMETRIC_BINARY)};
    // Tokens are matched with their case: "null" is missing, but "NULL" in the last row is
    // ordinary text and becomes the second level of the nominal column, code 1 after A's 0. The
    // expected list therefore has ten NaNs, nine from the three middle rows and one from the last
    // row's "nan".
    const TableText t = read_text("1,A,1\n,,\nNA,N/A,null\n?,?,?\nnan,NULL,0\n", o, nan, types);
    ASSERT_TRUE(t.ok) << t.error;
    const std::uint64_t n = nan_bits;
    EXPECT_EQ(t.values,
              (std::vector<std::uint64_t>{0x3FF0000000000000, 0x0, 0x3FF0000000000000, n, n, n, n,
                                          n, n, n, n, n, n, 0x3FF0000000000000, 0x0}));
    CellOptions own = nan;
    // A list of one's own replaces the usual tokens instead of adding to them, so "NA" below is a
    // level with code 0.
    own.missing_tokens = {"-", "missing"};
    const TableText chosen =
        read_text("-,missing\nNA,1\n", o, own, {kind(PLOVRIN_NOMINAL), kind(PLOVRIN_QUANTITATIVE)});
    ASSERT_TRUE(chosen.ok) << chosen.error;
    EXPECT_EQ(chosen.values, (std::vector<std::uint64_t>{n, n, 0x0, 0x3FF0000000000000}));
    // Without NaN for missing cells the tokens are ordinary text.
    EXPECT_EQ(message(read_text("NA\n", o, {}, {kind(PLOVRIN_QUANTITATIVE)})),
              ":1: column 1: \"NA\" is not a number");
}

TEST(Cells, BinaryValuesOtherThanZeroAndOneAreCounted) {
    CellOptions nan;
    nan.missing_is_nan = true;
    const TableText t = read_text("a,b,c\n1,2,2\n2,1,0.5\n,nan,3\n", {}, nan,
                                  {kind(PLOVRIN_SYMMETRIC_BINARY), kind(PLOVRIN_ASYMMETRIC_BINARY),
                                   kind(PLOVRIN_QUANTITATIVE)});
    ASSERT_TRUE(t.ok) << t.error;
    // The 2 in a and the 2 in b count once each. The empty cell and the nan do not count, nor does
    // anything in the quantitative column c.
    EXPECT_EQ(t.odd_binary, (std::vector<std::uint64_t>{1, 1, 0}));
}

TEST(Errors, NameTheProblemLineAndColumn) {
    struct Case {
        const char* text;
        std::vector<ColumnType> types;
        const char* error;
    };
    // Lines are those of the input, blank ones included, and a cell that spans several is reported
    // at the line where it starts. A row of the wrong length names the first column that is
    // lacking or too many: 1 cell against 2 gives column 2, 4 cells give column 3. A bad cell
    // comes before the length, so the lone "x" is reported as text. Once a binary column names its
    // two values, the general words such as "yes" no longer apply, but numbers still do.
    const Case cases[] = {
        {"a,b\n1,x\n", {}, ":2: column 2: \"x\" is not a number"},
        {"1,2\n3,4\n5\n", {}, ":3: column 2: row has 1 cells, the first row 2"},
        {"1,2\n3,4,5,6\n", {}, ":2: column 3: row has 4 cells, the first row 2"},
        {"1,2\nx\n", {}, ":2: column 1: \"x\" is not a number"},
        {"1,2\n\n3,\n", {}, ":3: column 2: empty cell (--missing nan reads empty cells as NaN)"},
        {"1,2\n3,1e999\n", {}, ":2: column 2: \"1e999\" is beyond the range of a double"},
        {"", {}, ": no data rows"},
        {"\n \n", {}, ": no data rows"},
        {"1,\"2\n", {}, ":1: a quoted cell is not closed"},
        {"1,2\n3,\"4\n", {}, ":2: a quoted cell is not closed"},
        {"1,\"2\"x\n", {}, ":1: column 2: text follows the closing quote of a cell"},
        {"1,2\"\"\n", {}, ":1: column 2: a quote inside an unquoted cell"},
        {"\"a\nb\",c\n1,2\n3,y\n", {}, ":4: column 2: \"y\" is not a number"},
        {"x\n\"1\n\n2\"\n", {}, ":2: column 1: \"1\\x0a\\x0a2\" is not a number"},
        {"1,nan(4)\n",
         {},
         ":1: the first row mixes numbers and text: say whether it is a header "
         "(--header) or data (--no-header)"},
        {"s\nyes\nf\n",
         {kind(PLOVRIN_SYMMETRIC_BINARY)},
         ":3: column 1: \"f\" is not a binary value (0/1, yes/no, true/false or y/n); "
         "other text belongs in a nominal column, or in a binary one whose type names "
         "its two values, as sym:YES/NO"},
        {"s\nf\nyes\n",
         {kind(PLOVRIN_SYMMETRIC_BINARY, "f", "m")},
         ":3: column 1: \"yes\" is neither \"f\" nor \"m\", the values of "
         "this binary column, nor a number"},
        {"q,s\na,1\n",
         {kind(PLOVRIN_QUANTITATIVE), kind(PLOVRIN_NOMINAL)},
         ":2: column 1: \"a\" is not a number"},
    };
    for (const Case& c : cases) {
        const TableText t = read_text(c.text, {}, {}, c.types);
        EXPECT_FALSE(t.ok) << c.text;
        EXPECT_EQ(message(t), c.error) << c.text;
    }
}

TEST(Errors, LinesCountLineBreaksInsideQuotedCells) {
    LayoutOptions o = with_labels();
    // With detection on, the number and the text after the first label would be refused as a mixed
    // first row, before the cell error under test.
    o.header = Header::absent;
    EXPECT_EQ(message(read_text("\"a\nb\",1,x\n", o)), ":2: column 3: \"x\" is not a number");
    EXPECT_EQ(message(read_text("\"a\nb\",1,2\n\"c\n\nd\",3,y\n", o)),
              ":5: column 3: \"y\" is not a number");
}

TEST(Errors, LongOrUnprintableCellsAreShownShortAndEscaped) {
    // Of the 50 letters 40 are shown, followed by dots. The leading row of 1 is there so that the
    // long text is a bad cell and not a header.
    EXPECT_EQ(message(read_text("1\n" + std::string(50, 'z') + "\n")),
              ":2: column 1: \"" + std::string(40, 'z') + "...\" is not a number");
    EXPECT_EQ(message(read_text(std::string("1\n\x01\xff\n", 5))),
              ":2: column 1: \"\\x01\\xff\" is not a number");
}

// However the input is cut into chunks and however many threads parse
// them, the table, its level codes, its line numbers and its first error
// are the same.
TEST(Chunks, ReadingDoesNotDependOnChunksOrThreads) {
    std::string table = "id,tag,flag,x\n";
    // Every eleventh label has a line break inside its quotes and every fifth row is followed by a
    // blank line, so cuts can fall in awkward places and lines outnumber rows. The steps of 7
    // modulo 13 bring the levels in the order 0, 7, 1, 8, so codes given by name order would show.
    for (int i = 0; i < 300; ++i) {
        table += (i % 11 == 0 ? "\"r\n" + std::to_string(i) + "\"" : "r" + std::to_string(i)) +
                 "," + "level" + std::to_string((i * 7) % 13) + "," + (i % 3 ? "yes" : "0") + "," +
                 std::to_string(i * 0.25) + (i % 5 ? "\n" : "\r\n\n");
    }
    const std::vector<ColumnType> types = {kind(PLOVRIN_NOMINAL), kind(PLOVRIN_SYMMETRIC_BINARY),
                                           kind(PLOVRIN_QUANTITATIVE)};
    // This reading, with the default chunks and threads, is what all the others are compared with.
    const TableText whole = read_text(table, with_labels(), {}, types);
    ASSERT_TRUE(whole.ok) << whole.error;
    ASSERT_EQ(whole.rows, 300u);
    // The first levels in file order get the first codes.
    EXPECT_EQ(whole.values[0], 0x0u);                 // level0
    // Each row has three values, so index 3 is the tag of the second row, whose level is the
    // second to appear and has code 1.
    EXPECT_EQ(whole.values[3], 0x3FF0000000000000u);  // level7
    const std::string bad = table + "last,level1,maybe,1\n";
    const TableText bad_whole = read_text(bad, with_labels(), {}, types);
    ASSERT_FALSE(bad_whole.ok);
    for (const std::size_t batch : {1, 7, 64, 1000}) {
        for (const unsigned threads : {1u, 3u}) {
            const TableText t = read_text(table, with_labels(), {}, types, batch, 4, threads);
            ASSERT_TRUE(t.ok) << t.error;
            EXPECT_EQ(t.values, whole.values) << batch << " " << threads;
            EXPECT_EQ(t.labels, whole.labels) << batch << " " << threads;
            // The bad table is read with the same cuts and threads, and the whole message must
            // agree, line and column included.
            EXPECT_EQ(message(read_text(bad, with_labels(), {}, types, batch, 4, threads)),
                      message(bad_whole));
        }
    }
}

}  // namespace
