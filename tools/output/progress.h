// A progress line on standard error for runs that last: shown only when
// standard error is a terminal, from one second into the run, redrawn at
// most four times a second and cleared at the end.
#ifndef PLOVRIN_TOOLS_OUTPUT_PROGRESS_H
#define PLOVRIN_TOOLS_OUTPUT_PROGRESS_H

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

namespace plovrin::tool {

class Progress {
  public:
    // With a `total`, the line is "37% of WHAT"; without one (0) it is the
    // count so far in multiples of `unit`, then WHAT.
    Progress(std::uint64_t total, std::string what, std::uint64_t unit = 1);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // Safe to call from several threads.
    void add(std::uint64_t done);
    // Clears the line, if one is shown.
    void finish();

  private:
    using clock = std::chrono::steady_clock;
    bool terminal_;
    std::uint64_t total_, unit_, done_ = 0;
    std::string what_;
    clock::time_point started_, shown_;
    bool printed_ = false;
    std::mutex mutex_;
};

}  // namespace plovrin::tool

#endif
