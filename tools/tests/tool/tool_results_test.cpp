// The tool's results, bit for bit against the literal reference, for the
// example tables and the forms of input it takes; --help and --version.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tool_run.h"

namespace {

const std::vector<std::string> patient_names = {"ada", "ben", "cleo", "dev", "eli", "fay",
                                                "gus", "hal", "ida",  "jon", "kim", "lou"};
// examples/patients.csv as the library sees it: yes is 1, and the blood
// groups are coded by first appearance (A 0, O 1, B 2, AB 3).
const std::vector<std::vector<double>> patients = {
    {1, 1, 0, 34, 37.2}, {0, 0, 0, 41, 38.9}, {1, 1, 1, 29, 36.6}, {0, 1, 2, 52, 37.0},
    {1, 0, 0, 34, 37.2}, {0, 1, 3, 45, 36.9}, {1, 0, 1, 61, 39.4}, {0, 0, 2, 38, 37.1},
    {0, 1, 0, 27, 36.8}, {1, 0, 3, 57, 38.2}, {0, 1, 1, 33, 37.4}, {1, 1, 2, 48, 36.7}};
const std::vector<std::vector<double>> points = {
    {0, 0, 0}, {3, 4, 0}, {1, 1, 1}, {-2, 0.5, 7}, {1e-3, 2.25, -1}};

TEST(Results, ExampleTablesMatchTheReferenceBitForBit) {
    struct Case {
        const char* file;
        std::vector<std::string> args;
        std::int32_t mode, metric;
        std::vector<std::int32_t> types;
        std::vector<double> weights;
        std::string err;
    };
    const std::string named = "smoker=asym, female=sym, blood=nominal";
    const std::int32_t metric = PLOVRIN_METRIC_MODE, mixed = PLOVRIN_MIXED_MODE;
    const std::int32_t euclidean = PLOVRIN_EUCLIDEAN, manhattan = PLOVRIN_MANHATTAN;
    // The patients' columns: smoker, female, blood, age, temperature.
    const std::vector<std::int32_t> kinds = {PLOVRIN_ASYMMETRIC_BINARY, PLOVRIN_SYMMETRIC_BINARY,
                                             PLOVRIN_NOMINAL, PLOVRIN_QUANTITATIVE,
                                             PLOVRIN_QUANTITATIVE};
    // clang-format off
    const Case cases[] = {
        {"points.csv", {}, metric, euclidean, {}, {}},
        {"points.csv", {"--metric", "manhattan"}, metric, manhattan, {}, {}},
        {"points.csv", {"--metric=euclidean"}, metric, euclidean, {}, {}},
        {"patients.csv", {"--labels", "--mixed", "--types", named, "--weights", "age=0.1"},
         mixed, euclidean, kinds, {1, 1, 1, 0.1, 1}},
        {"patients.csv", {"--labels", "--mixed", "--types", "asym,sym,nominal,quant,quant",
                          "--weights", "1,1,1,0.1,1"},
         mixed, euclidean, kinds, {1, 1, 1, 0.1, 1}},
        {"patients.csv", {"--labels", "--mixed", "--types=1,2,3,4,4"},
         mixed, euclidean, kinds, {1, 1, 1, 1, 1}},
        // Every 32-bit code is passed on as it is.
        {"patients.csv", {"--labels", "--mixed", "--types", "0,2,3,-7,1000000"},
         mixed, euclidean, {0, 2, 3, -7, 1000000}, {1, 1, 1, 1, 1},
         "plovrin: warning: column 5 (\"age\", asymmetric binary): 12 values are neither 0 nor 1; "
         "a pair holding one takes no part in this variable\n"},
    };
    // clang-format on
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back("--bits");
        args.push_back(example(c.file));
        const Outcome run = run_tool(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, c.err);
        const bool is_patients = std::string(c.file) == "patients.csv";
        const auto& rows = is_patients ? patients : points;
        const std::vector<double> expected =
            reference(with_reference(rows, 0), rows.size(), c.mode, c.metric, c.types, c.weights);
        const std::vector<Line> lines = lines_of(run.out);
        ASSERT_EQ(lines.size(), expected.size()) << c.file;
        for (std::size_t k = 0; k < expected.size(); ++k) {
            EXPECT_EQ(lines[k].name, is_patients ? patient_names[k + 1] : std::to_string(k + 2));
            EXPECT_EQ(lines[k].pattern, bits(expected[k])) << c.file << " row " << k + 2;
            // The printed text reads back to the same double.
            EXPECT_EQ(bits(std::strtod(lines[k].text.c_str(), nullptr)), bits(expected[k]))
                << lines[k].text;
        }
    }
}

TEST(Results, SpecialValuesAndTheUndefinedMarkerAsStored) {
    std::vector<Success> cases = {
        {{"--metric", "manhattan"},
         "0,inf\n0,inf\n-nan,5\nnan,5\n1,-inf\n",
         "2\tnan\t0x7FF8000000000000\n3\tnan\t0x7FF8000000000000\n4\tnan\t0x7FF8000000000000\n"
         "5\tinf\t0x7FF0000000000000\n"},
        {{},
         "0,inf\n0,inf\n-nan,5\nnan,5\n1,-inf\n",
         "2\t-nan\t0xFFF8000000000000\n3\t-nan\t0xFFF8000000000000\n4\tnan\t0x7FF8000000000000\n"
         "5\tinf\t0x7FF0000000000000\n"},
        {{}, "-0,1\n0,1\n", "2\t0\t0x0000000000000000\n"},
        {{"--mixed", "--types", "nominal", "--weights", "0.5"},
         "1\n2\n",
         "2\t-1\t0xBFF0000000000000\n",
         "plovrin: 1 of 1 results is the undefined marker -1: the weights of the variables that "
         "take part sum to 0.5 or less\n"},
        {{"--mixed", "--types", "nominal", "--weights", "0.75"},
         "1\n2\n",
         "2\t1\t0x3FF0000000000000\n"},
        {{"--mixed", "--types", "sym,quant"}, "0,1.5\n1,4\n", "2\t1.75\t0x3FFC000000000000\n"},
        {{},
         "0,0,0\n1e200,0,0\n1e-200,0,0\n",
         "2\tinf\t0x7FF0000000000000\n3\t0\t0x0000000000000000\n"},
        {{"--metric", "manhattan"},
         "0\n1e200\n1e-200\n",
         "2\t1e+200\t0x6974E718D7D7625A\n3\t1e-200\t0x16687E92154EF7AC\n"},
        // A number that rounds to a subnormal is that subnormal; one that
        // rounds to 0 or to infinity is refused (Refusals).
        {{"--metric", "manhattan"},
         "0\n2.5e-324\n-4.9e-324\n2.4703282292062328e-324\n1.7976931348623158e308\n",
         "2\t5e-324\t0x0000000000000001\n3\t5e-324\t0x0000000000000001\n"
         "4\t5e-324\t0x0000000000000001\n5\t1.7976931348623157e+308\t0x7FEFFFFFFFFFFFFF\n"},
    };
    for (Success& c : cases) c.args.push_back("--bits");
    expect_successes(cases);
}

TEST(Results, InputForms) {
    const std::string bom = "\xEF\xBB\xBF";
    expect_successes({
        {{}, "x,y\n0,0\n3,4\n", "2\t5\n"},
        {{"-"}, "0,0\n3,4\n6,8\n", "2\t5\n3\t10\n"},
        {{"--no-header"}, "0,0\n3,4\n", "2\t5\n"},
        {{"--header"}, "0,0\n0,0\n3,4\n", "2\t5\n"},
        {{"--labels"}, "id,x\nr,1\n\"s, t\",3\n", "s, t\t2\n"},
        {{"--delimiter", ";"}, "0;0\r\n3;4\r\n", "2\t5\n"},
        {{"--delimiter", "tab"}, "a\tb\n0\t0\n3\t4\n", "2\t5\n"},
        {{"--missing", "nan", "--metric", "manhattan"}, "0,1\n,1\n2,3\n", "2\tnan\n3\t4\n"},
        {{}, "1,2\n", ""},
        {{"--labels", "--mixed", "--types", ""},
         "a\nb\n",
         "b\t-1\n",
         "plovrin: 1 of 1 results is the undefined marker -1: the table has no data columns\n"},
        {{"--labels"},
         "a\nb\nc\n",
         "b\t-1\nc\t-1\n",
         "plovrin: 2 of 2 results are the undefined marker -1: the table has no data columns\n"},
        // A byte-order mark is no part of the first cell.
        {{}, bom + "0,0\n3,4\n1,1\n", "2\t5\n3\t1.4142135623730951\n"},
        {{}, bom + "0,0\n3,4\n", "2\t5\n"},
        {{}, bom + "x,y\n0,0\n3,4\n", "2\t5\n"},
        {{"--header"}, "x,0\n3,4\n1,1\n", "2\t3.605551275463989\n"},
        // Text that a column of its type could hold is data.
        {{"--mixed", "--types", "quant,nominal"}, "34,f\n29,m\n31,f\n", "2\t3\n3\t1.5\n"},
        {{"--mixed", "--types", "nominal,nominal", "--no-header"}, "f,A\nm,A\n", "2\t0.5\n"},
        // Delimiters other than the characters of numbers.
        {{"--delimiter", ";"}, "0;0\n3;4\n", "2\t5\n"},
        {{"--delimiter", "|"}, "0|0\n3|4\n", "2\t5\n"},
        {{"--delimiter", " "}, "0 0\n3 4\n", "2\t5\n"},
        {{"--delimiter", "x"}, "0x0\n3x4\n", "2\t5\n"},
        {{"--delimiter", "tab"}, "0\t0\n3\t4\n", "2\t5\n"},
        // Missing tokens, the default ones or those given.
        {{"--missing", "nan"},
         "0,0\nNA,1\nN/A,1\nnull,1\n?,1\n3,4\n",
         "2\tnan\n3\tnan\n4\tnan\n5\tnan\n6\t5\n"},
        {{"--missing", "nan", "--na-values", " -, missing "},
         "0,0\n-,1\nmissing,1\n3,4\n",
         "2\tnan\n3\tnan\n4\t5\n"},
        {{"--missing", "nan", "--mixed", "--types", "nominal,sym"},
         "A,1\nNA,1\nA,?\n",
         "2\t0.5\n3\t0\n"},
        // A nominal cell that reads as nan is missing, not a level: a
        // mismatch even against another.
        {{"--mixed", "--types", "nominal", "--no-header"},
         "nan\nnan\nNaN\n-nan\n",
         "2\t1\n3\t1\n4\t1\n"},
        {{"--mixed", "--types", "nominal", "--no-header"},
         "x\nx\nnan\nnana\n",
         "2\t0\n3\t1\n4\t1\n"},
    });
}

// Without --header or --no-header, a first row of a label and numbers is
// data, as a row of numbers is, but it could be a header of years or codes
// just as well: a warning says how it was read and how to say otherwise.
TEST(Results, AFirstRowThatCouldBeAHeaderIsDataWithAWarning) {
    const std::string warning =
        "plovrin: warning: the first row was read as data, though with its label and numbers it "
        "could be a header: --header reads it as one, --no-header as data without this warning\n";
    const std::string years = "name,2019,2020\na,1,2\nb,4,6\n";
    const std::string m = "--metric=manhattan";
    expect_successes({
        {{m, "--labels"}, years, "a\t4036\nb\t4029\n", warning},
        {{m, "--labels", "--header"}, years, "b\t7\n"},
        {{m, "--labels", "--no-header"}, years, "a\t4036\nb\t4029\n"},
        {{m, "--labels"}, ",2019,2020\na,1,2\n", "a\t4036\n", warning},
        {{m, "--labels"}, "a,1,2\nb,4,6\n", "b\t7\n", warning},
        {{m, "--labels", "--missing", "nan"}, "id,,2020\na,1,2\n", "a\tnan\n", warning},
        // Without labels a row of numbers is data, and a row of names a header.
        {{m}, "2019,2020\n1,2\n", "2\t4036\n"},
        {{m, "--labels"}, "name,x,y\na,1,2\nb,4,6\n", "b\t7\n"},
        // Text a column could hold beside the numbers: no header of numbers.
        {{"--labels", "--mixed", "--types", "nominal,quant"}, "r,f,3\ns,m,5\n", "s\t1.5\n"},
    });
}

TEST(Results, LibraryGivenByPath) {
    const Outcome run =
        run_tool({"--library", PLOVRIN_LIBRARY_FILE, "--metric", "manhattan"}, "1,2\n4,-2\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "2\t7\n");
}

TEST(Results, HelpAndVersion) {
    const Outcome help = run_tool({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: plovrin [OPTIONS] [FILE]\n", 0), 0u);
    // Laid out for a terminal of 80 columns, the options' help in one column.
    for (std::size_t from = 0, lf; (lf = help.out.find('\n', from)) != std::string::npos;
         from = lf + 1) {
        const std::string_view line(help.out.data() + from, lf - from);
        EXPECT_LE(line.size(), 80u) << line;
        // An option's help starts in column 33, at least two blanks after its name.
        if (line.substr(0, 3) == "  -") {
            EXPECT_EQ(line.substr(30, 2), "  ") << line;
            EXPECT_NE(line[32], ' ') << line;
        }
    }
    const Outcome version = run_tool({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "plovrin " PLOVRIN_VERSION "\n");
}

// Labels come out so that every result is one line of two fields.
TEST(Results, LabelsStayOneFieldOnOneLine) {
    struct Label {
        const char* cell;
        const char* printed;
    };
    const Label labels[] = {
        {"plain", "plain"},
        {"with space", "with space"},
        {"\"c\nd\"", "\"c\\nd\""},
        {"\"tab\there\"", "\"tab\\there\""},
        {"\"cr\rlf\"", "\"cr\\rlf\""},
        {"\"\"\"quoted\"\"\"", "\"\\\"quoted\\\"\""},
        {"\"in\"\"side\"", "in\"side"},
        {"back\\slash", "back\\slash"},
        {"\"\"\"a\\b\"", "\"\\\"a\\\\b\""},
        {"\"bell\x07\"", "\"bell\\x07\""},
    };
    std::vector<Success> cases;
    for (const Label& l : labels) {
        cases.push_back({{"--labels", "--no-header", "--metric", "manhattan"},
                         std::string("ref,0\n") + l.cell + ",3\n",
                         std::string(l.printed) + "\t3\n"});
    }
    expect_successes(cases);
}

}  // namespace
