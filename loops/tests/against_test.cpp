// One row against the others, and query rows against a table: every result
// has the bits of one direct call on the reference row followed by the other
// rows, whatever the layout, the cut into pieces and the threads.
#include <gtest/gtest.h>

#include "support.h"

namespace {

using namespace loops_test;

// A bit pattern put into result cells before a call. It is compared as an integer, so a stray
// write shows unless it stores this same pattern.
constexpr std::uint64_t kGuard = 0x5A5A5A5A5A5A5A5Au;

// Results of against_row into a vector with a guard cell after the last.
Bits against_row(const plovrin_loops_measure& m, const plovrin_loops_table& t,
                 std::int64_t reference, int threads, int* code) {
    // The reference row gets no result, so a table of n rows yields n - 1 and the n-th cell is the
    // guard: 41 rows give 40 results, and one row gives none, leaving the guard alone. The table
    // needs at least one row, since back() on an empty vector is undefined.
    Bits out(static_cast<std::size_t>(t.rows), kGuard);
    // No stop flag is passed, so no caller here has to expect PLOVRIN_LOOPS_STOPPED.
    plovrin_loops_run run{threads, nullptr, 0, nullptr};
    *code =
        plovrin_loops_against_row(&m, &t, reference, reinterpret_cast<double*>(out.data()), &run);
    // EXPECT, because gtest's ASSERT macros return without a value and do not compile in a
    // function that returns one.
    EXPECT_EQ(out.back(), kGuard) << "the cell after the results was written";
    // With the guard dropped, the vector has the length of the expected results and can be
    // compared with them whole.
    out.pop_back();
    return out;
}

TEST(AgainstRow, EveryLayoutReferenceAndThreadCountGivesTheBitsOfOneCall) {
    const FinePieces fine;
    for (const std::int32_t nvar : {1, 3, 8, 13}) {
        for (const std::int64_t rows : {1, 2, 3, 41}) {
            // The seed differs for each shape, because nvar stays below 31: one row of 13
            // variables adds 44, two rows of one variable add 63.
            const Values values =
                random_values(rows, nvar, 0x726F77u + rows * 31 + nvar, {false, true});
            for (const Measure& measure : measures(nvar)) {
                for (const Layout layout : all_layouts()) {
                    const Laid laid = lay_out(values, layout);
                    // The first, a middle and the last row, so that the row left out falls at
                    // either end or inside the table. For 41 rows these are 0, 20 and 40; for a
                    // single row all three are 0 and the expected results are empty.
                    for (const std::int64_t reference : {std::int64_t{0}, rows / 2, rows - 1}) {
                        // Made from the values before they are laid out, and once for all thread
                        // counts, so each layout and each count is held to the same bits.
                        const Bits want = expected_against_row(measure.m, values, reference);
                        for (int threads = 1; threads <= 16; ++threads) {
                            int code = -1;
                            const Bits got =
                                against_row(measure.m, laid.table, reference, threads, &code);
                            ASSERT_EQ(code, PLOVRIN_LOOPS_OK);
                            // Bits are compared rather than doubles: as doubles, a NaN would
                            // differ from itself and -0.0 would equal 0.0.
                            ASSERT_EQ(first_difference(got, want), "")
                                << measure.name << " " << name_of(layout) << " " << rows << "x"
                                << nvar << " reference " << reference << " threads " << threads;
                        }
                    }
                }
            }
        }
    }
}

// Over two thousand rows, cut as a host's call would be, and finely.
TEST(AgainstRow, ThousandsOfRowsInEveryLayout) {
    const Values values = random_values(2053, 7, 0x6C6172676Eu, {false, true});
    for (const bool finely : {false, true}) {
        const FinePieces* fine = finely ? new FinePieces(200) : nullptr;
        for (const Measure& measure : measures(7)) {
            for (const Layout layout : all_layouts()) {
                const Laid laid = lay_out(values, layout);
                // 2052 is the last row of the 2053; changing the row count means changing it too.
                for (const std::int64_t reference : {0, 1000, 2052}) {
                    const Bits want = expected_against_row(measure.m, values, reference);
                    for (const int threads : {1, 2, 5, 16}) {
                        int code = -1;
                        const Bits got =
                            against_row(measure.m, laid.table, reference, threads, &code);
                        ASSERT_EQ(code, PLOVRIN_LOOPS_OK);
                        ASSERT_EQ(first_difference(got, want), "")
                            << measure.name << " " << name_of(layout) << " reference " << reference
                            << " threads " << threads << (finely ? " finely" : "");
                    }
                }
            }
        }
        delete fine;
    }
}

// No variables: every result is the marker, and no value is read.
TEST(AgainstRow, NoVariablesGiveTheMarkerWithoutReadingTheTable) {
    const FinePieces fine;
    // A negative count is taken like zero: the call answers PLOVRIN_LOOPS_OK and not
    // PLOVRIN_LOOPS_INVALID.
    for (const std::int32_t nvar : {0, -3}) {
        Measure measure = metric_measure(nvar, PLOVRIN_EUCLIDEAN);
        // Nine rows with no values behind them: a read through the null pointer would crash the
        // test.
        const plovrin_loops_table table{nullptr, 9, 1, 9};
        for (const int threads : {1, 4}) {
            int code = -1;
            const Bits got = against_row(measure.m, table, 4, threads, &code);
            ASSERT_EQ(code, PLOVRIN_LOOPS_OK);
            // Nine rows without the reference leave eight results.
            EXPECT_EQ(got, Bits(8, kMarker));
        }
    }
}

// Unlike against_row, no row is left out here: each query has one result for each table row,
// written as a run of its own in the output.
TEST(AgainstQueries, QueriesInAnyLayoutAgainstTablesInAnyLayout) {
    const FinePieces fine;
    const std::int32_t nvar = 5;
    for (const std::int64_t rows : {1, 2, 37}) {
        const Values table = random_values(rows, nvar, 0x7461626Cu + rows, {false, true});
        for (const std::int64_t q : {1, 2, 5, 33}) {
            const Values queries = random_values(q, nvar, 0x71756572u + q, {false, true});
            for (const Measure& measure : measures(nvar)) {
                // One entry per query, in query order, made before the loops over layouts and
                // threads so that all of them share it.
                std::vector<Bits> want;
                for (std::int64_t k = 0; k < q; ++k) {
                    want.push_back(expected_against_query(measure.m, queries.row(k), table));
                }
                for (const Layout table_layout : all_layouts()) {
                    const Laid t = lay_out(table, table_layout);
                    for (const Layout query_layout :
                         {Layout::c, Layout::f, Layout::every_other, Layout::rows_backwards_f}) {
                        const Laid u = lay_out(queries, query_layout);
                        for (const int threads : {1, 3, 8, 16}) {
                            // A step past the row length: the cells between runs stay untouched.
                            const std::int64_t step = rows + 2;
                            // With 37 rows the step is 39: query 2 starts at cell 78, its results
                            // end at 114, cells 115 and 116 keep the guard, and query 3 starts at
                            // 117.
                            Bits out(static_cast<std::size_t>(q * step), kGuard);
                            plovrin_loops_run run{threads, nullptr, 0, nullptr};
                            ASSERT_EQ(plovrin_loops_against_queries(
                                          &measure.m, &u.table, &t.table,
                                          reinterpret_cast<double*>(out.data()), step, &run),
                                      PLOVRIN_LOOPS_OK);
                            for (std::int64_t k = 0; k < q; ++k) {
                                const auto first = out.begin() + k * step;
                                // Only the run's own cells are compared; the two after it are
                                // checked separately below.
                                ASSERT_EQ(first_difference(Bits(first, first + rows),
                                                           want[static_cast<std::size_t>(k)]),
                                          "")
                                    << measure.name << " table " << name_of(table_layout)
                                    << " queries " << name_of(query_layout) << " query " << k
                                    << " threads " << threads;
                                // The last query has these two cells as well, because the vector
                                // holds q whole steps, so a write past the final run is also seen.
                                EXPECT_EQ(first[rows], kGuard);
                                EXPECT_EQ(first[rows + 1], kGuard);
                            }
                        }
                    }
                }
            }
        }
    }
}

// A reference row from outside the table, as a host with a query row of its
// own gives it; over thousands of rows.
TEST(AgainstQueries, AnOutsideRowAgainstThousandsOfRows) {
    const Values table = random_values(2050, 9, 0x6F757473u, {false, true});
    const Values query = random_values(1, 9, 0x6F6E65u, {false, false});
    for (const Measure& measure : measures(9)) {
        const Bits want = expected_against_query(measure.m, query.row(0), table);
        for (const Layout layout : all_layouts()) {
            const Laid t = lay_out(table, layout);
            const Laid u = lay_out(query, Layout::columns_backwards);
            for (const int threads : {1, 4, 16}) {
                // Exactly one cell per table row, with no guard. The step passed below equals the
                // row count, the shortest the call accepts.
                Bits out(2050);
                plovrin_loops_run run{threads, nullptr, 0, nullptr};
                ASSERT_EQ(plovrin_loops_against_queries(&measure.m, &u.table, &t.table,
                                                        reinterpret_cast<double*>(out.data()), 2050,
                                                        &run),
                          PLOVRIN_LOOPS_OK);
                ASSERT_EQ(first_difference(out, want), "")
                    << measure.name << " " << name_of(layout);
            }
        }
    }
}

}  // namespace
