// Where the fast walks hand their results over to the caller's slots, and
// the one place where a fast result can be replaced by an exact kernel's.
//
// A result that is not NaN is already exact, and whether a result is NaN
// never depends on operand order (docs/design.md, "Why the fast walks are
// exact"), so only NaN results can need anything here: the square root's
// payload-free NaN for a NaN Euclidean sum, and a recomputation by the exact
// kernel where the floating-point environment leaves a NaN's bits in doubt
// (platform/float_environment.h).
#ifndef PLOVRIN_EXACT_HANDOFF_H
#define PLOVRIN_EXACT_HANDOFF_H

#include <cstddef>
#include <cstdint>

#include "matrix_view.h"

namespace plovrin {

// Stores results[0 .. count) into dissim[first - 1 .. first - 1 + count), in
// increasing order, where results[i] belongs to observation row first + i
// (counted from 0, row 0 being the reference). maybe_nan: the walk saw a NaN
// among the lanes it computed (false means none of the results is NaN, and
// spares the scan). Returns whether a result is NaN.
bool store_metric_results(const matrix_view& m, bool euclidean, std::ptrdiff_t first,
                          std::ptrdiff_t count, const double* results, bool maybe_nan,
                          double* dissim);

void store_mixed_results(const matrix_view& m, const double* weights, const std::int32_t* vartype,
                         std::ptrdiff_t first, std::ptrdiff_t count, const double* results,
                         bool maybe_nan, double* dissim);

}  // namespace plovrin

#endif  // PLOVRIN_EXACT_HANDOFF_H
