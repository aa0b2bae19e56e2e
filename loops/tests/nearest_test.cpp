// The nearest rows: the k smallest results, ties in row order, the marker
// and NaN left out and counted, the same however the table is cut into
// pieces, chunks and threads, for one reference row and for many queries.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "support.h"

namespace {

using namespace loops_test;

// Owns one selection handle for a scope, so that a failed ASSERT, which returns from the test at
// once, still frees it. Keep it uncopied: a copy would hold the same pointer and free it a second
// time.
struct Selection {
    plovrin_loops_nearest* s = nullptr;
    Selection(std::int64_t queries, std::int64_t k) {
        // EXPECT and not ASSERT, because the fatal form expands to a return statement that a
        // constructor does not allow.
        EXPECT_EQ(plovrin_loops_nearest_new(queries, k, &s), PLOVRIN_LOOPS_OK);
    }
    ~Selection() { plovrin_loops_nearest_free(s); }
};

// Row numbers to set beside the results of one reference row, which have no entry for that row
// itself. With rows 4 and left_out 1 the list is 0, 2, 3, so the result at position 1 belongs to
// row 2.
std::vector<std::int64_t> numbers_without(std::int64_t rows, std::int64_t left_out) {
    std::vector<std::int64_t> numbers;
    for (std::int64_t i = 0; i < rows; ++i) {
        if (i != left_out) numbers.push_back(i);
    }
    return numbers;
}

// The values of rows [first, end) as a table of their own.
Values rows_of(const Values& v, std::int64_t first, std::int64_t end) {
    Values part;
    part.rows = end - first;
    part.nvar = v.nvar;
    // Cells lie row after row, so row r starts at r * nvar: with nvar 3, rows [2, 4) are cells 6
    // to 11.
    part.cells.assign(v.cells.begin() + first * v.nvar, v.cells.begin() + end * v.nvar);
    return part;
}

TEST(NearestRow, EveryKAroundTheRowCountInEveryLayoutAndThreadCount) {
    const FinePieces fine;
    // A single row leaves no result at all once the reference is left out, so each k must then
    // give an empty answer.
    for (const std::int64_t rows : {1, 2, 3, 45}) {
        // Few distinct values: many results tie, across the edges of pieces.
        const Values values = random_values(rows, 3, 0x6E656172u + rows, {true, true});
        for (const Measure& measure : measures(3)) {
            // The first and the last row as reference: the row numbers then skip at the start or
            // at the end.
            for (const std::int64_t reference : {std::int64_t{0}, rows - 1}) {
                const Bits all = expected_against_row(measure.m, values, reference);
                const auto numbers = numbers_without(rows, reference);
                // Around the rows - 1 results there are: none, one, exactly all of them, and two
                // requests for more than exist. For 45 rows that is 0, 1, 44, 45 and 52.
                for (const std::int64_t k :
                     {std::int64_t{0}, std::int64_t{1}, rows - 1, rows, rows + 7}) {
                    if (k < 0) continue;
                    // Worked out once, outside the loops below, because neither the layout, the
                    // thread count nor the parts may change the answer.
                    const Picked want = pick_nearest(all, numbers, k);
                    for (const Layout layout :
                         {Layout::f, Layout::c, Layout::every_other, Layout::rows_backwards_c}) {
                        const Laid laid = lay_out(values, layout);
                        for (int threads = 1; threads <= 16; threads += 3) {
                            for (const std::int64_t parts :
                                 {std::int64_t{0}, std::int64_t{1} << 20}) {
                                const SelectionParts way(parts);
                                // A new selection for each combination: calls add their rows to
                                // what a selection already holds, so a reused one would mix the
                                // answers of two runs.
                                Selection selection(1, k);
                                plovrin_loops_run run{threads, nullptr, 0, nullptr};
                                ASSERT_EQ(
                                    plovrin_loops_nearest_row(selection.s, &measure.m, &laid.table,
                                                              reference, 0, &run),
                                    PLOVRIN_LOOPS_OK);
                                const auto got = selection_answers(selection.s, 1);
                                // Fatal, since the next check reads got[0].
                                ASSERT_EQ(got.size(), 1u);
                                ASSERT_EQ(got[0], want)
                                    << measure.name << " " << name_of(layout) << " rows " << rows
                                    << " k " << k << " threads " << threads << " parts " << parts
                                    << "\n got  " << describe(got[0]) << "\n want "
                                    << describe(want);
                            }
                        }
                    }
                }
            }
        }
    }
}

// The marker and NaN are counted, whatever k, and never chosen.
TEST(NearestRow, TheMarkerAndNaNAreLeftOutAndCounted) {
    const Values values = random_values(3001, 6, 0x676170u, {true, true});
    const Measure measure = mixed_measure(6, 0x6D6978u);
    const Bits all = expected_against_row(measure.m, values, 5);
    // k is 2000 of the 3000 results that remain without row 5.
    const Picked want = pick_nearest(all, numbers_without(3001, 5), 2000);
    // Without at least one marker and one NaN among the results, the comparison below would pass
    // without testing the counting.
    ASSERT_GT(want.undefined, 0);
    ASSERT_GT(want.nan, 0);
    for (const int threads : {1, 8}) {
        Selection selection(1, 2000);
        plovrin_loops_run run{threads, nullptr, 0, nullptr};
        const Laid laid = lay_out(values, Layout::c);
        ASSERT_EQ(plovrin_loops_nearest_row(selection.s, &measure.m, &laid.table, 5, 0, &run),
                  PLOVRIN_LOOPS_OK);
        const auto got = selection_answers(selection.s, 1);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0], want) << "threads " << threads;
    }
}

// A streamed table: the chunk holding the reference row feeds it as a row of
// the table, every other chunk against the reference row kept aside; the
// rows chosen are the whole table's, ties in row order across chunks.
TEST(NearestRow, ChunksOfAStreamedTableGiveTheWholeTablesRows) {
    const FinePieces fine(60);
    const std::int64_t rows = 2100;
    const Values values = random_values(rows, 4, 0x73747265u, {true, true});
    // Row 1234 as a one-row table, which serves as the query for the chunks that do not hold it.
    const Values reference_row = rows_of(values, 1234, 1235);
    for (const Measure& measure : measures(4)) {
        const Bits all = expected_against_row(measure.m, values, 1234);
        // 2099 is every row but the reference; 2100 and 5000 ask for more than there are and must
        // give the same 2099 candidates at most.
        for (const std::int64_t k : {1, 10, 1000, 2099, 2100, 5000}) {
            const Picked want = pick_nearest(all, numbers_without(rows, 1234), k);
            for (const std::int64_t chunk : {1, 7, 256, 1000}) {
                // One selection for all chunks of a pass, since it gathers the candidates from
                // call to call; its answers are read only after the last chunk.
                Selection selection(1, k);
                plovrin_loops_run run{6, nullptr, 0, nullptr};
                for (std::int64_t first = 0; first < rows; first += chunk) {
                    // The last chunk may be short: chunks of 256 end with one of 52 rows.
                    const std::int64_t end = std::min(rows, first + chunk);
                    const Laid part = lay_out(rows_of(values, first, end), Layout::c);
                    // The reference is given by its place within the chunk, and the chunk's first
                    // row number turns places back into table rows. With chunks of 256 the one
                    // from 1024 to 1280 holds it, at place 1234 - 1024 = 210. With chunks of 1
                    // that chunk is the reference alone and adds no result.
                    if (first <= 1234 && 1234 < end) {
                        ASSERT_EQ(plovrin_loops_nearest_row(selection.s, &measure.m, &part.table,
                                                            1234 - first, first, &run),
                                  PLOVRIN_LOOPS_OK);
                    } else {
                        // A query is compared with every row of the table it is given and none is
                        // left out. That suits these chunks, but in the chunk holding row 1234 it
                        // would make the reference a candidate for itself.
                        const Laid query = lay_out(reference_row, Layout::c);
                        ASSERT_EQ(
                            plovrin_loops_nearest_queries(selection.s, &measure.m, &query.table,
                                                          &part.table, first, &run),
                            PLOVRIN_LOOPS_OK);
                    }
                }
                const auto got = selection_answers(selection.s, 1);
                ASSERT_EQ(got.size(), 1u);
                ASSERT_EQ(got[0], want) << measure.name << " k " << k << " chunks of " << chunk;
            }
        }
    }
}

TEST(NearestQueries, EveryQueryGetsItsOwnRowsAcrossChunksAndThreads) {
    const std::int64_t rows = 2300, q = 37;
    const Values table = random_values(rows, 5, 0x7461626Cu, {true, true});
    const Values queries = random_values(q, 5, 0x71756572u, {true, true});
    std::vector<std::int64_t> numbers(static_cast<std::size_t>(rows));
    // Numbering starts at 100, so that an answer giving places within the table or within a chunk,
    // instead of the numbers asked for, is caught.
    for (std::int64_t i = 0; i < rows; ++i) numbers[static_cast<std::size_t>(i)] = 100 + i;
    for (const bool finely : {false, true}) {
        // Held by pointer because only the second pass wants the object, which must then live
        // through the whole pass.
        std::unique_ptr<FinePieces> fine(finely ? new FinePieces(100) : nullptr);
        for (const Measure& measure : measures(5)) {
            // 1000 is more than a chunk of 333 rows can supply, so those answers have to be
            // gathered over several chunks.
            for (const std::int64_t k : {0, 3, 1000}) {
                // One answer for each query, in query order, shared by all the chunk sizes, thread
                // counts and parts below.
                std::vector<Picked> want;
                for (std::int64_t u = 0; u < q; ++u) {
                    want.push_back(pick_nearest(
                        expected_against_query(measure.m, queries.row(u), table), numbers, k));
                }
                for (const std::int64_t chunk : {333, 2300}) {
                    for (const int threads : {1, 5, 16}) {
                        for (const std::int64_t parts : {std::int64_t{0}, std::int64_t{1} << 20}) {
                            const SelectionParts way(parts);
                            Selection selection(q, k);
                            plovrin_loops_run run{threads, nullptr, 0, nullptr};
                            const Laid u = lay_out(queries, Layout::f);
                            for (std::int64_t first = 0; first < rows; first += chunk) {
                                const Laid part =
                                    lay_out(rows_of(table, first, std::min(rows, first + chunk)),
                                            Layout::rows_backwards_c);
                                // The first row number moves with the chunk: the second chunk of
                                // 333 starts at 100 + 333 = 433.
                                ASSERT_EQ(
                                    plovrin_loops_nearest_queries(selection.s, &measure.m, &u.table,
                                                                  &part.table, 100 + first, &run),
                                    PLOVRIN_LOOPS_OK);
                            }
                            const auto got = selection_answers(selection.s, q);
                            ASSERT_EQ(got.size(), static_cast<std::size_t>(q));
                            for (std::int64_t v = 0; v < q; ++v) {
                                ASSERT_EQ(got[static_cast<std::size_t>(v)],
                                          want[static_cast<std::size_t>(v)])
                                    << measure.name << " k " << k << " chunk " << chunk
                                    << " threads " << threads << " query " << v << " parts "
                                    << parts << (finely ? " finely" : "");
                            }
                        }
                    }
                }
            }
        }
    }
}

// Rows that come in descending order of their results are all candidates
// in turn: the selection still gives the k smallest.
TEST(NearestQueries, ResultsFallingRowAfterRow) {
    const std::int64_t rows = 50000;
    Values table;
    table.rows = rows;
    table.nvar = 1;
    // Row i holds 50000 - i, so the values fall from 50000 in row 0 to 1 in row 49999.
    for (std::int64_t i = 0; i < rows; ++i)
        table.cells.push_back(bits(static_cast<double>(rows - i)));
    Values query;
    query.rows = 1;
    query.nvar = 1;
    // Against a query of 0.0 the Manhattan result of a row is its own value, so the 1000 nearest
    // are rows 49000 to 49999, with results 1000 down to 1.
    query.cells = {bits(0.0)};
    const Measure measure = metric_measure(1, PLOVRIN_MANHATTAN);
    std::vector<std::int64_t> numbers(static_cast<std::size_t>(rows));
    for (std::int64_t i = 0; i < rows; ++i) numbers[static_cast<std::size_t>(i)] = i;
    const Picked want =
        pick_nearest(expected_against_query(measure.m, query.row(0), table), numbers, 1000);
    for (const int threads : {1, 8}) {
        Selection selection(1, 1000);
        const Laid t = lay_out(table, Layout::f), u = lay_out(query, Layout::c);
        plovrin_loops_run run{threads, nullptr, 0, nullptr};
        ASSERT_EQ(
            plovrin_loops_nearest_queries(selection.s, &measure.m, &u.table, &t.table, 0, &run),
            PLOVRIN_LOOPS_OK);
        const auto got = selection_answers(selection.s, 1);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0], want);
        // Answers come smallest result first, so the last row, with result 1, leads. This is
        // checked against a known number and not only against pick_nearest.
        EXPECT_EQ(got[0].rows.front(), rows - 1);
    }
}

// The outputs past a query's count hold -1 and a quiet NaN; a width below
// what the selection may hold is refused.
TEST(NearestResults, UnusedCellsAndTheWidth) {
    const Values values = random_values(4, 2, 0x77696474u, {false, false});
    const Measure measure = metric_measure(2, PLOVRIN_EUCLIDEAN);
    Selection selection(1, 10);
    const Laid laid = lay_out(values, Layout::c);
    // The run argument may be null.
    ASSERT_EQ(plovrin_loops_nearest_row(selection.s, &measure.m, &laid.table, 0, 0, nullptr),
              PLOVRIN_LOOPS_OK);
    // Row 0 is the reference, so three results exist and the width is 3, although k is 10.
    EXPECT_EQ(plovrin_loops_nearest_width(selection.s), 3);
    // Five cells for three results leave two unused. The count starts at -1, a value no successful
    // call reports, so that a count left unwritten shows.
    std::int64_t rows[5], count = -1;
    double values_out[5];
    // Two cells are fewer than the three rows held, so the call is refused and not cut short.
    EXPECT_EQ(
        plovrin_loops_nearest_results(selection.s, 2, rows, values_out, &count, nullptr, nullptr),
        PLOVRIN_LOOPS_INVALID);
    ASSERT_EQ(
        plovrin_loops_nearest_results(selection.s, 5, rows, values_out, &count, nullptr, nullptr),
        PLOVRIN_LOOPS_OK);
    EXPECT_EQ(count, 3);
    for (int m = 3; m < 5; ++m) {
        EXPECT_EQ(rows[m], -1);
        // Compared as bits, because a NaN is unequal even to itself.
        EXPECT_EQ(bits(values_out[m]), 0x7FF8000000000000u);
    }
}

}  // namespace
