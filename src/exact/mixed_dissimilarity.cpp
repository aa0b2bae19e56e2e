#include "exact/mixed_dissimilarity.h"

#include "exact/codes.h"
#include "exact/ieee.h"

namespace plovrin {

namespace {

// Exact comparisons: -0.0 counts as 0, and nothing near 0 or 1 counts.
bool is_binary_value(double x) { return x == 0.0 || x == 1.0; }

}  // namespace

double mixed_dissimilarity(std::int32_t nvar, const double* a, const double* b,
                           std::ptrdiff_t stride, const double* weights,
                           const std::int32_t* vartype) {
    double weight_sum = +0.0;
    double mismatch_sum = +0.0;
    for (std::int32_t j = 0; j < nvar; ++j, a += stride, b += stride) {
        const std::int32_t code = vartype[j];
        const double w = weights[j];
        const double x = *a;
        const double y = *b;
        if (code > symmetric_binary_code) {
            weight_sum = ieee::add(weight_sum, w);
            if (code == nominal_code) {
                // Unordered (NaN) values count as a mismatch, even NaN with NaN.
                if (!(x == y)) mismatch_sum = ieee::add(mismatch_sum, w);
            } else {
                mismatch_sum = ieee::add(mismatch_sum, ieee::mul(ieee::abs(ieee::sub(x, y)), w));
            }
            continue;
        }
        // A binary variable takes part only when both values are 0 or 1, and
        // an asymmetric one only when at least one of them is 1.
        if (!is_binary_value(x) || !is_binary_value(y)) continue;
        if (code == symmetric_binary_code || x == 1.0 || y == 1.0) {
            weight_sum = ieee::add(weight_sum, w);
        }
        if (x != y) mismatch_sum = ieee::add(mismatch_sum, w);
    }
    // The marker decision rests on the weight sum alone.
    if (weight_sum <= 0.5) return undefined_marker;
    return ieee::div(mismatch_sum, weight_sum);
}

}  // namespace plovrin
