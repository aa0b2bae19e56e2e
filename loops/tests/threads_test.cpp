// How many threads a call takes: one for small work, more as the work grows,
// never more than the processors; the table itself where it is already the
// routine's matrix; calls of several host threads at once.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "support.h"

extern "C" int loops_pool_thread_limit(void);

namespace {

using namespace loops_test;

double* as_doubles(Bits& b) { return reinterpret_cast<double*>(b.data()); }

TEST(Threads, SmallWorkRunsOnTheCallersThreadAlone) {
    const Values values = random_values(10, 2, 0x736D616Cu, {false, false});
    const Laid laid = lay_out(values, Layout::c);
    const Measure measure = metric_measure(2, PLOVRIN_EUCLIDEAN);
    Bits out(100);
    plovrin_loops_nearest* selection = nullptr;
    ASSERT_EQ(plovrin_loops_nearest_new(10, 3, &selection), PLOVRIN_LOOPS_OK);
    for (const int threads : {2, 8, 64}) {
        plovrin_loops_run run{threads, nullptr, 0, nullptr};
        ASSERT_EQ(plovrin_loops_against_row(&measure.m, &laid.table, 3, as_doubles(out), &run),
                  PLOVRIN_LOOPS_OK);
        EXPECT_EQ(run.threads_used, 1);
        run.threads_used = 0;
        ASSERT_EQ(plovrin_loops_against_queries(&measure.m, &laid.table, &laid.table,
                                                as_doubles(out), 10, &run),
                  PLOVRIN_LOOPS_OK);
        EXPECT_EQ(run.threads_used, 1);
        run.threads_used = 0;
        ASSERT_EQ(plovrin_loops_pairs(&measure.m, &laid.table, PLOVRIN_LOOPS_SQUARE,
                                      as_doubles(out), &run),
                  PLOVRIN_LOOPS_OK);
        EXPECT_EQ(run.threads_used, 1);
        run.threads_used = 0;
        ASSERT_EQ(
            plovrin_loops_nearest_queries(selection, &measure.m, &laid.table, &laid.table, 0, &run),
            PLOVRIN_LOOPS_OK);
        EXPECT_EQ(run.threads_used, 1);
    }
    plovrin_loops_nearest_free(selection);
}

TEST(Threads, LargeWorkIsShared) {
    if (loops_pool_thread_limit() < 2) GTEST_SKIP() << "one processor";
    // Pairs of enough rows for many threads by the library's own measure,
    // in calls that last, so that the helpers surely join.
    std::int64_t n = 2;
    while (n * (n - 1) / 2 * 8 < 64 * loops_tuning.work_per_thread) n *= 2;
    const Values values = random_values(n, 8, 0x6C617267u, {false, false});
    const Laid laid = lay_out(values, Layout::c);
    Measure measure = metric_measure(8, PLOVRIN_MANHATTAN);
    measure.m.routine = CallLog::routine;
    Bits out(static_cast<std::size_t>(n * (n - 1) / 2));
    for (const int threads : {2, 8, 1000}) {
        CallLog::reset(-1, 20);
        plovrin_loops_run run{threads, nullptr, 0, nullptr};
        ASSERT_EQ(plovrin_loops_pairs(&measure.m, &laid.table, PLOVRIN_LOOPS_CONDENSED,
                                      as_doubles(out), &run),
                  PLOVRIN_LOOPS_OK);
        EXPECT_GT(run.threads_used, 1) << threads;
        EXPECT_LE(run.threads_used, std::min(threads, loops_pool_thread_limit()));
    }
    CallLog::reset();
}

// A helper that was started but has not yet come to wait for work is free
// all the same: calls in a row, each over before its helpers are under way
// (as on a loaded machine, or under a tool that runs one thread at a time),
// keep the pool at the size one call wants.
TEST(Threads, CallsInARowStartNoMoreHelpers) {
    if (threads_of_this_process() == 0) GTEST_SKIP() << "the system does not count threads";
    const FinePieces fine(40);
    const Values values = random_values(2000, 4, 0x726F7773u, {false, false});
    const Laid laid = lay_out(values, Layout::c);
    const Measure measure = metric_measure(4, PLOVRIN_EUCLIDEAN);
    Bits out(1999);
    plovrin_loops_run run{8, nullptr, 0, nullptr};
    ASSERT_EQ(plovrin_loops_against_row(&measure.m, &laid.table, 0, as_doubles(out), &run),
              PLOVRIN_LOOPS_OK);
    const std::int64_t after_one = threads_of_this_process();
    for (int round = 0; round < 300; ++round) {
        ASSERT_EQ(plovrin_loops_against_row(&measure.m, &laid.table, round % 2000,
                                            as_doubles(out), &run),
                  PLOVRIN_LOOPS_OK);
    }
    EXPECT_LE(threads_of_this_process(), after_one);
}

// A column-major table with no gaps whose reference is the first row goes to
// the routine as it is, in one call, on one thread.
TEST(Threads, TheRoutinesOwnMatrixGoesToItAsItIs) {
    const Values values = random_values(5000, 6, 0x64697265u, {false, true});
    Measure measure = mixed_measure(6, 0x6D697864u);
    const Bits want = expected_against_row(measure.m, values, 0);
    measure.m.routine = CallLog::routine;
    Bits out(4999);
    struct Case {
        Layout layout;
        std::int64_t reference;
        bool as_it_is;
    };
    for (const Case c : {Case{Layout::f, 0, true}, Case{Layout::f, 1, false},
                         Case{Layout::c, 0, false}, Case{Layout::f_in_larger, 0, false}}) {
        const Laid laid = lay_out(values, c.layout);
        CallLog::reset();
        plovrin_loops_run run{1, nullptr, 0, nullptr};
        ASSERT_EQ(
            plovrin_loops_against_row(&measure.m, &laid.table, c.reference, as_doubles(out), &run),
            PLOVRIN_LOOPS_OK);
        EXPECT_EQ(CallLog::calls == 1 && CallLog::last_data == laid.table.first, c.as_it_is)
            << name_of(c.layout);
        if (c.reference == 0) {
            EXPECT_EQ(out, want) << name_of(c.layout);
        }
    }
}

// Host threads calling at once share the pool; each call has its own bits.
TEST(Threads, CallsFromSeveralHostThreadsAtOnce) {
    const FinePieces fine(400);
    const Values values = random_values(3000, 6, 0x6D616E79u, {false, true});
    const Laid laid = lay_out(values, Layout::c);
    const Measure measure = mixed_measure(6, 0x686F7374u);
    std::vector<Bits> want;
    for (int r = 0; r < 6; ++r) want.push_back(expected_against_row(measure.m, values, r * 500));
    std::vector<int> wrong(6, 0);
    std::vector<std::thread> hosts;
    for (int t = 0; t < 6; ++t) {
        hosts.emplace_back([&, t] {
            Bits got(2999);
            for (int round = 0; round < 30; ++round) {
                plovrin_loops_run run{4, nullptr, 0, nullptr};
                const int r = (t + round) % 6;
                if (plovrin_loops_against_row(&measure.m, &laid.table, r * 500, as_doubles(got),
                                              &run) != PLOVRIN_LOOPS_OK ||
                    got != want[static_cast<std::size_t>(r)]) {
                    ++wrong[static_cast<std::size_t>(t)];
                }
            }
        });
    }
    for (std::thread& h : hosts) h.join();
    EXPECT_EQ(wrong, std::vector<int>(6, 0));
}

}  // namespace

namespace {

using namespace loops_test;

// The progress counter ends at the number of results the call made, with
// any cut and any threads; a stopped call counts only what it made.
TEST(Progress, TheCounterCountsEveryResult) {
    const FinePieces fine;
    const Values values = random_values(120, 3, 0x70726F67u, {false, true});
    const Laid laid = lay_out(values, Layout::c);
    Measure measure = metric_measure(3, PLOVRIN_EUCLIDEAN);
    Bits out(120 * 120);
    plovrin_loops_nearest* selection = nullptr;
    ASSERT_EQ(plovrin_loops_nearest_new(120, 5, &selection), PLOVRIN_LOOPS_OK);
    for (const int threads : {1, 8}) {
        struct Case {
            const char* what;
            std::int64_t results;
            std::function<int(plovrin_loops_run*)> call;
        };
        const Case cases[] = {
            {"against_row", 119,
             [&](plovrin_loops_run* run) {
                 return plovrin_loops_against_row(&measure.m, &laid.table, 4, as_doubles(out), run);
             }},
            {"against_queries", 120 * 120,
             [&](plovrin_loops_run* run) {
                 return plovrin_loops_against_queries(&measure.m, &laid.table, &laid.table,
                                                      as_doubles(out), 120, run);
             }},
            {"pairs", 120 * 119 / 2,
             [&](plovrin_loops_run* run) {
                 return plovrin_loops_pairs(&measure.m, &laid.table, PLOVRIN_LOOPS_CONDENSED,
                                            as_doubles(out), run);
             }},
            {"nearest_queries", 120 * 120,
             [&](plovrin_loops_run* run) {
                 return plovrin_loops_nearest_queries(selection, &measure.m, &laid.table,
                                                      &laid.table, 0, run);
             }},
        };
        for (const Case& c : cases) {
            volatile std::int64_t done = 0;
            plovrin_loops_run run{threads, nullptr, 0, &done};
            ASSERT_EQ(c.call(&run), PLOVRIN_LOOPS_OK) << c.what;
            EXPECT_EQ(done, c.results) << c.what << ", threads " << threads;
            measure.m.routine = CallLog::routine;
            CallLog::reset(3);
            done = 0;
            run.stop = CallLog::flag();
            EXPECT_EQ(c.call(&run), PLOVRIN_LOOPS_STOPPED) << c.what;
            EXPECT_GT(done, 0) << c.what;
            // One thread stops after the third call; helpers may have taken
            // every other piece by then (under an emulator, often).
            if (threads == 1) {
                EXPECT_LT(done, c.results) << c.what;
            } else {
                EXPECT_LE(done, c.results) << c.what;
            }
            measure.m.routine = cldaisy_;
            CallLog::reset();
        }
        plovrin_loops_nearest_free(selection);
        ASSERT_EQ(plovrin_loops_nearest_new(120, 5, &selection), PLOVRIN_LOOPS_OK);
    }
    plovrin_loops_nearest_free(selection);
}

}  // namespace
