// Tables as people keep them: text categories, types by column name, any
// reference row, the nearest rows, every pair, and threads, which change
// no bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "tool_run.h"

namespace {

// A table of text categories, with the library's view of it.
const char* const people =
    "id,age,sex,smoker,blood,weight\n"
    "ann,34,f,yes,A,61.5\n"
    "bob,,m,no,B,80\n"
    "cy,29, f ,Y,AB,55\n"
    "dee,41,F,n,A,70\n"
    "eve,34,f,TRUE,O,61.5\n";
// Labels in file order: index i here is the data row the tool numbers i + 1.
const std::vector<std::string> people_names = {"ann", "bob", "cy", "dee", "eve"};
// Stands for an empty cell, such as bob's age, once --missing nan is given.
const double nan = std::numeric_limits<double>::quiet_NaN();
// The table as the library must see it, label column dropped. In sex and blood a level's code is
// its order of first appearance, so A, B, AB, O become 0, 1, 2, 3. Spaces around a level do not
// count but case does: cy's " f " is 0 like ann's f, while dee's F is a third level, 2. The smoker
// words yes, Y and TRUE all become 1, no and n become 0.
const std::vector<std::vector<double>> people_rows = {{34, 0, 1, 0, 61.5},
                                                      {nan, 1, 0, 1, 80},
                                                      {29, 0, 1, 2, 55},
                                                      {41, 2, 0, 0, 70},
                                                      {34, 0, 1, 3, 61.5}};
// One type per data column, in the order age, sex, smoker, blood, weight.
const std::vector<std::int32_t> people_types = {PLOVRIN_QUANTITATIVE, PLOVRIN_NOMINAL,
                                                PLOVRIN_ASYMMETRIC_BINARY, PLOVRIN_NOMINAL,
                                                PLOVRIN_QUANTITATIVE};
// --types leaves out age and weight, which must then count as quantitative, as people_types says.
const std::vector<std::string> people_args = {
    "--labels", "--mixed", "--missing", "nan", "--types", "sex=nominal,smoker=asym,blood=nominal"};

// Takes `args` by value, so shared lists such as people_args stay unchanged. The additions go
// last, which lets a file path follow the options.
std::vector<std::string> args_with(std::vector<std::string> args,
                                   const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

TEST(Tables, TextCategoriesAndTypesByName) {
    const Outcome run = run_tool(args_with(people_args, {"--bits"}), people);
    ASSERT_EQ(run.status, 0) << run.err;
    // The first row is the reference, so four results come back and expected[k] belongs to data
    // row k + 1: expected[0] is bob's.
    const std::vector<double> expected = reference(
        with_reference(people_rows, 0), 5, PLOVRIN_MIXED_MODE, PLOVRIN_EUCLIDEAN, people_types);
    const std::vector<Line> lines = lines_of(run.out);
    ASSERT_EQ(lines.size(), 4u);
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(lines[k].name, people_names[k + 1]);
        // Bit patterns are compared because bob's missing age could otherwise let a NaN or a
        // rounding difference go unnoticed.
        EXPECT_EQ(lines[k].pattern, bits(expected[k])) << people_names[k + 1];
    }
    // The same types by position.
    const Outcome positional = run_tool({"--labels", "--mixed", "--missing", "nan", "--types",
                                         "quant,nominal,asym,nominal,quant", "--bits"},
                                        people);
    // Naming the columns and listing every type in order must give the same bytes.
    EXPECT_EQ(positional.out, run.out);
    // A binary column whose type names its two values.
    const Outcome named =
        run_tool({"--labels", "--mixed", "--types", "sex=sym:f/m"}, "id,sex\na,f\nb,m\nc,f\n");
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(named.out, "b\t1\nc\t0\n");
}

// Rows that stand before the reference need it for their result although they are read first. Each
// choice is therefore run on a file and on standard input, and both must print the same.
TEST(Tables, TheReferenceRowByNumberOrLabel) {
    struct Case {
        std::vector<std::string> more;
        std::size_t reference;
    };
    // With --labels, --reference is a label and --reference-row a number.
    const Case cases[] = {{{"--reference", "ann"}, 0},   {{"--reference", "dee"}, 3},
                          {{"--reference", "eve"}, 4},   {{"--reference=bob"}, 1},
                          {{"--reference-row", "3"}, 2}, {{"--reference-row=5"}, 4},
                          {{"--reference-row", "1"}, 0}};
    const ScratchFile file(people);
    for (const Case& c : cases) {
        const std::vector<double> expected =
            reference(with_reference(people_rows, c.reference), 5, PLOVRIN_MIXED_MODE,
                      PLOVRIN_EUCLIDEAN, people_types);
        // The other rows keep their file order, so names and results pair up by index. With dee as
        // the reference the names are ann, bob, cy, eve.
        std::vector<std::string> names;
        for (std::size_t i = 0; i < 5; ++i) {
            if (i != c.reference) names.push_back(people_names[i]);
        }
        // From a file that can be read again, and from standard input.
        const Outcome from_file = run_tool(args_with(args_with(people_args, c.more), {file.path}));
        EXPECT_EQ(from_file.status, 0) << from_file.err;
        EXPECT_EQ(from_file.out, expected_lines(names, expected)) << c.more[0];
        const Outcome piped = run_tool(args_with(people_args, c.more), people);
        // The file's output has already been held against the library, so equality with it is
        // enough here.
        EXPECT_EQ(piped.out, from_file.out) << c.more[0];
    }
    const std::vector<std::vector<double>> rows = {{0, 0}, {3, 4}, {1, 1}, {6, 8}};
    const char* const table = "0,0\n3,4\n1,1\n6,8\n";
    // Without --labels, both take a number.
    for (const char* option : {"--reference", "--reference-row"}) {
        for (std::size_t r = 0; r < rows.size(); ++r) {
            // The option counts data rows from 1, the loop from 0. For r = 0 the Euclidean results
            // are 5, the square root of 2, and 10.
            const Outcome run = run_tool({option, std::to_string(r + 1)}, table);
            std::vector<std::string> names;
            for (std::size_t i = 0; i < rows.size(); ++i) {
                if (i != r) names.push_back(std::to_string(i + 1));
            }
            EXPECT_EQ(run.out,
                      expected_lines(names, reference(with_reference(rows, r), 4,
                                                      PLOVRIN_METRIC_MODE, PLOVRIN_EUCLIDEAN)))
                << option << " " << r;
        }
    }
    // A repeated label is a warning, not an error: status stays 0. The first b, with value 1, is
    // the reference; the later b, with value 5, is still printed as an ordinary row, at distance
    // 4.
    const Outcome twice =
        run_tool({"--labels", "--no-header", "--reference", "b"}, "a,0\nb,1\nb,5\n");
    EXPECT_EQ(twice.status, 0);
    EXPECT_EQ(twice.out, "a\t1\nb\t4\n");
    EXPECT_EQ(
        twice.err,
        "plovrin: warning: the reference row's label \"b\" labels 1 later row too; the first row "
        "of that label is the reference\n");
}

// In the first case the distances from 0 are 5, 2, 2, NaN, 1, 1 for rows 2 to 7. Rows 6 and 7 tie
// at 1 and come first, then row 3 takes the last place from row 4, which ties with it at 2 but
// stands later. In the second case 10 is more than the three candidates, so all three are printed
// and nothing is reported.
TEST(Tables, NearestRowsAscendingTiesInFileOrder) {
    // The weighted case, against 0,1: row 2 shares a 0 in the asymmetric column, which then does
    // not count, and the remaining weight of 0.5 is too little for a defined result. Row 3 gives 1
    // / 1.5 = 0.667 and row 6 gives (1 + 0.5) / 1.5 = 1. Row 4 gives 2 / 1.5 = 1.333 and misses
    // the two places. Undefined and NaN rows are counted in the message, never selected; a plain
    // sort would put -1 first.
    expect_successes({
        {{"--nearest", "3", "--metric", "manhattan"},
         "0\n5\n-2\n2\nnan\n1\n-1\n",
         "6\t1\n7\t1\n3\t2\n",
         "plovrin: left out of --nearest: 0 rows whose dissimilarity is undefined (-1) and 1 row "
         "whose dissimilarity is NaN\n"},
        {{"--nearest", "10", "--reference", "3", "--metric", "manhattan"},
         "0\n5\n-2\n2\n",
         "1\t2\n4\t4\n2\t7\n",
         ""},
        {{"--nearest", "2", "--mixed", "--types", "asym,quant", "--weights", "1,0.5"},
         "0,1\n0,5\n1,1\n1,3\n1,nan\n1,2\n",
         "3\t0.6666666666666666\n6\t1\n",
         "plovrin: left out of --nearest: 1 row whose dissimilarity is undefined (-1) and 1 row "
         "whose dissimilarity is NaN\n"},
        {{"--nearest", "1", "--labels", "--no-header", "--reference", "c"},
         "a,0\nb,1\nc,3\nd,4\n",
         "d\t1\n",
         ""},
    });
}

// The selection knows rows by number; their labels are kept as the table
// streams. A table of 600,000 labelled rows, with ties, against the
// library's own results sorted here.
TEST(Tables, NearestRowsKeepTheirLabelsAcrossTheTable) {
    const std::size_t n = 600000;
    std::vector<std::vector<double>> rows;
    std::string table = "id,x,y\n";
    for (std::size_t i = 0; i < n; ++i) {
        // There are at most 1009 * 13 = 13117 different pairs (x, y) for 600,000 rows, so ties are
        // certain. Quarters and small whole numbers are exact in binary, so equal sums are exactly
        // equal.
        const double x = static_cast<double>(i * 7919 % 1009) / 4, y = static_cast<double>(i % 13);
        rows.push_back({x, y});
        // 1000003 is prime and larger than n, so every label is different, and labels do not rise
        // with the row number. A label attached to the wrong row cannot pass by chance.
        table += "row-" + std::to_string(i * 31 % 1000003) + "," + shortest(x) + "," + shortest(y) +
                 "\n";
    }
    const std::vector<double> all = library_results(with_reference(rows, 0), n, PLOVRIN_METRIC_MODE,
                                                    PLOVRIN_MANHATTAN, {1, 1}, {1, 1});
    std::vector<std::pair<double, std::size_t>> order;
    // Row 0 is the reference and has no result, hence the shift by one between `all` and the row
    // index.
    for (std::size_t j = 1; j < n; ++j) order.push_back({all[j - 1], j});
    // Only the dissimilarity is compared. Pairs were added in file order and the sort is stable,
    // so ties stay in that order, as the tool must print them.
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    const ScratchFile file(table);
    // One small selection, and one that holds more than a tenth of the table.
    for (const std::size_t k : {std::size_t{5}, std::size_t{70000}}) {
        std::string want;
        for (std::size_t m = 0; m < k; ++m) {
            want += "row-" + std::to_string(order[m].second * 31 % 1000003) + "\t" +
                    shortest(order[m].first) + "\n";
        }
        const Outcome run = run_tool(
            {"--labels", "--metric", "manhattan", "--nearest", std::to_string(k), file.path});
        EXPECT_EQ(run.status, 0) << run.err;
        // A plain comparison keeps a failure from printing up to 70,000 lines twice.
        EXPECT_TRUE(run.out == want) << k;
    }
}

// Entry (i, j) of the square is the library's result for row j with row i
// as the reference when i < j, the same value mirrored below the diagonal.
TEST(Tables, AllPairsAreTheLibrarysOwnResults) {
    std::vector<std::vector<double>> rows;
    std::string table;
    for (int i = 0; i < 150; ++i) {
        // Eighths are exact in binary. Every seventh row, from i = 3 on, has no level and is
        // written as an empty cell. The numbers in `c` need not be the tool's own codes, as
        // nominal values are only tested for equality.
        const double a = (i * 37 % 101) / 8.0, b = i % 2, c = i % 7 == 3 ? nan : i % 5;
        rows.push_back({a, b, c});
        table += "r" + std::to_string(i) + "," + shortest(a) + "," + (b ? "yes" : "no") + "," +
                 (std::isnan(c) ? "" : "L" + shortest(c)) + "\n";
    }
    // A NaN in a quantitative column of the last row.
    table += "last,nan,no,L1\n";
    // The codes follow the row just written: "no" is 0 and L1 is 1.
    rows.push_back({nan, 0, 1});
    const std::size_t n = rows.size();
    const std::vector<std::string> args = {"--all-pairs",       "--bits",    "--labels",
                                           "--no-header",       "--mixed",   "--types",
                                           "quant,sym,nominal", "--missing", "nan"};
    const Outcome one = run_tool(args, table);
    ASSERT_EQ(one.status, 0) << one.err;
    const Outcome threads = run_tool(args_with(args, {"--threads", "4"}), table);
    EXPECT_EQ(threads.out, one.out);

    // Cut the square into cells. Splitting at bare commas is enough because these labels and
    // hexadecimal patterns hold no comma or quote.
    std::vector<std::vector<std::string>> cells;
    std::size_t from = 0;
    while (from < one.out.size()) {
        const std::size_t lf = one.out.find('\n', from);
        std::vector<std::string> row;
        std::size_t at = from;
        for (;;) {
            const std::size_t comma = one.out.find(',', at);
            // A comma beyond the line feed belongs to the next row, so the current cell is the
            // last of its row.
            if (comma == std::string::npos || comma > lf) {
                row.push_back(one.out.substr(at, lf - at));
                break;
            }
            row.push_back(one.out.substr(at, comma - at));
            at = comma + 1;
        }
        cells.push_back(row);
        from = lf + 1;
    }
    // One heading row and one heading column surround the square: entry (i, j) is cells[i + 1][j +
    // 1].
    ASSERT_EQ(cells.size(), n + 1);
    // The corner is empty since, without a header, the label column has no name.
    EXPECT_EQ(cells[0][0], "");
    EXPECT_EQ(cells[0][1], "r0");
    EXPECT_EQ(cells[n][0], "last");
    for (std::size_t i = 0; i < n; ++i) {
        ASSERT_EQ(cells[i + 1].size(), n + 1);
        const std::vector<double> expected =
            reference(with_reference(rows, i), n, PLOVRIN_MIXED_MODE, PLOVRIN_EUCLIDEAN,
                      {PLOVRIN_QUANTITATIVE, PLOVRIN_SYMMETRIC_BINARY, PLOVRIN_NOMINAL});
        // Maps a result's position back to its row, as the reference row is skipped. For i = 2 the
        // list is 0, 1, 3, 4 and so on, so expected[2] belongs to row 3.
        std::vector<std::size_t> others;
        for (std::size_t j = 0; j < n; ++j) {
            if (j != i) others.push_back(j);
        }
        for (std::size_t k = 0; k < others.size(); ++k) {
            const std::size_t j = others[k];
            // Pairs with an earlier row were checked, in both places, when that row was the
            // reference.
            if (j < i) continue;
            // Room for "0x", 16 digits and the closing zero byte.
            char want[19];
            std::snprintf(want, sizeof want, "0x%016llX",
                          static_cast<unsigned long long>(bits(expected[k])));
            EXPECT_EQ(cells[i + 1][j + 1], want) << i << " " << j;
            EXPECT_EQ(cells[j + 1][i + 1], want) << j << " " << i;
        }
        // The diagonal is positive zero even for rows that hold a NaN.
        EXPECT_EQ(cells[i + 1][i + 1], "0x0000000000000000");
    }
}

// Where both rows hold a NaN, entry (i, j) and its mirror carry the NaN of
// the call with the earlier row as the reference.
TEST(Tables, AllPairsNanComesFromTheEarlierRow) {
    // The sign bit shows which row's NaN was kept: 0xFFF8 for -nan, 0x7FF8 for nan. Swapping the
    // two rows flips both mirrored cells. The last case shows that computing the lower cell with
    // row 2 as the reference would give 0x7FF8 there, so it has to be copied from above the
    // diagonal.
    expect_successes({
        {{"--all-pairs", "--bits"},
         "-nan\nnan\n",
         ",1,2\n1,0x0000000000000000,0xFFF8000000000000\n2,0xFFF8000000000000,"
         "0x0000000000000000\n"},
        {{"--all-pairs", "--bits"},
         "nan\n-nan\n",
         ",1,2\n1,0x0000000000000000,0x7FF8000000000000\n2,0x7FF8000000000000,"
         "0x0000000000000000\n"},
        // The later row as the reference gives the other NaN.
        {{"--reference", "2", "--bits"}, "-nan\nnan\n", "1\tnan\t0x7FF8000000000000\n"},
    });
}

TEST(Tables, AllPairsNamesAreCsvCells) {
    // A name with a comma or a quote must be quoted again, with inner quotes doubled, or the
    // square would gain columns. Here the header names the label column, so the corner reads
    // "name".
    const Outcome run =
        run_tool({"--all-pairs", "--labels"}, "name,x\n\"a,b\",0\n\"say \"\"hi\"\"\",3\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "name,\"a,b\",\"say \"\"hi\"\"\"\n\"a,b\",0,3\n\"say \"\"hi\"\"\",3,0\n");
    const Outcome numbers = run_tool({"--all-pairs", "--metric", "manhattan"}, "0\n1\n3\n");
    EXPECT_EQ(numbers.out, ",1,2,3\n1,0,1,3\n2,1,0,2\n3,3,2,0\n");
}

// Threads share rounds of chunks; a table of several chunks (more than a
// megabyte) with text levels checks that their codes, and so every bit,
// stay the same.
TEST(Tables, ThreadsChangeNoBit) {
    // As 97 is prime and does not divide 7919, the first 97 rows already bring in all 97 levels,
    // in scrambled order.
    std::string table = "id,level,flag,x,y\n";
    for (int i = 0; i < 150000; ++i) {
        table += "row" + std::to_string(i) + ",L" + std::to_string(i * 7919 % 97) + "," +
                 (i % 3 ? "yes" : "no") + "," + shortest(i * 0.001) + "," + shortest(std::sin(i)) +
                 "\n";
    }
    const ScratchFile file(table);
    // The three tasks are every row against the first, a selection, and a reference deep in the
    // table: row31337 is data row 31338.
    for (const std::vector<std::string>& task :
         {std::vector<std::string>{}, {"--nearest", "50"}, {"--reference", "row31337"}}) {
        std::vector<std::string> args = {"--labels", "--mixed", "--types", "level=nominal,flag=sym",
                                         "--bits"};
        args.insert(args.end(), task.begin(), task.end());
        args.push_back(file.path);
        const Outcome one = run_tool(args);
        ASSERT_EQ(one.status, 0) << one.err;
        // The thread option lands after the file path, so this also needs options to be accepted
        // there.
        const Outcome four = run_tool(args_with(args, {"--threads", "4"}));
        EXPECT_EQ(four.status, 0) << four.err;
        EXPECT_EQ(four.out, one.out);
        // Two empty outputs would be equal too; this rules that out.
        EXPECT_GT(one.out.size(), 20u);
    }
}

}  // namespace
