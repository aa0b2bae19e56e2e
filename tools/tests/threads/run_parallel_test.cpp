// The reader's threads: every item runs once on any number of threads, an
// item's exception reaches the caller once every thread has finished, and a
// thread the system will not start leaves the work to the others.
#include "threads/run_parallel.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <new>
#include <thread>
#include <vector>

namespace {

using plovrin::run_parallel;

TEST(RunParallel, EveryItemRunsOnceOnAnyNumberOfThreads) {
    for (unsigned threads = 1; threads <= 9; ++threads) {
        for (std::size_t count : {0, 1, 2, 7, 64}) {
            std::vector<std::atomic<int>> runs(count);
            run_parallel(count, threads, [&](std::size_t i) { ++runs[i]; });
            for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(runs[i], 1) << threads << " " << i;
        }
    }
}

TEST(RunParallel, AnItemsExceptionReachesTheCallerAfterEveryThreadEnds) {
    std::atomic<int> running{0}, started{0};
    const auto work = [&](std::size_t i) {
        ++running;
        ++started;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        --running;
        if (i == 3) throw std::bad_alloc();
    };
    EXPECT_THROW(run_parallel(400, 4, work), std::bad_alloc);
    EXPECT_EQ(running, 0);
    // The others stop taking items soon after.
    EXPECT_LT(started, 100);
}

// In a child whose threads would each need 16 TiB of stack.
TEST(RunParallel, ThreadsTheSystemWillNotStartLeaveTheWorkToTheCaller) {
#ifdef PLOVRIN_TESTS_EMULATED
    GTEST_SKIP() << "an emulator maps a thread's stack its own way (qemu tries to, and is killed)";
#endif
    EXPECT_EXIT(
        {
            pthread_attr_t huge;
            pthread_attr_init(&huge);
            pthread_attr_setstacksize(&huge, std::size_t{1} << 44);
            pthread_setattr_default_np(&huge);
            std::atomic<int> done{0};
            const std::thread::id caller = std::this_thread::get_id();
            std::atomic<bool> elsewhere{false};
            run_parallel(16, 4, [&](std::size_t) {
                ++done;
                if (std::this_thread::get_id() != caller) elsewhere = true;
            });
            const plovrin::ThreadShortfall s = plovrin::thread_shortfall();
            // The system's reason: EAGAIN, or EINVAL under valgrind.
            const bool right =
                done == 16 && !elsewhere && s.asked == 4 && s.started == 1 && s.error != 0;
            std::exit(right ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
