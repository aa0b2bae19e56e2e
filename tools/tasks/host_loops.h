// The loops of calls of the routine: the rows are not yet in its layout, so
// each call's rows are copied into a column-major buffer of the caller's own,
// with the reference row in front, and the results are the routine's own
// bits. One round of rows against one reference (one against all, nearest),
// and the triangle of every pair (all pairs).
#ifndef PLOVRIN_TOOLS_TASKS_HOST_LOOPS_H
#define PLOVRIN_TOOLS_TASKS_HOST_LOOPS_H

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/library_loader.h"
#include "plovrin.h"

namespace plovrin::tool {

// Where entry (i, j), i < j, of n rows lies in the condensed triangle: the
// pairs in row-major order, (0, 1), (0, 2), ..., (1, 2), ...
inline std::size_t condensed_index(std::size_t n, std::size_t i, std::size_t j) {
    return n * i - i * (i + 1) / 2 + (j - i - 1);
}

struct LibraryCall {
    platform::cldaisy_fn cldaisy = nullptr;
    std::int32_t mode = PLOVRIN_METRIC_MODE;
    std::int32_t metric = PLOVRIN_EUCLIDEAN;
    std::vector<std::int32_t> types;
    std::vector<double> weights;
    std::size_t columns = 0;

    // The dissimilarity of each of `count` rows (row-major, `columns` values
    // each, skipping row `skip` when it is below `count`) to `reference`.
    void compare(const double* reference, const double* rows, std::size_t count, std::size_t skip,
                 std::vector<double>& buffer, std::vector<double>& results) const;

    // Every pair of the `n` rows of `table` (row-major) into `triangle`
    // (condensed, n (n - 1) / 2 entries), shared among `threads` threads:
    // entry (i, j) is the result for row j with row i as the reference.
    // `done` is told, from any thread, how many pairs have been computed.
    void pairs(const std::vector<double>& table, std::size_t n, unsigned threads,
               std::vector<double>& triangle, const std::function<void(std::uint64_t)>& done) const;
};

}  // namespace plovrin::tool

#endif
