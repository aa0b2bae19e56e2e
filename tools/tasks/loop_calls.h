// The tool's calls of the loop library (loops/include/plovrin_loops.h): the
// measure every call is given, the reader's row-major rows as the loops'
// tables, and what a return code means here. The loop library makes the
// copies into the routine's layout, the calls and the choice of the nearest
// rows, on the threads the work is worth (at most --threads); every value
// it hands back has the bits of one call of the routine on the reference
// row followed by the other rows.
#ifndef PLOVRIN_TOOLS_TASKS_LOOP_CALLS_H
#define PLOVRIN_TOOLS_TASKS_LOOP_CALLS_H

#include <array>
#include <cstdint>
#include <vector>

#include "platform/library_loader.h"
#include "plovrin.h"
#include "plovrin_loops.h"

namespace plovrin::tool {

struct Measure {
    platform::cldaisy_fn routine = nullptr;
    std::int32_t mode = PLOVRIN_METRIC_MODE;
    std::int32_t metric = PLOVRIN_EUCLIDEAN;
    std::vector<std::int32_t> types;
    std::vector<double> weights;
    std::size_t columns = 0;
    unsigned threads = 1;  // the most a call may use

    plovrin_loops_measure loops() const;
    // A call's threads: at most `threads`, no stop flag.
    plovrin_loops_run run() const;
};

// `count` rows of `columns` values each, row-major from `first`.
plovrin_loops_table row_major(const double* first, std::size_t count, std::size_t columns);

// Rows [from, to) of `count` rows, row-major from `first`.
struct RowSpan {
    std::size_t from = 0, to = 0;
    plovrin_loops_table table(const double* first, std::size_t columns) const {
        return row_major(first + from * columns, to - from, columns);
    }
};
// The rows other than row `skip` (none left out when skip >= count): the
// rows before it and the rows after it.
std::array<RowSpan, 2> rows_without(std::size_t count, std::size_t skip);

// A return code of the loop library: PLOVRIN_LOOPS_NO_MEMORY is thrown as
// std::bad_alloc (the tool's one way of running out of memory); any other
// failure is a fault of the tool's own, thrown as std::logic_error.
void check(int code);

// The k nearest rows, one selection for the run (loops' plovrin_loops_nearest).
class Selection {
  public:
    Selection(std::int64_t queries, std::uint64_t k);
    ~Selection() { plovrin_loops_nearest_free(selection_); }
    Selection(const Selection&) = delete;
    Selection& operator=(const Selection&) = delete;
    plovrin_loops_nearest* get() const { return selection_; }

    // The selection as it stands: for query q, count[q] rows and values at
    // q * width, ascending, ties in row order; the results left out.
    struct Chosen {
        std::int64_t width = 0;
        std::vector<std::int64_t> rows, counts, undefined, nan;
        std::vector<double> values;
    };
    Chosen chosen() const;

  private:
    std::int64_t queries_;
    plovrin_loops_nearest* selection_ = nullptr;
};

}  // namespace plovrin::tool

#endif
