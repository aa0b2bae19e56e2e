// The square root that ends a Euclidean comparison.
//
// A sum that is not NaN gets its correctly rounded root from the processor's
// instruction (the build disables math errno, so no library call is made). A
// NaN sum is a domain error: the result is the payload-free quiet NaN with the
// sum's sign (nan_root), and the entry point reports the error once per call
// (domain_error.h). Math libraries disagree on this case (some return the
// argument, some leave errno alone), so the library decides it here rather
// than asking one.
#ifndef PLOVRIN_EXACT_SQUARE_ROOT_H
#define PLOVRIN_EXACT_SQUARE_ROOT_H

#include "exact/ieee.h"

namespace plovrin {

inline double nan_root(double nan_sum) {
    return ieee::from_bits((ieee::bits(nan_sum) & ieee::sign_bit) | ieee::positive_quiet_nan_bits);
}

inline double square_root(double sum) {
    if (ieee::is_nan(sum)) return nan_root(sum);
    return __builtin_sqrt(sum);
}

}  // namespace plovrin

#endif  // PLOVRIN_EXACT_SQUARE_ROOT_H
