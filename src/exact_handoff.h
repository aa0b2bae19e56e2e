// Where the fast walks hand their results over to the caller's slots.
//
// The fast walks use plain arithmetic, so a NaN result may carry a different
// NaN than the library's rules prescribe (the compiler and the processor pick
// the operand whose NaN survives). Whether a result is NaN does not depend on
// operand order, and every other result is already exact, so the one repair
// needed is here: a NaN lane is recomputed by the exact kernel, which also
// sets errno where the rules say so. Nothing else in the fast walks touches
// errno.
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
// (counted from 0, row 0 being the reference).
void store_metric_results(const matrix_view& m, bool euclidean, std::ptrdiff_t first,
                          std::ptrdiff_t count, const double* results, double* dissim);

void store_mixed_results(const matrix_view& m, const double* weights,
                         const std::int32_t* vartype, std::ptrdiff_t first,
                         std::ptrdiff_t count, const double* results, double* dissim);

}  // namespace plovrin

#endif  // PLOVRIN_EXACT_HANDOFF_H
