// The lists of --types and --weights, from the command line or files;
// weights passed on unchecked; the warning about binary columns.
#include <gtest/gtest.h>

#include "tool_run.h"

namespace {

TEST(Options, ListsAreTrimmedAlikeAndMayComeFromFiles) {
    const std::string input = "1,0,2\n1,1,5\n0,0,3\n";
    const Outcome plain =
        run_tool({"--mixed", "--types", "asym,sym,quant", "--weights", "1,2,0.5"}, input);
    ASSERT_EQ(plain.status, 0) << plain.err;
    const std::vector<double> expected = reference(
        with_reference({{1, 0, 2}, {1, 1, 5}, {0, 0, 3}}, 0), 3, PLOVRIN_MIXED_MODE,
        PLOVRIN_EUCLIDEAN,
        {PLOVRIN_ASYMMETRIC_BINARY, PLOVRIN_SYMMETRIC_BINARY, PLOVRIN_QUANTITATIVE}, {1, 2, 0.5});
    ASSERT_EQ(plain.out, expected_lines({"2", "3"}, expected));
    const ScratchFile types("asym\n  sym , quant\r\n\r\n", "types"),
        weights("1, 2\n0.5", "weights");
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
        codes[j] = j % 3 == 0 ? PLOVRIN_NOMINAL : PLOVRIN_QUANTITATIVE;
        w[j] = 1 + static_cast<double>(j % 4) / 4;
        types += codes[j] == PLOVRIN_NOMINAL ? "nominal\n" : "quant\n";
        weights += std::to_string(w[j]) + (j % 10 == 9 ? "\n" : ",");
        for (std::size_t i = 0; i < 3; ++i) rows[i][j] = static_cast<double>((i * 7 + j) % 5);
    }
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < p; ++j)
            table += (j ? "," : "") + std::to_string(static_cast<int>(rows[i][j]));
        table += "\n";
    }
    const ScratchFile types_file(types, "types"), weights_file(weights, "weights"),
        table_file(table);
    const Outcome run =
        run_tool({"--mixed", "--types", "@" + types_file.path, "--weights", "@" + weights_file.path,
                  "--no-header", "--bits", table_file.path});
    ASSERT_EQ(run.status, 0) << run.err;
    // Nominal cells are text levels: their codes differ from the numbers,
    // their equalities do not.
    const std::vector<double> expected =
        reference(with_reference(rows, 0), 3, PLOVRIN_MIXED_MODE, PLOVRIN_EUCLIDEAN, codes, w);
    const std::vector<Line> lines = lines_of(run.out);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].pattern, bits(expected[0]));
    EXPECT_EQ(lines[1].pattern, bits(expected[1]));
}

// Weights that the tool refuses by default go to the library as they are.
TEST(Options, RawWeightsArePassedOnAsTheLibraryTakesThem) {
    const auto raw = [](const char* weights) {
        return std::vector<std::string>{"--mixed",   "--types", "quant,quant",
                                        "--weights", weights,   "--raw-weights"};
    };
    const std::string marker =
        "plovrin: 1 of 1 results is the undefined marker -1: the weights of "
        "the variables that take part sum to 0.5 or less";
    const std::string raw_marker = marker + ", or negative weights make a quotient of -1\n";
    expect_successes({
        {raw("2,-0.5"), "0,0\n1,2\n", "2\t0.6666666666666666\n"},
        {raw("2,-1"), "0,0\n1,2\n", "2\t0\n"},
        {raw("1,-1"), "0,0\n1,2\n", "2\t-1\n", raw_marker},
        {raw("2,nan"), "0,0\n1,2\n", "2\tnan\n"},
        {raw("0,-0"), "0,0\n1,2\n", "2\t-1\n", raw_marker},
        // A real result of -1 that reads as the marker.
        {raw("2,-0.5"), "0,0\n0,3\n", "2\t-1\n", raw_marker},
        // Negative zero is not refused.
        {{"--mixed", "--types", "quant", "--weights", "-0"}, "0\n1\n", "2\t-1\n", marker + "\n"},
    });
}

// Weights are not scale-free: where the weights of the variables that take
// part sum to 0.5 or less, the result is the undefined marker. The tool
// counts those results (exit status 0).
TEST(Options, ResultsThatAreTheUndefinedMarkerAreCounted) {
    const std::string why =
        " the undefined marker -1: the weights of the variables that take part "
        "sum to 0.5 or less\n";
    std::string twelve = "a,b,c,d,e\n", all = "";
    for (int i = 0; i < 12; ++i) {
        twelve += std::to_string(i) + ",1,2,3," + std::to_string(i % 4) + "\n";
        if (i > 0) all += std::to_string(i + 1) + "\t-1\n";
    }
    const std::vector<std::string> tenths = {"--mixed", "--types", "quant,quant,quant,quant,quant",
                                             "--weights", "0.1,0.1,0.1,0.1,0.1"};
    const std::vector<std::string> asym = {"--mixed", "--types", "asym,asym"};
    const std::string pairs = "0,0\n0,0\n1,0\n0,1\n";
    expect_successes({
        {tenths, twelve, all, "plovrin: 11 of 11 results are" + why},
        {asym, pairs, "2\t-1\n3\t1\n4\t1\n", "plovrin: 1 of 3 results is" + why},
        {{"--mixed", "--types", "asym,asym", "--all-pairs"},
         pairs,
         ",1,2,3,4\n1,0,-1,1,1\n2,-1,0,1,1\n3,1,1,0,1\n4,1,1,1,0\n",
         "plovrin: 1 of 6 pairs is" + why},
        {{"--mixed", "--types", "asym,asym", "--nearest", "5"},
         pairs,
         "3\t1\n4\t1\n",
         "plovrin: left out of --nearest: 1 row whose dissimilarity is undefined (-1) and 0 rows "
         "whose dissimilarity is NaN\n"},
        {{"--mixed", "--types", "asym,asym", "--weights", "0.5,0.5"}, "1,1\n1,0\n", "2\t0.5\n"},
    });
}

// Binary values other than 0 and 1 make their pairs drop out in silence in
// the library; the tool says so, once per column, and changes no result.
TEST(Options, BinaryColumnsWithOtherValuesAreReported) {
    const std::string tail = "; a pair holding one takes no part in this variable\n";
    expect_successes({
        {{"--mixed", "--types", "sym,sym"},
         "1,2\n2,1\n",
         "2\t-1\n",
         "plovrin: warning: column 1 (symmetric binary): 1 value is neither 0 nor 1" + tail +
             "plovrin: warning: column 2 (symmetric binary): 1 value is neither 0 nor 1" + tail +
             "plovrin: 1 of 1 results is the undefined marker -1: the weights of the variables "
             "that take part sum to 0.5 or less\n"},
        {{"--mixed", "--types", "a=asym,b=quant", "--labels"},
         "id,a,b\nr,1,0\ns,2,1\nt,2,2\nu,0.5,3\n",
         "s\t1\nt\t2\nu\t3\n",
         "plovrin: warning: column 2 (\"a\", asymmetric binary): 3 values are neither 0 nor 1" +
             tail},
        {{"--mixed", "--types", "sym,quant", "--missing", "nan"},
         "1,0\n,1\nnan,2\n",
         "2\t1\n3\t2\n",
         ""},
        {{"--mixed", "--types", "sym,sym", "--no-header"}, "yes,no\nno,0\n", "2\t0.5\n", ""},
    });
}

}  // namespace
