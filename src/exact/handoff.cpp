#include "exact/handoff.h"

#include "exact/ieee.h"
#include "exact/metric_dissimilarity.h"
#include "exact/mixed_dissimilarity.h"
#include "exact/square_root.h"
#include "platform/float_environment.h"

namespace plovrin {

namespace {

// The walk's lanes may hold a NaN that is not a result (lanes past the
// block's end), so a block it flags is scanned first.
bool any_nan(std::ptrdiff_t count, const double* results) {
    bool found = false;
    for (std::ptrdiff_t i = 0; i < count; ++i) found |= results[i] != results[i];
    return found;
}

void copy_results(std::ptrdiff_t count, const double* results, double* slots) {
    for (std::ptrdiff_t i = 0; i < count; ++i) slots[i] = results[i];
}

// Whether a NaN result of the walk must be recomputed. The suspect one is
// the positive default NaN, the payload-free positive quiet NaN.
bool in_doubt(walk_nans nans, double r) {
    return nans == walk_nans::unknown || (nans == walk_nans::default_nan_suspect &&
                                          ieee::bits(r) == ieee::positive_quiet_nan_bits);
}

}  // namespace

bool store_metric_results(const matrix_view& m, bool euclidean, std::ptrdiff_t first,
                          std::ptrdiff_t count, const double* results, bool maybe_nan,
                          double* dissim) {
    double* slots = dissim + first - 1;
    if (!maybe_nan) {
        copy_results(count, results, slots);
        return false;
    }
    const walk_nans nans = nans_of_walk();
    if (nans == walk_nans::exact) {
        // Only a Euclidean NaN needs its root; found and made in one pass,
        // without a branch, as NaN results come scattered.
        bool found = false;
        for (std::ptrdiff_t i = 0; i < count; ++i) {
            const double r = results[i];
            const bool nan = ieee::is_nan(r);
            found |= nan;
            slots[i] = euclidean && nan ? nan_root(r) : r;
        }
        return found;
    }
    if (!any_nan(count, results)) {
        copy_results(count, results, slots);
        return false;
    }
    for (std::ptrdiff_t i = 0; i < count; ++i) {
        double r = results[i];
        if (ieee::is_nan(r)) {
            if (in_doubt(nans, r)) {
                r = metric_dissimilarity(m.nvar, m.data, m.data + first + i, m.nobs, euclidean);
            } else if (euclidean) {
                r = nan_root(r);
            }
        }
        slots[i] = r;
    }
    return true;
}

void store_mixed_results(const matrix_view& m, const double* weights, const std::int32_t* vartype,
                         std::ptrdiff_t first, std::ptrdiff_t count, const double* results,
                         bool maybe_nan, double* dissim) {
    double* slots = dissim + first - 1;
    // The environment is asked only once a NaN may be there, as for metric
    // results (on aarch64 that is two system-register reads).
    if (!maybe_nan) return copy_results(count, results, slots);
    const walk_nans nans = nans_of_walk();
    if (nans == walk_nans::exact || !any_nan(count, results)) {
        return copy_results(count, results, slots);
    }
    for (std::ptrdiff_t i = 0; i < count; ++i) {
        double r = results[i];
        if (ieee::is_nan(r) && in_doubt(nans, r)) {
            r = mixed_dissimilarity(m.nvar, m.data, m.data + first + i, m.nobs, weights, vartype);
        }
        slots[i] = r;
    }
}

}  // namespace plovrin
