// Asking for the matrix ahead of the walks. The processor's own prefetchers
// keep too few lines in flight for one core to read the matrix at the speed
// of memory, whether as one stream or as many side by side, so the walks
// ask for the lines themselves. The requests only bring lines in early; none
// leaves the matrix, none ever faults, and they are made here and nowhere
// else in the library. Measured reasons for the distances are in
// docs/design.md, "Reading ahead".
//
// Two ways of asking:
//   - read_ahead: a walk that reads the matrix nearly in its own order (few
//     observations, tiles of short columns) is one stream; it asks for every
//     line up to ahead_bytes beyond where it is, each line once, in order.
//   - ask_line with segment_ahead: a tile of full width reads its columns'
//     segments side by side, as many streams; each asks for its own line
//     segment_ahead rows further, and near the end of the tile for the next
//     tile's (walks/sweeps.h, plan_ahead_tail).
// A matrix the second-level cache holds is not asked for ahead at all by
// the tiles (asks_ahead): the requests would only cost instructions.
#ifndef PLOVRIN_WALKS_READ_AHEAD_H
#define PLOVRIN_WALKS_READ_AHEAD_H

#include <cstddef>
#include <cstdint>

#include "matrix_view.h"

namespace plovrin {
namespace {

inline constexpr std::uintptr_t ahead_bytes = 8192;
inline constexpr std::uintptr_t line_bytes = 64;
inline constexpr std::ptrdiff_t segment_ahead = 64;  // rows, in each stream of a tile
inline constexpr std::uintptr_t cached_matrix_bytes = 512 * 1024;

// Requests the line that holds p; a request is a hint and never faults.
[[gnu::always_inline]] inline void ask_line(const void* p) { __builtin_prefetch(p); }

struct prefetch_line {
    [[gnu::always_inline]] void operator()(std::uintptr_t address) const {
        ask_line(reinterpret_cast<const void*>(address));
    }
};

// A walk asks, whenever it likes (once a column, once a chunk of columns),
// for every line up to ahead_bytes beyond where it is that it has not asked
// for yet: each line once, in order, none past the matrix's end.
template <class Request = prefetch_line>
class read_ahead {
  public:
    explicit read_ahead(const matrix_view& m, Request request = {})
        : next_(reinterpret_cast<std::uintptr_t>(m.data)),
          end_(next_ + static_cast<std::uintptr_t>(m.nobs) * static_cast<std::uintptr_t>(m.nvar) *
                           sizeof(double)),
          request_(request) {}

    // The walk is about to read from `at` on.
    [[gnu::always_inline]] void step(const double* at) {
        std::uintptr_t want = reinterpret_cast<std::uintptr_t>(at) + ahead_bytes;
        if (want > end_) want = end_;
        while (next_ < want) {
            request_(next_);
            next_ = (next_ | (line_bytes - 1)) + 1;
        }
    }

  private:
    std::uintptr_t next_;  // the first byte not asked for yet
    std::uintptr_t end_;
    Request request_;
};

// Whether the tiles ask for a matrix ahead: not where the second-level cache
// holds it (512 KiB on a Zen 2, more since).
inline bool asks_ahead(const matrix_view& m) {
    return static_cast<std::uintptr_t>(m.nobs) * static_cast<std::uintptr_t>(m.nvar) *
               sizeof(double) >
           cached_matrix_bytes;
}

}  // namespace
}  // namespace plovrin

#endif  // PLOVRIN_WALKS_READ_AHEAD_H
