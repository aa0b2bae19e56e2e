/*
 * Moves a block of walk results into the caller's slots and settles the bits of any NaN on the
 * way. Where exact_nans is false, a NaN is recomputed from the matrix by the exact kernel;
 * otherwise it stands, except that a Euclidean one still needs its root.
 */
#include "exact_handoff.h"

#include "ieee.h"
#include "metric_dissimilarity.h"
#include "mixed_dissimilarity.h"
#include "square_root.h"

namespace plovrin {

namespace {

// Most blocks hold no NaN at all: one scan, then a plain copy.
bool any_nan(std::ptrdiff_t count, const double* results) {
    bool found = false;
    // Only a NaN differs from itself, so this needs a build that honours NaNs.
    for (std::ptrdiff_t i = 0; i < count; ++i) found |= results[i] != results[i];
    return found;
}

void copy_results(std::ptrdiff_t count, const double* results, double* slots) {
    for (std::ptrdiff_t i = 0; i < count; ++i) slots[i] = results[i];
}

}  // namespace

bool store_metric_results(const matrix_view& m, bool euclidean, bool exact_nans,
                          std::ptrdiff_t first, std::ptrdiff_t count, const double* results,
                          double* dissim) {
    // Row 0 is the reference and has no slot: row 1 goes to dissim[0], so first must be at least
    // 1.
    double* slots = dissim + first - 1;
    if (!any_nan(count, results)) {
        copy_results(count, results, slots);
        return false;
    }
    for (std::ptrdiff_t i = 0; i < count; ++i) {
        double r = results[i];
        if (ieee::is_nan(r)) {
            if (!exact_nans) {
                // Columns are nobs apart, so data + row is that row's first variable. The kernel
                // takes the root itself, hence no nan_root here.
                r = metric_dissimilarity(m.nvar, m.data, m.data + first + i, m.nobs, euclidean);
            } else if (euclidean) {
                r = nan_root(r);
            }
        }
        slots[i] = r;
    }
    return true;
}

void store_mixed_results(const matrix_view& m, const double* weights,
                         const std::int32_t* vartype, bool exact_nans, std::ptrdiff_t first,
                         std::ptrdiff_t count, const double* results, double* dissim) {
    double* slots = dissim + first - 1;
    // A mixed result ends in a division, not a root, so exact NaNs are copied without a scan.
    if (exact_nans || !any_nan(count, results)) return copy_results(count, results, slots);
    for (std::ptrdiff_t i = 0; i < count; ++i) {
        double r = results[i];
        if (ieee::is_nan(r)) {
            r = mixed_dissimilarity(m.nvar, m.data, m.data + first + i, m.nobs, weights, vartype);
        }
        slots[i] = r;
    }
}

}  // namespace plovrin
