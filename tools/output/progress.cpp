/*
 * Adds up finished work under a mutex and redraws one terminal line over itself with a carriage
 * return. add() decides by the clock whether to draw, and finish(), which the destructor also
 * calls, erases the line only if one was drawn.
 */
#include "output/progress.h"

#include <cstdio>

#include "platform/terminal.h"

namespace plovrin::tool {

Progress::Progress(std::uint64_t total, std::string what, std::uint64_t unit)
    : terminal_(platform::standard_error_is_terminal()),
      total_(total),
      unit_(unit),
      what_(std::move(what)),
      started_(clock::now()),
      shown_(started_) {}

Progress::~Progress() { finish(); }

void Progress::add(std::uint64_t done) {
    if (!terminal_) return;
    const std::lock_guard<std::mutex> hold(mutex_);
    done_ += done;
    const auto now = clock::now();
    if (now - started_ < std::chrono::seconds(1)) return;
    if (printed_ && now - shown_ < std::chrono::milliseconds(250)) return;
    shown_ = now;
    printed_ = true;
    if (total_ > 0) {
        // 75 done of 200 gives 7500 / 200, shown as 37%.
        std::fprintf(stderr, "\rplovrin: %3d%% of %s", static_cast<int>(done_ * 100 / total_),
                     what_.c_str());
    } else {
        std::fprintf(stderr, "\rplovrin: %llu %s", static_cast<unsigned long long>(done_ / unit_),
                     what_.c_str());
    }
    std::fflush(stderr);
}

void Progress::finish() {
    const std::lock_guard<std::mutex> hold(mutex_);
    if (!printed_) return;
    // Reset so that a second call, such as the destructor's, writes nothing.
    printed_ = false;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
}

}  // namespace plovrin::tool
