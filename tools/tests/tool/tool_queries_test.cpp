// --queries: the rows of a second file against the table's rows. Every
// value has the bits of one call of the library on the query row followed
// by the table's rows; the queries share the table's columns (by name or by
// position), types, weights, binary values and nominal levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <sstream>

#include "tool_run.h"

namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();

// A table and its queries as text, and as the library sees them.
struct Tables {
    // Entries at one index in a list of rows and its list of names belong to the same line of the
    // file. The rows keep the column order x, c, f, s even when the text of the queries has
    // another.
    std::string table, queries;
    std::vector<std::vector<double>> table_rows, query_rows;
    std::vector<std::string> table_names, query_names;
};

// Columns: x quantitative (some cells nan), c nominal (text levels, some
// "nan", and levels that only the queries hold), f asymmetric binary
// (yes/no), s symmetric binary whose type names its values (f/m).
const std::vector<std::int32_t> kinds = {PLOVRIN_QUANTITATIVE, PLOVRIN_NOMINAL,
                                         PLOVRIN_ASYMMETRIC_BINARY, PLOVRIN_SYMMETRIC_BINARY};
// In the order of kinds. The options in typed name only the weights of c and s, so the tool has to
// take 1 for x and f by itself. A change here needs the same change there.
const std::vector<double> weights = {1, 2, 1, 0.5};
const std::vector<std::string> typed = {
    "--labels", "--mixed", "--types", "c=nominal,f=asym,s=sym:f/m", "--weights", "c=2,s=0.5"};

// Builds both files from row numbers alone, so each call with the same arguments gives the same
// data. For query 1, x is 37 / 8 = 4.625, c is Q1, f is yes and s is m: its line is
// q1,4.625,Q1,yes,m or, reordered, q1,m,Q1,4.625,yes.
Tables make_tables(std::size_t rows, bool query_columns_reordered) {
    Tables t;
    std::map<std::string, double> codes;  // one numbering for both files
    const auto level = [&](const std::string& text) {
        if (text == "nan") return nan;
        // emplace adds a text only when it is new, and the size is taken before that, so codes run
        // 0, 1, 2 in order of first appearance. The queries begin with Q1, L6 and Q4, which get 0,
        // 1 and 2; an L6 in the table then gets 1 again.
        return codes.emplace(text, static_cast<double>(codes.size())).first->second;
    };
    const auto row = [&](std::size_t i, bool query, std::string& csv) {
        // Multiples of 1/8 up to 12.5, which a double holds exactly. Every eleventh row from row 5
        // on has NaN instead; among the queries that is q16.
        const double x = i % 11 == 5 ? nan : static_cast<double>(i * 37 % 101) / 8;
        // Only queries with an odd number get a Q level, so the table never holds one: q1, q11 and
        // q21 have Q1, Q4 and Q0.
        const std::string c =
            i % 13 == 4 ? "nan" : (query && i % 2 ? "Q" : "L") + std::to_string(i % 7);
        const bool f = i % 3 != 0, s = i % 2 == 0;
        const std::string name = (query ? "q" : "r") + std::to_string(i);
        // The shortest text reads back as the same double, so the tool and the library start from
        // equal bits.
        const std::string xs = std::isnan(x) ? "nan" : shortest(x);
        if (query && query_columns_reordered) {
            csv +=
                name + "," + (s ? "f" : "m") + "," + c + "," + xs + "," + (f ? "yes" : "no") + "\n";
        } else {
            csv +=
                name + "," + xs + "," + c + "," + (f ? "yes" : "no") + "," + (s ? "f" : "m") + "\n";
        }
        (query ? t.query_names : t.table_names).push_back(name);
        return std::vector<double>{x, level(c), f ? 1.0 : 0.0, s ? 1.0 : 0.0};
    };
    t.queries = query_columns_reordered ? "id,s,c,x,f\n" : "id,x,c,f,s\n";
    // The queries are read first, so their levels come first in the numbering.
    for (std::size_t i = 0; i < 6; ++i) t.query_rows.push_back(row(i * 5 + 1, true, t.queries));
    t.table = "id,x,c,f,s\n";
    for (std::size_t i = 0; i < rows; ++i) t.table_rows.push_back(row(i, false, t.table));
    return t;
}

// The library's results for query q against every table row.
std::vector<double> expected(const Tables& t, std::size_t q) {
    std::vector<std::vector<double>> rows = {t.query_rows[q]};
    rows.insert(rows.end(), t.table_rows.begin(), t.table_rows.end());
    // The query is already row 0, the row that the others are measured against, so result j
    // belongs to table row j.
    return library_results(with_reference(rows, 0), rows.size(), PLOVRIN_MIXED_MODE,
                           PLOVRIN_EUCLIDEAN, kinds, weights);
}

// getline gives no empty cell after a last separator, so output that ends in a newline does not
// count as one line more.
std::vector<std::string> split(const std::string& line, char at) {
    std::vector<std::string> cells;
    std::stringstream in(line);
    for (std::string cell; std::getline(in, cell, at);) cells.push_back(cell);
    return cells;
}

std::string pattern(double x) {
    // 0x, 16 digits and the closing null make 19 characters. 1.0 gives 0x3FF0000000000000.
    char text[19];
    std::snprintf(text, sizeof text, "0x%016llX", static_cast<unsigned long long>(bits(x)));
    return text;
}

TEST(Queries, TheMatrixHasTheBitsOfOneCallOnEachQueryRowFollowedByTheTable) {
    for (const std::size_t rows : {std::size_t{1}, std::size_t{2050}, std::size_t{120000}}) {
        for (const bool reordered : {false, true}) {
            const Tables t = make_tables(rows, reordered);
            const ScratchFile table(t.table), queries(t.queries, "queries");
            std::vector<std::string> args = typed;
            args.insert(args.end(), {"--bits", "--queries", queries.path, table.path});
            const Outcome run = run_tool(args);
            ASSERT_EQ(run.status, 0) << run.err;
            std::vector<std::string> lines = split(run.out, '\n');
            ASSERT_EQ(lines.size(), t.query_rows.size() + 1) << rows;
            std::vector<std::string> header = split(lines[0], ',');
            ASSERT_EQ(header.size(), rows + 1);
            EXPECT_EQ(header[0], "id");
            for (std::size_t j = 0; j < rows; ++j) EXPECT_EQ(header[j + 1], t.table_names[j]);
            for (std::size_t q = 0; q < t.query_rows.size(); ++q) {
                const std::vector<std::string> cells = split(lines[q + 1], ',');
                ASSERT_EQ(cells.size(), rows + 1);
                EXPECT_EQ(cells[0], t.query_names[q]);
                const std::vector<double> want = expected(t, q);
                for (std::size_t j = 0; j < rows; ++j) {
                    // ASSERT ends the test at the first cell that differs. With 120000 rows and 6
                    // queries there are 720000 cells, and each could otherwise print a failure.
                    ASSERT_EQ(cells[j + 1], pattern(want[j]))
                        << "rows " << rows << " query " << q << " row " << j;
                }
            }
            // Threads change no bit.
            args.insert(args.end() - 1, {"--threads", "4"});
            EXPECT_EQ(run_tool(args).out, run.out) << rows;
        }
    }
}

// Ascending, ties in file order; the marker and NaN are left out and
// counted for each query.
TEST(Queries, TheNearestRowsOfEachQuery) {
    for (const std::size_t rows : {std::size_t{1}, std::size_t{2050}}) {
        // 5000 is more than either table has rows, so every row that is not left out must be
        // listed; 3 cuts the lists of the larger table.
        for (const std::uint64_t k : {std::uint64_t{3}, std::uint64_t{5000}}) {
            const Tables t = make_tables(rows, false);
            const ScratchFile table(t.table), queries(t.queries, "queries");
            std::vector<std::string> args = typed;
            args.insert(args.end(), {"--bits", "--nearest", std::to_string(k), "--queries",
                                     queries.path, table.path});
            const Outcome run = run_tool(args);
            ASSERT_EQ(run.status, 0) << run.err;
            std::string want, notes;
            for (std::size_t q = 0; q < t.query_rows.size(); ++q) {
                const std::vector<double> all = expected(t, q);
                std::vector<std::pair<double, std::size_t>> kept;
                std::uint64_t undefined = 0, nans = 0;
                for (std::size_t j = 0; j < rows; ++j) {
                    // NaN equals nothing, the marker included, so without this test it would land
                    // in kept and break the ordering that sort relies on.
                    if (std::isnan(all[j])) {
                        ++nans;
                    } else if (all[j] == PLOVRIN_UNDEFINED) {
                        ++undefined;
                    } else {
                        kept.push_back({all[j], j});
                    }
                }
                // Pairs compare by value and then by row index, so equal values come out in file
                // order without a stable sort.
                std::sort(kept.begin(), kept.end());
                // The cut has to follow the sort. The counts of rows left out cover the whole
                // table, whatever k is.
                if (kept.size() > k) kept.resize(k);
                for (const auto& [v, j] : kept) {
                    want += t.query_names[q] + "\t" + t.table_names[j] + "\t" + shortest(v) + "\t" +
                            pattern(v) + "\n";
                }
                // A query with nothing left out gets no note; otherwise both counts are written,
                // even when one is 0.
                if (undefined + nans > 0) {
                    notes += "plovrin: left out of --nearest for query " + t.query_names[q] + ": " +
                             std::to_string(undefined) +
                             (undefined == 1 ? " row whose dissimilarity is undefined (-1)"
                                             : " rows whose dissimilarity is undefined (-1)") +
                             " and " + std::to_string(nans) +
                             (nans == 1 ? " row whose dissimilarity is NaN\n"
                                        : " rows whose dissimilarity is NaN\n");
                }
            }
            EXPECT_EQ(run.out, want) << rows << " " << k;
            EXPECT_EQ(run.err, notes) << rows << " " << k;
        }
    }
}

// Without a header in either file the columns match by position; rows are
// named by their numbers, the queries' and the table's.
TEST(Queries, ColumnsByPositionWithoutHeaders) {
    // These must be the rows of points.csv in file order, since the tool reads the file and the
    // library gets this list.
    const std::vector<std::vector<double>> points = {
        {0, 0, 0}, {3, 4, 0}, {1, 1, 1}, {-2, 0.5, 7}, {1e-3, 2.25, -1}};
    const std::vector<std::vector<double>> queries = {{0, 0, 0}, {1, 1, 1}};
    const ScratchFile file("0,0,0\n1,1,1\n", "queries");
    const Outcome run =
        run_tool({"--metric", "manhattan", "--queries", file.path, example("points.csv")});
    ASSERT_EQ(run.status, 0) << run.err;
    std::string want = ",1,2,3,4,5\n";
    for (std::size_t q = 0; q < queries.size(); ++q) {
        std::vector<std::vector<double>> rows = {queries[q]};
        rows.insert(rows.end(), points.begin(), points.end());
        // Query 1 is the origin, so its line starts 1,0,7,3,9.5: its number, then the sums of the
        // absolute coordinates of the first four points.
        want += std::to_string(q + 1);
        for (const double v : library_results(with_reference(rows, 0), rows.size(),
                                              PLOVRIN_METRIC_MODE, PLOVRIN_MANHATTAN, {1, 1, 1},
                                              {1, 1, 1})) {
            want += "," + shortest(v);
        }
        want += "\n";
    }
    EXPECT_EQ(run.out, want);
}

TEST(Queries, Refusals) {
    // The file other lacks y and also has a z of its own; the message expected for it names the
    // missing column. The file two fits the table, so in its cases the options alone are the
    // ground for refusal.
    const ScratchFile two("x,y\n1,2\n", "queries"), other("x,z\n1,2\n", "queries"),
        three("x,y,z\n1,2,3\n", "queries"), plain("1,2,3\n", "queries"), empty("x,y\n", "queries"),
        text("x,y\n1,a\n", "queries");
    const std::string table = "x,y\n0,0\n3,4\n";
    expect_refusals({
        {{"--queries", other.path},
         table,
         1,
         "plovrin: --queries: " + other.path + " has no column \"y\" of standard input\n"},
        {{"--queries", three.path},
         table,
         1,
         "plovrin: --queries: " + three.path +
             " has column \"z\", which standard input does not have\n"},
        {{"--queries", plain.path},
         table,
         1,
         "plovrin: --queries: " + plain.path + " has 3 data columns, standard input 2\n"},
        {{"--queries", empty.path},
         table,
         1,
         "plovrin: --queries: " + empty.path + ": no data rows\n"},
        {{"--queries", text.path},
         table,
         1,
         "plovrin: " + text.path + ":2: column 2: \"a\" is not a number\n"},
        {{"--queries", "/nonexistent/q.csv"},
         table,
         1,
         "plovrin: /nonexistent/q.csv: cannot open: No such file or directory\n"},
        {{"--queries", two.path, "--all-pairs"},
         table,
         2,
         "plovrin: --queries measures its rows against every row of the table: --all-pairs does "
         "not apply\nTry 'plovrin --help'.\n"},
        {{"--queries", two.path, "--reference", "2"},
         table,
         2,
         "plovrin: --queries measures its rows against every row of the table: --reference does "
         "not apply\nTry 'plovrin --help'.\n"},
        {{"--queries", "-"},
         table,
         2,
         "plovrin: --queries - reads standard input, so the table needs a FILE of its own\nTry "
         "'plovrin --help'.\n"},
    });
}

}  // namespace
