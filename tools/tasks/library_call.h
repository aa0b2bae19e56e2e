// One call of the routine over rows that are not yet in its layout: the
// reference row and the others are copied into a column-major buffer of the
// caller's own, so that the results carry the routine's own bits.
#ifndef PLOVRIN_TOOLS_LIBRARY_CALL_H
#define PLOVRIN_TOOLS_LIBRARY_CALL_H

#include <cstdint>
#include <vector>

#include "library_loader.h"

namespace plovrin::tool {

struct LibraryCall {
    cldaisy_fn cldaisy = nullptr;
    std::int32_t mode = 0;     // 1 mixed
    std::int32_t metric = 1;   // 1 Euclidean, other Manhattan
    std::vector<std::int32_t> types;
    std::vector<double> weights;
    std::size_t columns = 0;

    // The dissimilarity of each of `rows` rows (row-major, `columns` values
    // each, skipping row `skip` when it is below `rows`) to `reference`.
    void compare(const double* reference, const double* rows, std::size_t count, std::size_t skip,
                 std::vector<double>& buffer, std::vector<double>& results) const;
};

}  // namespace plovrin::tool

#endif
