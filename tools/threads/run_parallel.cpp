/*
 * Hands out item indices through one atomic counter that the caller and its helper threads draw
 * from, so no item is assigned in advance. Jobs with one thread or one item run inline, in order.
 * Shortfalls go to a mutex-guarded global that outlasts the call and is read back as a copy.
 */
#include "threads/run_parallel.h"

#include <atomic>
#include <cerrno>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace plovrin {

namespace {

std::mutex shortfall_mutex;
ThreadShortfall shortfall;

void record(unsigned asked, unsigned started, int error) {
    const std::lock_guard<std::mutex> hold(shortfall_mutex);
    // Fewest started wins; a tie keeps the earlier record.
    if (shortfall.asked == 0 || started < shortfall.started) shortfall = {asked, started, error};
}

}  // namespace

void run_parallel(std::size_t count, unsigned threads,
                  const std::function<void(std::size_t)>& work) {
    if (threads <= 1 || count <= 1) {
        for (std::size_t i = 0; i < count; ++i) work(i);
        return;
    }
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr first_failure;
    std::mutex failure_mutex;
    const auto take = [&]() noexcept {
        try {
            // Each index goes to one thread; drawing one past the end just ends the loop.
            for (std::size_t i;
                 !failed.load(std::memory_order_relaxed) && (i = next.fetch_add(1)) < count;) {
                work(i);
            }
        } catch (...) {
            const std::lock_guard<std::mutex> hold(failure_mutex);
            if (!first_failure) first_failure = std::current_exception();
            failed = true;
        }
    };
    // The caller works too, so 8 threads for 3 items need 2 helpers.
    const std::size_t wanted = (threads < count ? threads : count) - 1;
    std::vector<std::thread> helpers;
    int refused = 0;
    try {
        helpers.reserve(wanted);
        while (helpers.size() < wanted) helpers.emplace_back(take);
    } catch (const std::system_error& e) {
        refused = e.code().value();
    } catch (const std::bad_alloc&) {
        refused = ENOMEM;
    }
    if (helpers.size() < wanted) {
        record(static_cast<unsigned>(wanted + 1), static_cast<unsigned>(helpers.size() + 1),
               refused);
    }
    take();
    // Helpers use these locals by reference, so they must finish first; joining also makes
    // first_failure readable without its lock.
    for (std::thread& h : helpers) h.join();
    if (first_failure) std::rethrow_exception(first_failure);
}

ThreadShortfall thread_shortfall() {
    const std::lock_guard<std::mutex> hold(shortfall_mutex);
    return shortfall;
}

}  // namespace plovrin
