// The options around the library's arguments: delimiters, lists and their
// files, weight checks, missing tokens, and the warning about binary
// columns. Refusals print a message on standard error and nothing on
// standard output.
#include <gtest/gtest.h>

#include "tool_run.h"

namespace {

const std::string usage = "\nTry 'plovrin --help'.\n";

TEST(Options, DelimitersThatNumbersAreWrittenWithAreRefused) {
    const std::string refusal = "plovrin: --delimiter takes one character that is not part of a number (a digit, "
                                "'.', 'e', 'E', '+' or '-'), a quote or a line break, or \"tab\"" + usage;
    for (const char* d : {"e", "E", "0", "5", "9", ".", "+", "-", "\"", "\r", "\n", "::", ""}) {
        const Outcome run = run_tool({"--delimiter", d}, "0e0\n3e4\n");
        EXPECT_EQ(run.status, 2) << d;
        EXPECT_EQ(run.err, refusal) << d;
        EXPECT_EQ(run.out, "") << d;
    }
    struct Case {
        const char* delimiter;
        const char* input;
    };
    const Case accepted[] = {{";", "0;0\n3;4\n"}, {"|", "0|0\n3|4\n"}, {" ", "0 0\n3 4\n"}, {"x", "0x0\n3x4\n"},
                             {"tab", "0\t0\n3\t4\n"}};
    for (const Case& c : accepted) {
        const Outcome run = run_tool({"--delimiter", c.delimiter}, c.input);
        EXPECT_EQ(run.status, 0) << c.delimiter << run.err;
        EXPECT_EQ(run.out, "2\t5\n") << c.delimiter;
    }
}

TEST(Options, ListsAreTrimmedAlikeAndMayComeFromFiles) {
    const std::string input = "1,0,2\n1,1,5\n0,0,3\n";
    const Outcome plain = run_tool({"--mixed", "--types", "asym,sym,quant", "--weights", "1,2,0.5"}, input);
    ASSERT_EQ(plain.status, 0) << plain.err;
    const std::vector<double> expected =
        reference(with_reference({{1, 0, 2}, {1, 1, 5}, {0, 0, 3}}, 0), 3, 1, 0, {1, 2, 4}, {1, 2, 0.5});
    ASSERT_EQ(plain.out, expected_lines({"2", "3"}, expected));
    const ScratchFile types("asym\n  sym , quant\r\n\r\n", "types"), weights("1, 2\n0.5", "weights");
    const std::vector<std::vector<std::string>> forms = {
        {"--types", "asym, sym , quant", "--weights", " 1 ,2,\t0.5 "},
        {"--types=asym,\tsym,quant ", "--weights=1 , 2 , 0.5"},
        {"--types", "@" + types.path, "--weights", "@" + weights.path},
    };
    for (const auto& form : forms) {
        std::vector<std::string> args = {"--mixed"};
        args.insert(args.end(), form.begin(), form.end());
        const Outcome run = run_tool(args, input);
        EXPECT_EQ(run.status, 0) << form[1] << run.err;
        EXPECT_EQ(run.out, plain.out) << form[1];
    }
}

// More types than a command line can hold come from a file.
TEST(Options, WideTablesAreDescribedInFiles) {
    const std::size_t p = 100000;
    std::string types, weights, table;
    std::vector<std::vector<double>> rows(3, std::vector<double>(p));
    std::vector<std::int32_t> codes(p);
    std::vector<double> w(p);
    for (std::size_t j = 0; j < p; ++j) {
        codes[j] = j % 3 == 0 ? 3 : 4;
        w[j] = 1 + static_cast<double>(j % 4) / 4;
        types += codes[j] == 3 ? "nominal\n" : "quant\n";
        weights += std::to_string(w[j]) + (j % 10 == 9 ? "\n" : ",");
        for (std::size_t i = 0; i < 3; ++i) rows[i][j] = static_cast<double>((i * 7 + j) % 5);
    }
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < p; ++j) table += (j ? "," : "") + std::to_string(static_cast<int>(rows[i][j]));
        table += "\n";
    }
    const ScratchFile types_file(types, "types"), weights_file(weights, "weights"), table_file(table);
    const Outcome run = run_tool({"--mixed", "--types", "@" + types_file.path, "--weights", "@" + weights_file.path,
                                  "--no-header", "--bits", table_file.path});
    ASSERT_EQ(run.status, 0) << run.err;
    // Nominal cells are text levels: their codes differ from the numbers,
    // their equalities do not.
    const std::vector<double> expected = reference(with_reference(rows, 0), 3, 1, 0, codes, w);
    const std::vector<Line> lines = lines_of(run.out);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].pattern, bits(expected[0]));
    EXPECT_EQ(lines[1].pattern, bits(expected[1]));
}

TEST(Options, WeightsThatMakeTheMarkerAmbiguousAreRefusedUnlessRaw) {
    for (const char* w : {"-0.5", "nan", "-nan", "inf", "-inf", "-1e-300"}) {
        const Outcome run = run_tool({"--mixed", "--types", "quant,quant", "--weights", std::string("2,") + w},
                                     "0,0\n1,2\n");
        EXPECT_EQ(run.status, 2) << w;
        EXPECT_EQ(run.err, std::string("plovrin: weight \"") + w +
                               "\" in --weights is negative, NaN or infinite, which can make a result read as "
                               "the undefined marker -1 (--raw-weights passes it on)" + usage);
        EXPECT_EQ(run.out, "");
    }
    // With --raw-weights, as the library takes them.
    struct Case {
        const char* weights;
        const char* out;
    };
    const Case raw[] = {
        {"2,-0.5", "2\t0.6666666666666666\n"},
        {"2,-1", "2\t0\n"},
        {"1,-1", "2\t-1\n"},
        {"2,nan", "2\tnan\n"},
        {"0,-0", "2\t-1\n"},
    };
    for (const Case& c : raw) {
        const Outcome run = run_tool({"--mixed", "--types", "quant,quant", "--weights", c.weights, "--raw-weights"},
                                     "0,0\n1,2\n");
        EXPECT_EQ(run.status, 0) << c.weights << run.err;
        EXPECT_EQ(run.out, c.out) << c.weights;
    }
    // The issue's own case: a real result of -1 that reads as the marker.
    const Outcome marker = run_tool({"--mixed", "--types", "quant,quant", "--weights", "2,-0.5", "--raw-weights"},
                                    "0,0\n0,3\n");
    EXPECT_EQ(marker.out, "2\t-1\n");
    const Outcome zero = run_tool({"--mixed", "--types", "quant", "--weights", "-0"}, "0\n1\n");
    EXPECT_EQ(zero.status, 0) << zero.err;
    EXPECT_EQ(zero.out, "2\t-1\n");
}

TEST(Options, MissingTokens) {
    struct Case {
        std::vector<std::string> args;
        const char* input;
        const char* out;
    };
    const Case cases[] = {
        {{"--missing", "nan"}, "0,0\nNA,1\nN/A,1\nnull,1\n?,1\n3,4\n", "2\tnan\n3\tnan\n4\tnan\n5\tnan\n6\t5\n"},
        {{"--missing", "nan", "--na-values", " -, missing "}, "0,0\n-,1\nmissing,1\n3,4\n",
         "2\tnan\n3\tnan\n4\t5\n"},
        {{"--missing", "nan", "--mixed", "--types", "nominal,sym"}, "A,1\nNA,1\nA,?\n", "2\t0.5\n3\t0\n"},
    };
    for (const Case& c : cases) {
        const Outcome run = run_tool(c.args, c.input);
        EXPECT_EQ(run.status, 0) << c.input << run.err;
        EXPECT_EQ(run.out, c.out) << c.input;
    }
    const Outcome strict = run_tool({}, "0,0\nNA,1\n");
    EXPECT_EQ(strict.status, 1);
    EXPECT_EQ(strict.err, "plovrin: standard input:2: column 1: \"NA\" is not a number\n");
    EXPECT_EQ(strict.out, "");
    const Outcome own = run_tool({"--missing", "nan", "--na-values", "-"}, "0,0\nNA,1\n");
    EXPECT_EQ(own.status, 1);
    EXPECT_EQ(own.err, "plovrin: standard input:2: column 1: \"NA\" is not a number\n");
    const Outcome alone = run_tool({"--na-values", "NA"}, "0\n");
    EXPECT_EQ(alone.status, 2);
    EXPECT_EQ(alone.err, "plovrin: --na-values needs --missing nan" + usage);
}

// Binary values other than 0 and 1 make their pairs drop out in silence in
// the library; the tool says so, once per column, and changes no result.
TEST(Options, BinaryColumnsWithOtherValuesAreReported) {
    struct Case {
        std::vector<std::string> args;
        const char* input;
        const char* out;
        std::string err;
    };
    const std::string tail = "; a pair holding one takes no part in this variable\n";
    const Case cases[] = {
        {{"--mixed", "--types", "sym,sym"}, "1,2\n2,1\n", "2\t-1\n",
         "plovrin: warning: column 1 (symmetric binary): 1 value is neither 0 nor 1" + tail +
             "plovrin: warning: column 2 (symmetric binary): 1 value is neither 0 nor 1" + tail},
        {{"--mixed", "--types", "a=asym,b=quant", "--labels"}, "id,a,b\nr,1,0\ns,2,1\nt,2,2\nu,0.5,3\n",
         "s\t1\nt\t2\nu\t3\n",
         "plovrin: warning: column 2 (\"a\", asymmetric binary): 3 values are neither 0 nor 1" + tail},
        {{"--mixed", "--types", "sym,quant", "--missing", "nan"}, "1,0\n,1\nnan,2\n", "2\t1\n3\t2\n", ""},
        {{"--mixed", "--types", "sym,sym", "--no-header"}, "yes,no\nno,0\n", "2\t0.5\n", ""},
    };
    for (const Case& c : cases) {
        const Outcome run = run_tool(c.args, c.input);
        EXPECT_EQ(run.status, 0) << c.input;
        EXPECT_EQ(run.out, c.out) << c.input;
        EXPECT_EQ(run.err, c.err) << c.input;
    }
}

}  // namespace
