// Concurrent calls from several threads sharing the same inputs, each with
// its own output vector: the same bits as a lone call, and errno changes only
// in a thread whose own call produced a NaN Euclidean result.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "support/against_reference.h"
#include "support/bits.h"
#include "support/random_cases.h"

namespace {

using namespace plovrin_test;

constexpr int kThreads = 8;

TEST(Concurrency, ThreadsSharingInputsGetTheReferenceBitsAndTheirOwnErrno) {
    // Inputs shared by all threads, with the reference results worked out
    // beforehand on this thread.
    const std::int64_t count = std::max<std::int64_t>(16, random_case_count() / 200);
    std::vector<RandomCase> cases;
    std::vector<Result> expected;
    for (std::int64_t i = 0; i < count; ++i) {
        SplitMix64 rng(0x7468726561640000u + static_cast<std::uint64_t>(i));
        cases.push_back(random_case(rng, 4000));
        expected.push_back(run_reference(cases.back(), 0));
    }
    // As many again whose results are mostly NaN: many Euclidean ones among
    // them set errno, each in its own thread only.
    for (std::int64_t i = 0; i < count; ++i) {
        SplitMix64 rng(0x7468726561644E00u + static_cast<std::uint64_t>(i));
        cases.push_back(nan_rich_case(rng, 4000));
        expected.push_back(run_reference(cases.back(), 0));
    }

    std::atomic<int> failures{0};
    std::vector<std::string> first_failure(kThreads);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            while (!go.load()) std::this_thread::yield();
            // Each thread walks the cases from its own starting point and
            // marks its errno with its own number before every call.
            const int mark = 1000 + t;
            const auto total = static_cast<std::int64_t>(cases.size());
            for (std::int64_t n = 0; n < 4 * total; ++n) {
                const std::size_t i = static_cast<std::size_t>((n + t * 7) % total);
                const Result got = run_library(cases[i], mark);
                Result want = expected[i];
                want.error = want.error == EDOM ? EDOM : mark;
                const std::string d = difference(got, want);
                if (!d.empty() && failures++ == 0) {
                    first_failure[t] =
                        "case " + std::to_string(i) + " (" + describe(cases[i]) + "): " + d;
                }
            }
        });
    }
    go = true;
    for (std::thread& th : threads) th.join();

    EXPECT_EQ(failures.load(), 0);
    for (int t = 0; t < kThreads; ++t) {
        if (!first_failure[t].empty()) ADD_FAILURE() << "thread " << t << ": " << first_failure[t];
    }
}

}  // namespace
