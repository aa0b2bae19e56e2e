// Return codes: arguments out of range, the host's stop flag, no memory, no
// threads; errno as one call of the routine leaves it; the pool in a child
// of fork.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <thread>

#if !defined(_WIN32)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>
#endif

#include "support.h"

extern "C" int loops_pool_thread_limit(void);

namespace {

using namespace loops_test;

constexpr std::uint64_t kGuard = 0x5A5A5A5A5A5A5A5Au;

double* as_doubles(Bits& b) { return reinterpret_cast<double*>(b.data()); }

TEST(Invalid, ArgumentsOutOfRangeWriteNothing) {
    const Values values = random_values(6, 3, 0x626164u, {false, false});
    const Laid c = lay_out(values, Layout::c);
    const Measure good = metric_measure(3, PLOVRIN_EUCLIDEAN);
    plovrin_loops_measure no_routine = good.m;
    no_routine.routine = nullptr;
    plovrin_loops_table negative = c.table, misaligned = c.table, no_data = c.table;
    negative.rows = -1;
    misaligned.first = reinterpret_cast<const char*>(c.table.first) + 4;
    no_data.first = nullptr;
    plovrin_loops_nearest* one = nullptr;
    plovrin_loops_nearest* two = nullptr;
    ASSERT_EQ(plovrin_loops_nearest_new(1, 3, &one), PLOVRIN_LOOPS_OK);
    ASSERT_EQ(plovrin_loops_nearest_new(2, 3, &two), PLOVRIN_LOOPS_OK);
    Bits out(64, kGuard);
    double* r = as_doubles(out);
    const plovrin_loops_measure* m = &good.m;
    const plovrin_loops_table* t = &c.table;
    plovrin_loops_nearest* made = nullptr;
    struct Case {
        const char* what;
        std::function<int()> call;
    };
    const Case cases[] = {
        {"no measure", [&] { return plovrin_loops_against_row(nullptr, t, 0, r, nullptr); }},
        {"no routine", [&] { return plovrin_loops_against_row(&no_routine, t, 0, r, nullptr); }},
        {"no table", [&] { return plovrin_loops_against_row(m, nullptr, 0, r, nullptr); }},
        {"negative rows", [&] { return plovrin_loops_against_row(m, &negative, 0, r, nullptr); }},
        {"misaligned table",
         [&] { return plovrin_loops_against_row(m, &misaligned, 0, r, nullptr); }},
        {"no values", [&] { return plovrin_loops_against_row(m, &no_data, 0, r, nullptr); }},
        {"reference before the table",
         [&] { return plovrin_loops_against_row(m, t, -1, r, nullptr); }},
        {"reference after the table",
         [&] { return plovrin_loops_against_row(m, t, 6, r, nullptr); }},
        {"no results", [&] { return plovrin_loops_against_row(m, t, 0, nullptr, nullptr); }},
        {"query step shorter than a row",
         [&] { return plovrin_loops_against_queries(m, t, t, r, 5, nullptr); }},
        {"query results beyond addresses",
         [&] { return plovrin_loops_against_queries(m, t, t, r, INT64_MAX / 2, nullptr); }},
        {"no query results",
         [&] { return plovrin_loops_against_queries(m, t, t, nullptr, 6, nullptr); }},
        {"misaligned queries",
         [&] { return plovrin_loops_against_queries(m, &misaligned, t, r, 6, nullptr); }},
        {"pairs layout", [&] { return plovrin_loops_pairs(m, t, 2, r, nullptr); }},
        {"no pair results",
         [&] { return plovrin_loops_pairs(m, t, PLOVRIN_LOOPS_CONDENSED, nullptr, nullptr); }},
        {"pairs beyond addresses",
         [&] {
             plovrin_loops_table huge{c.table.first, INT64_C(3037000500), 1, 1};
             return plovrin_loops_pairs(m, &huge, PLOVRIN_LOOPS_SQUARE, r, nullptr);
         }},
        {"negative k", [&] { return plovrin_loops_nearest_new(1, -1, &made); }},
        {"negative queries", [&] { return plovrin_loops_nearest_new(-1, 1, &made); }},
        {"no selection out", [&] { return plovrin_loops_nearest_new(1, 1, nullptr); }},
        {"no selection", [&] { return plovrin_loops_nearest_row(nullptr, m, t, 0, 0, nullptr); }},
        {"selection of two queries fed one row",
         [&] { return plovrin_loops_nearest_row(two, m, t, 0, 0, nullptr); }},
        {"selection of one query fed six",
         [&] { return plovrin_loops_nearest_queries(one, m, t, t, 0, nullptr); }},
        {"row numbers beyond int64",
         [&] { return plovrin_loops_nearest_row(one, m, t, 0, INT64_MAX - 2, nullptr); }},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(k.call(), PLOVRIN_LOOPS_INVALID) << k.what;
        EXPECT_EQ(out, Bits(64, kGuard)) << k.what << ": results written";
    }
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(plovrin_loops_nearest_width(one), 0);
    plovrin_loops_nearest_free(one);
    plovrin_loops_nearest_free(two);
}

TEST(Messages, EveryCodeHasOne) {
    for (const int code : {PLOVRIN_LOOPS_OK, PLOVRIN_LOOPS_STOPPED, PLOVRIN_LOOPS_NO_MEMORY,
                           PLOVRIN_LOOPS_INVALID}) {
        EXPECT_STRNE(plovrin_loops_message(code), plovrin_loops_message(99)) << code;
    }
}

// The stop flag, raised by the routine itself after some calls, as a host's
// interrupt would be: the call ends early and says so.
class Stop : public ::testing::Test {
  protected:
    Stop()
        : values(random_values(300, 4, 0x73746F70u, {false, false})),
          laid(lay_out(values, Layout::c)) {
        measure = metric_measure(4, PLOVRIN_MANHATTAN);
        measure.m.routine = CallLog::routine;
    }
    const FinePieces fine{40};
    Values values;
    Laid laid;
    Measure measure;
};

TEST_F(Stop, EachLoopEndsEarly) {
    struct Case {
        const char* what;
        std::int64_t calls_without_stop;
        std::function<int(plovrin_loops_run*)> call;
    };
    Bits out(300 * 300);
    plovrin_loops_nearest* selection = nullptr;
    const Case cases[] = {
        {"against_row", 0,
         [&](plovrin_loops_run* run) {
             return plovrin_loops_against_row(&measure.m, &laid.table, 3, as_doubles(out), run);
         }},
        {"against_queries", 0,
         [&](plovrin_loops_run* run) {
             return plovrin_loops_against_queries(&measure.m, &laid.table, &laid.table,
                                                  as_doubles(out), 300, run);
         }},
        {"pairs", 0,
         [&](plovrin_loops_run* run) {
             return plovrin_loops_pairs(&measure.m, &laid.table, PLOVRIN_LOOPS_SQUARE,
                                        as_doubles(out), run);
         }},
        {"nearest_row", 0,
         [&](plovrin_loops_run* run) {
             plovrin_loops_nearest_free(selection);
             plovrin_loops_nearest_new(1, 5, &selection);
             return plovrin_loops_nearest_row(selection, &measure.m, &laid.table, 3, 0, run);
         }},
    };
    for (const Case& k : cases) {
        for (const int threads : {1, 8}) {
            CallLog::reset();
            plovrin_loops_run run{threads, nullptr, 0, nullptr};
            ASSERT_EQ(k.call(&run), PLOVRIN_LOOPS_OK) << k.what;
            const std::int64_t all = CallLog::calls;
            ASSERT_GT(all, 20) << k.what;
            CallLog::reset(5);
            run.stop = CallLog::flag();
            EXPECT_EQ(k.call(&run), PLOVRIN_LOOPS_STOPPED) << k.what << " threads " << threads;
            // Each thread ends the piece it is on.
            EXPECT_LE(CallLog::calls, 5 + 8 * 4) << k.what << " threads " << threads;
        }
    }
    // A selection fed by a stopped call answers so from then on.
    std::int64_t count = 0;
    EXPECT_EQ(
        plovrin_loops_nearest_results(selection, 5, nullptr, nullptr, &count, nullptr, nullptr),
        PLOVRIN_LOOPS_STOPPED);
    EXPECT_EQ(plovrin_loops_nearest_row(selection, &measure.m, &laid.table, 3, 0, nullptr),
              PLOVRIN_LOOPS_STOPPED);
    plovrin_loops_nearest_free(selection);
}

TEST_F(Stop, ARaisedFlagStopsBeforeAnyCall) {
    Bits out(300, kGuard);
    CallLog::reset();
    CallLog::stop_flag = 1;
    for (const int threads : {1, 8}) {
        plovrin_loops_run run{threads, CallLog::flag(), 0, nullptr};
        EXPECT_EQ(plovrin_loops_against_row(&measure.m, &laid.table, 0, as_doubles(out), &run),
                  PLOVRIN_LOOPS_STOPPED);
        EXPECT_EQ(plovrin_loops_pairs(&measure.m, &laid.table, PLOVRIN_LOOPS_CONDENSED,
                                      as_doubles(out), &run),
                  PLOVRIN_LOOPS_STOPPED);
    }
    EXPECT_EQ(CallLog::calls, 0);
    EXPECT_EQ(out, Bits(300, kGuard));
}

// errno after a call is what one call of the routine would leave: EDOM when
// a Euclidean result is NaN, on whichever thread it was made; otherwise the
// caller's own.
TEST(Errno, EdomFromAnyThreadReachesTheCaller) {
    const FinePieces fine;
    Values values = random_values(500, 3, 0x65646F6Du, {false, false});
    const Laid clean = lay_out(values, Layout::c);
    // One NaN, in the last row: a helper thread is likely to make its result.
    values.cells.back() = 0x7FF8000000000000u;
    const Laid with_nan = lay_out(values, Layout::c);
    Bits out(500), pairs(500 * 499 / 2);
    for (const int threads : {1, 8}) {
        plovrin_loops_run run{threads, nullptr, 0, nullptr};
        const Measure euclidean = metric_measure(3, PLOVRIN_EUCLIDEAN),
                      manhattan = metric_measure(3, PLOVRIN_MANHATTAN);
        errno = 1234;
        ASSERT_EQ(
            plovrin_loops_against_row(&euclidean.m, &with_nan.table, 0, as_doubles(out), &run),
            PLOVRIN_LOOPS_OK);
        EXPECT_EQ(errno, EDOM) << "threads " << threads;
        errno = 1234;
        ASSERT_EQ(plovrin_loops_pairs(&euclidean.m, &with_nan.table, PLOVRIN_LOOPS_CONDENSED,
                                      as_doubles(pairs), &run),
                  PLOVRIN_LOOPS_OK);
        EXPECT_EQ(errno, EDOM) << "pairs, threads " << threads;
        errno = 1234;
        ASSERT_EQ(
            plovrin_loops_against_row(&manhattan.m, &with_nan.table, 0, as_doubles(out), &run),
            PLOVRIN_LOOPS_OK);
        EXPECT_EQ(errno, 1234) << "Manhattan, threads " << threads;
        errno = 1234;
        ASSERT_EQ(plovrin_loops_against_row(&euclidean.m, &clean.table, 0, as_doubles(out), &run),
                  PLOVRIN_LOOPS_OK);
        EXPECT_EQ(errno, 1234) << "no NaN, threads " << threads;
    }
}

#if !defined(_WIN32)

// Runs `body` in a child process; its exit status (0 for success).
int in_child(const std::function<int()>& body) {
    const pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// A child of fork has none of its parent's threads: its pool starts afresh,
// also when the fork came while another thread was in a call.
TEST(Fork, AChildStartsAPoolOfItsOwn) {
#if defined(PLOVRIN_LOOPS_TESTS_SANITIZED)
    // The sanitizers' allocators are not ready for a fork while another
    // thread allocates (the C library's is), nor ThreadSanitizer for threads
    // started in the child.
    GTEST_SKIP() << "the sanitizers do not follow a fork while another thread runs";
#endif
#if defined(PLOVRIN_LOOPS_TESTS_EMULATED)
    GTEST_SKIP() << "the emulator does not follow threads started in a child of fork";
#endif
    const FinePieces fine;
    const Values values = random_values(400, 5, 0x666F726Bu, {false, true});
    const Laid laid = lay_out(values, Layout::c);
    Measure measure = mixed_measure(5, 0x6B696478u);
    const Bits want = expected_against_row(measure.m, values, 7);
    measure.m.routine = CallLog::routine;
    Bits out(399);
    std::thread busy([&] {
        Bits other(399);
        plovrin_loops_run r{8, nullptr, 0, nullptr};
        for (int k = 0; k < 200; ++k)
            plovrin_loops_against_row(&measure.m, &laid.table, 7, as_doubles(other), &r);
    });
    for (int round = 0; round < 5; ++round) {
        EXPECT_EQ(in_child([&] {
                      // Calls that last, so that the helpers surely join.
                      CallLog::reset(-1, 200);
                      Bits got(399);
                      plovrin_loops_run r{8, nullptr, 0, nullptr};
                      if (plovrin_loops_against_row(&measure.m, &laid.table, 7, as_doubles(got),
                                                    &r) != PLOVRIN_LOOPS_OK) {
                          return 1;
                      }
                      if (got != want) return 2;
                      return r.threads_used < 2 && loops_pool_thread_limit() > 1 ? 3 : 0;
                  }),
                  0);
    }
    busy.join();
}

// A call that needs no thread starts none.
TEST(Fork, ThePoolStartsOnlyWhenACallNeedsIt) {
#if defined(PLOVRIN_LOOPS_TESTS_EMULATED)
    GTEST_SKIP() << "the emulator does not follow threads started in a child of fork";
#endif
    EXPECT_EQ(in_child([] {
                  const Values values = random_values(20000, 8, 0x6C617A79u, {false, false});
                  const Laid laid = lay_out(values, Layout::c);
                  const Measure measure = metric_measure(8, PLOVRIN_EUCLIDEAN);
                  Bits out(19999);
                  plovrin_loops_run run{1, nullptr, 0, nullptr};
                  plovrin_loops_against_row(&measure.m, &laid.table, 0, as_doubles(out), &run);
                  if (threads_of_this_process() != 1) return 1;
                  run.threads = 4;
                  plovrin_loops_against_row(&measure.m, &laid.table, 0, as_doubles(out), &run);
                  return run.threads_used > 1 && threads_of_this_process() == 1 ? 2 : 0;
              }),
              0);
}

#if !defined(PLOVRIN_LOOPS_TESTS_SANITIZED) && !defined(PLOVRIN_LOOPS_TESTS_EMULATED)

// The limits are set by a fresh process of its own (limits_child.cpp).
int run_limited(const std::vector<std::string>& arguments) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv{const_cast<char*>(PLOVRIN_LOOPS_LIMITS)};
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(PLOVRIN_LOOPS_LIMITS, argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// Under a limit on address space a thread's stack may not fit: a call goes
// on with fewer threads, down to the caller's alone, and its results are
// whole; with the thread counts users pass.
TEST(NoThreads, CallsGoOnWithFewerThreads) {
    for (const char* margin : {"1000000", "3500000"}) {
        for (const char* threads : {"8", "16", "64"}) {
            EXPECT_EQ(run_limited({"threads", threads, margin}), 0)
                << "threads " << threads << ", margin " << margin;
        }
    }
}

// Without memory for the copies a call says so and writes nothing; a
// selection without room for more rows stays as it was.
TEST(NoMemory, CallsWriteNothing) { EXPECT_EQ(run_limited({"memory"}), 0); }

#endif  // !PLOVRIN_LOOPS_TESTS_SANITIZED && !PLOVRIN_LOOPS_TESTS_EMULATED
#endif  // !_WIN32

}  // namespace
