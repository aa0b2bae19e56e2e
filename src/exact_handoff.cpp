#include "exact_handoff.h"

#include "ieee.h"
#include "metric_dissimilarity.h"
#include "mixed_dissimilarity.h"

namespace plovrin {

namespace {

// Most blocks hold no NaN at all: one scan, then a plain copy.
bool any_nan(std::ptrdiff_t count, const double* results) {
    bool found = false;
    for (std::ptrdiff_t i = 0; i < count; ++i) found |= results[i] != results[i];
    return found;
}

void copy_results(std::ptrdiff_t count, const double* results, double* slots) {
    for (std::ptrdiff_t i = 0; i < count; ++i) slots[i] = results[i];
}

}  // namespace

void store_metric_results(const matrix_view& m, bool euclidean, std::ptrdiff_t first,
                          std::ptrdiff_t count, const double* results, double* dissim) {
    if (!any_nan(count, results)) return copy_results(count, results, dissim + first - 1);
    for (std::ptrdiff_t i = 0; i < count; ++i) {
        double r = results[i];
        if (ieee::is_nan(r)) {
            r = metric_dissimilarity(m.nvar, m.data, m.data + first + i, m.nobs, euclidean);
        }
        dissim[first - 1 + i] = r;
    }
}

void store_mixed_results(const matrix_view& m, const double* weights,
                         const std::int32_t* vartype, std::ptrdiff_t first,
                         std::ptrdiff_t count, const double* results, double* dissim) {
    if (!any_nan(count, results)) return copy_results(count, results, dissim + first - 1);
    for (std::ptrdiff_t i = 0; i < count; ++i) {
        double r = results[i];
        if (ieee::is_nan(r)) {
            r = mixed_dissimilarity(m.nvar, m.data, m.data + first + i, m.nobs, weights, vartype);
        }
        dissim[first - 1 + i] = r;
    }
}

}  // namespace plovrin
