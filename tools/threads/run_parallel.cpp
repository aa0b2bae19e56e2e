#include "threads/run_parallel.h"

#include <atomic>
#include <thread>
#include <vector>

namespace plovrin {

void run_parallel(std::size_t count, unsigned threads,
                  const std::function<void(std::size_t)>& work) {
    if (threads <= 1 || count <= 1) {
        for (std::size_t i = 0; i < count; ++i) work(i);
        return;
    }
    std::atomic<std::size_t> next{0};
    const auto take = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < count;) work(i);
    };
    std::vector<std::thread> helpers;
    const std::size_t extra = (threads < count ? threads : count) - 1;
    for (std::size_t t = 0; t < extra; ++t) helpers.emplace_back(take);
    take();
    for (std::thread& h : helpers) h.join();
}

}  // namespace plovrin
