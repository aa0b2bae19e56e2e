// Every pair of rows: entry (i, j), i < j, has the bits of one call on row i
// followed by row j, in the condensed and the square layouts, however the
// pairs are cut into groups and tiles and shared among threads.
#include <gtest/gtest.h>

#include "support.h"

namespace {

using namespace loops_test;

constexpr std::uint64_t kGuard = 0x5A5A5A5A5A5A5A5Au;

Bits pairs(const plovrin_loops_measure& m, const plovrin_loops_table& t, int layout, int threads) {
    const std::int64_t n = t.rows;
    const std::int64_t size = layout == PLOVRIN_LOOPS_SQUARE ? n * n : n * (n - 1) / 2;
    Bits out(static_cast<std::size_t>(size + 1), kGuard);
    plovrin_loops_run run{threads, nullptr, 0, nullptr};
    EXPECT_EQ(plovrin_loops_pairs(&m, &t, layout, reinterpret_cast<double*>(out.data()), &run),
              PLOVRIN_LOOPS_OK);
    EXPECT_EQ(out.back(), kGuard) << "the cell after the results was written";
    out.pop_back();
    return out;
}

// The square from the condensed entries: (j, i) as (i, j), +0.0 on the diagonal.
Bits square_of(const Bits& condensed, std::int64_t n) {
    Bits square(static_cast<std::size_t>(n * n));
    for (std::int64_t i = 0; i < n; ++i) {
        for (std::int64_t j = 0; j < n; ++j) {
            const std::uint64_t v =
                i == j ? 0
                : i < j
                    ? condensed[static_cast<std::size_t>(plovrin_loops_condensed_index(n, i, j))]
                    : condensed[static_cast<std::size_t>(plovrin_loops_condensed_index(n, j, i))];
            square[static_cast<std::size_t>(i * n + j)] = v;
        }
    }
    return square;
}

TEST(Pairs, BothLayoutsInEveryTableLayoutAndThreadCount) {
    const FinePieces fine;
    for (const std::int32_t nvar : {1, 4, 7}) {
        for (const std::int64_t n : {1, 2, 3, 5, 17, 64}) {
            const Values values = random_values(n, nvar, 0x70616972u + n * 7 + nvar, {false, true});
            for (const Measure& measure : measures(nvar)) {
                const Bits condensed = expected_condensed(measure.m, values);
                const Bits square = square_of(condensed, n);
                for (const Layout layout : all_layouts()) {
                    const Laid laid = lay_out(values, layout);
                    for (int threads = 1; threads <= 16; ++threads) {
                        ASSERT_EQ(first_difference(pairs(measure.m, laid.table,
                                                         PLOVRIN_LOOPS_CONDENSED, threads),
                                                   condensed),
                                  "")
                            << measure.name << " " << name_of(layout) << " " << n << "x" << nvar
                            << " threads " << threads;
                        ASSERT_EQ(first_difference(
                                      pairs(measure.m, laid.table, PLOVRIN_LOOPS_SQUARE, threads),
                                      square),
                                  "")
                            << "square " << measure.name << " " << name_of(layout) << " " << n
                            << "x" << nvar << " threads " << threads;
                    }
                }
            }
        }
    }
}

TEST(Pairs, ThousandsOfRowsAsAHostCutsThem) {
    const std::int64_t n = 2051;
    const Values values = random_values(n, 3, 0x6269672070u, {false, true});
    for (const Measure& measure : measures(3)) {
        const Bits condensed = expected_condensed(measure.m, values);
        const Bits square = square_of(condensed, n);
        for (const Layout layout : {Layout::c, Layout::f, Layout::rows_backwards_f}) {
            const Laid laid = lay_out(values, layout);
            for (const int threads : {1, 8, 16}) {
                ASSERT_EQ(
                    first_difference(pairs(measure.m, laid.table, PLOVRIN_LOOPS_CONDENSED, threads),
                                     condensed),
                    "")
                    << measure.name << " " << name_of(layout) << " threads " << threads;
                ASSERT_EQ(first_difference(
                              pairs(measure.m, laid.table, PLOVRIN_LOOPS_SQUARE, threads), square),
                          "")
                    << "square " << measure.name << " " << name_of(layout) << " threads "
                    << threads;
            }
        }
    }
}

// Rows holding NaNs of different payloads and signs in the one variable: the
// entry of a pair carries the earlier row's NaN, whichever thread made it:
// its payload, made quiet and with the sign cleared, in the Manhattan
// measure; its sign on the payload-free quiet NaN in the Euclidean one.
TEST(Pairs, TheEarlierRowsNaNWins) {
    const FinePieces fine;
    const std::uint64_t payloads[] = {0x7FF8000000000001u, 0xFFF8000000000002u, 0x7FF0000000000003u,
                                      0xFFF0000000000004u, 0x7FF800000000BEEFu};
    Values values;
    values.rows = 5;
    values.nvar = 1;
    values.cells.assign(std::begin(payloads), std::end(payloads));
    for (const std::int32_t metric : {PLOVRIN_MANHATTAN, PLOVRIN_EUCLIDEAN}) {
        const Measure measure = metric_measure(1, metric);
        const Laid laid = lay_out(values, Layout::c);
        for (const int threads : {1, 4}) {
            const Bits got = pairs(measure.m, laid.table, PLOVRIN_LOOPS_SQUARE, threads);
            for (std::int64_t i = 0; i < 5; ++i) {
                for (std::int64_t j = 0; j < 5; ++j) {
                    if (i == j) continue;
                    const std::uint64_t earlier = payloads[std::min(i, j)];
                    const std::uint64_t want =
                        metric == PLOVRIN_MANHATTAN
                            ? (earlier | 0x0008000000000000u) & ~0x8000000000000000u
                            : 0x7FF8000000000000u | (earlier & 0x8000000000000000u);
                    EXPECT_EQ(got[static_cast<std::size_t>(i * 5 + j)], want)
                        << "pair " << i << ", " << j << " metric " << metric;
                }
            }
        }
    }
}

TEST(CondensedIndex, ThePdistLayout) {
    // (n, i, j) and the position scipy's pdist gives the pair.
    struct Case {
        std::int64_t n, i, j, position;
    };
    // clang-format off
    const Case cases[] = {
        {2, 0, 1, 0},
        {4, 0, 1, 0}, {4, 0, 3, 2}, {4, 1, 2, 3}, {4, 2, 3, 5},
        {5000, 4998, 4999, 12497499},
        {3037000499, 0, 1, 0},
        {3037000499, 3037000497, 3037000498, INT64_C(4611686013944624250)},
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(plovrin_loops_condensed_index(c.n, c.i, c.j), c.position)
            << c.n << " " << c.i << " " << c.j;
        EXPECT_EQ(plovrin_loops_condensed_position(c.n, c.i, c.j), c.position);
    }
}

}  // namespace
