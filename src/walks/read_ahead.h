// Asking for the matrix ahead of a walk, in several streams.
//
// A walk that reads the matrix once, in its own order, is one sequential
// stream, and the processor reads one stream markedly slower than the same
// bytes taken as a few streams side by side: its prefetchers keep only so
// many lines in flight for each stream. (Measured on a Zen 3 server: one pass
// over 120 MB takes about 1.6 times as long as four passes over its quarters
// side by side.) So the matrix is taken as consecutive groups of ahead_streams
// pieces of ahead_piece bytes, and while the walk reads one group it asks for
// every piece of the next group at once, each as far into its piece as the
// walk is into its group. The walk still reads every value in its own order;
// the requests only bring the lines in early, and no request ever faults.
//
// Each group is cut into cells of ahead_streams * line_bytes * lines bytes;
// when the walk enters a cell it asks for the cell's share of every piece of
// the next group, lines consecutive lines of each, so the shares of the
// cells tile every piece exactly and every line of the group is asked for.
// A cell is at least as long as the walk's step, so the walk enters every
// cell. It asks only for groups that lie wholly inside the matrix.
//
// Walks whose own work rather than the stream is the limit ask instead for
// the lines just ahead of them (ask_near). Either way the requests are made
// here and nowhere else in the library.
#ifndef PLOVRIN_WALKS_READ_AHEAD_H
#define PLOVRIN_WALKS_READ_AHEAD_H

#include <cstddef>
#include <cstdint>

#include "matrix_view.h"

namespace plovrin {
namespace {

inline constexpr int ahead_streams = 4;
inline constexpr std::uintptr_t ahead_piece = 32 * 1024;  // bytes
inline constexpr std::uintptr_t ahead_group = ahead_streams * ahead_piece;
inline constexpr std::uintptr_t line_bytes = 64;
inline constexpr std::uintptr_t ahead_lines = 4;  // per piece and cell, at least

// Requests one line; a request is a hint and never faults.
struct prefetch_line {
    [[gnu::always_inline]] void operator()(std::uintptr_t address) const {
        __builtin_prefetch(reinterpret_cast<const void*>(address), 0, 1);
    }
};

template <class Request = prefetch_line>
class read_ahead {
  public:
    // step_bytes: how far the walk moves from one step to the next.
    read_ahead(const matrix_view& m, std::uintptr_t step_bytes, Request request = {})
        : base_(reinterpret_cast<std::uintptr_t>(m.data)), request_(request) {
        const std::uintptr_t share =
            ahead_streams * line_bytes;  // walk bytes per line of each piece
        lines_ = ahead_lines;
        while (lines_ * share < step_bytes) lines_ *= 2;
        cell_ = lines_ * share;
        const std::uintptr_t groups = static_cast<std::uintptr_t>(m.nobs) *
                                      static_cast<std::uintptr_t>(m.nvar) * sizeof(double) /
                                      ahead_group;
        limit_ = groups > 1 && cell_ <= ahead_piece ? (groups - 1) * ahead_group : 0;
    }

    // The walk is about to read the step that starts at `at`.
    [[gnu::always_inline]] void step(const double* at) {
        if (reinterpret_cast<std::uintptr_t>(at) - base_ < next_) return;
        const std::uintptr_t cell = next_;
        next_ += cell_;
        if (cell >= limit_) return;
        const std::uintptr_t within = cell % ahead_group;
        const std::uintptr_t share = base_ + cell - within + ahead_group + within / ahead_streams;
        for (std::uintptr_t l = 0; l < lines_; ++l) {
#pragma GCC unroll 4
            for (int s = 0; s < ahead_streams; ++s)
                request_(share + s * ahead_piece + l * line_bytes);
        }
    }

  private:
    std::uintptr_t base_;
    std::uintptr_t limit_;
    std::uintptr_t lines_;
    std::uintptr_t cell_;
    std::uintptr_t next_ = 0;  // where the next cell starts, from base_
    Request request_;
};

// Doubles between the walk and the lines ask_near asks for.
inline constexpr std::ptrdiff_t near_ahead = 1024;

// Asks for Lines consecutive lines from near_ahead doubles past `at` on,
// into the first-level cache.
template <int Lines = 1>
[[gnu::always_inline]] inline void ask_near(const double* at) {
    if constexpr (Lines == 1) {
        __builtin_prefetch(at + near_ahead);
    } else {
#pragma GCC unroll 4
        for (int l = 0; l < Lines; ++l) {
            __builtin_prefetch(at + near_ahead + l * (line_bytes / sizeof(double)));
        }
    }
}

}  // namespace
}  // namespace plovrin

#endif  // PLOVRIN_WALKS_READ_AHEAD_H
