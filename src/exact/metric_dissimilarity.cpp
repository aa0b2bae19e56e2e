#include "exact/metric_dissimilarity.h"

#include "exact/ieee.h"
#include "exact/square_root.h"

namespace plovrin {

double metric_dissimilarity(std::int32_t nvar, const double* a, const double* b,
                            std::ptrdiff_t stride, bool euclidean) {
    // Terms are never negative, so the sum is +0.0 or more, +inf or NaN, and
    // a NaN sum carries the first NaN term in variable order.
    double sum = +0.0;
    for (std::int32_t j = 0; j < nvar; ++j, a += stride, b += stride) {
        const double d = ieee::sub(*a, *b);
        sum = ieee::add(sum, euclidean ? ieee::mul(d, d) : ieee::abs(d));
    }
    return euclidean ? square_root(sum) : sum;
}

}  // namespace plovrin
