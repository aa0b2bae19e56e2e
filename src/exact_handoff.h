// Where the fast walks hand their results over to the caller's slots.
//
// Whether a result is NaN never depends on operand order, and every result
// that is not NaN is already exact, so NaN results are the only ones that
// can need anything here. Where the environment lets the walks keep the
// library's NaN rule (nan_environment.h) their NaN results are exact too,
// but for the square root's: a NaN Euclidean sum ends as the payload-free
// quiet NaN with the sum's sign, which is set here. The NaN results the
// environment leaves in doubt are recomputed by the exact kernel.
#ifndef PLOVRIN_EXACT_HANDOFF_H
#define PLOVRIN_EXACT_HANDOFF_H

#include <cstddef>
#include <cstdint>

namespace plovrin {

// The matrix a walk works on, as cldaisy_ received it (nobs >= 2, nvar >= 1).
struct matrix_view {
    std::int32_t nobs;
    std::int32_t nvar;
    const double* data;
};

// Stores results[0 .. count) into dissim[first - 1 .. first - 1 + count), in
// increasing order, where results[i] belongs to observation row first + i
// (counted from 0, row 0 being the reference). maybe_nan: the walk saw a NaN
// among the lanes it computed (false means none of the results is NaN, and
// spares the scan). Returns whether a result is NaN.
bool store_metric_results(const matrix_view& m, bool euclidean, std::ptrdiff_t first,
                          std::ptrdiff_t count, const double* results, bool maybe_nan,
                          double* dissim);

void store_mixed_results(const matrix_view& m, const double* weights,
                         const std::int32_t* vartype, std::ptrdiff_t first,
                         std::ptrdiff_t count, const double* results, bool maybe_nan,
                         double* dissim);

}  // namespace plovrin

#endif  // PLOVRIN_EXACT_HANDOFF_H
