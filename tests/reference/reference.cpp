/*
 * Computes the dissimilarity of observation 1 to each later observation, one pair at a time and
 * one variable at a time. The entry point at the end picks the metric or the mixed calculation for
 * each pair and stores one result per slot. Both calculations do their sums through small
 * arithmetic wrappers that fix which NaN comes out, so operand order and variable order are part
 * of the result. Only the Euclidean root touches errno directly.
 */
#include "reference.h"

#include <cerrno>
#include <cmath>
#include <cstring>

namespace plovrin_reference {

namespace {

std::uint64_t to_bits(double x) {
    std::uint64_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}

double of_bits(std::uint64_t u) {
    double x;
    std::memcpy(&x, &u, sizeof x);
    return x;
}

const std::uint64_t kSign = 0x8000000000000000u;
const std::uint64_t kQuiet = 0x0008000000000000u;
const std::uint64_t kInvalidResult = 0xFFF8000000000000u;

// With the sign removed, infinity is 0x7FF0000000000000 and every NaN pattern is larger, so one
// integer comparison finds quiet and signalling NaNs of either sign.
bool nan(double x) {
    std::uint64_t magnitude = to_bits(x) & ~kSign;
    return magnitude > 0x7FF0000000000000u;
}

double quiet(double x) { return of_bits(to_bits(x) | kQuiet); }

// The NaN that an operation with operands x (left) and y (right) yields, or
// the plain result when neither operand is NaN and the operation is valid.
double nan_rule(double x, double y, double plain) {
    // The left operand is tested first, so its payload survives when both are NaN. The computed
    // NaN in plain is never passed on, as its bits may depend on the processor.
    if (nan(x)) return quiet(x);
    if (nan(y)) return quiet(y);
    // Reached only with two non-NaN operands, so the operation itself was invalid, such as inf -
    // inf or 0 * inf.
    if (nan(plain)) return of_bits(kInvalidResult);
    return plain;
}

double plus(double x, double y) { return nan_rule(x, y, x + y); }
double minus(double x, double y) { return nan_rule(x, y, x - y); }
double times(double x, double y) { return nan_rule(x, y, x * y); }
double over(double x, double y) { return nan_rule(x, y, x / y); }
double magnitude(double x) { return of_bits(to_bits(x) & ~kSign); }

double euclidean_root(double sum) {
    if (nan(sum)) {
        errno = EDOM;
        // Keeps the sum's sign but drops its payload: 0xFFF8000000000ABC becomes
        // 0xFFF8000000000000.
        return of_bits((to_bits(sum) & kSign) | 0x7FF8000000000000u);
    }
    return std::sqrt(sum);
}

// Element (i, j), both counted from 1, of the column-major matrix.
double value(const double* data, std::int64_t nobs, std::int64_t i, std::int64_t j) {
    // The 64-bit parameters keep the product from overflowing 32 bits. With nobs = 3, element (2,
    // 2) is data[4].
    return data[(i - 1) + (j - 1) * nobs];
}

double metric_reference(std::int32_t nobs, std::int32_t nvar, const double* data, std::int32_t l,
                        bool euclidean) {
    double sum = 0.0;
    for (std::int32_t j = 1; j <= nvar; ++j) {
        double d = minus(value(data, nobs, 1, j), value(data, nobs, l, j));
        double term = euclidean ? times(d, d) : magnitude(d);
        // The running sum is the left operand, so the first NaN term in variable order stays to
        // the end.
        sum = plus(sum, term);
    }
    if (euclidean) return euclidean_root(sum);
    return sum;
}

// NaN fails both comparisons and counts as not binary; -0.0 equals 0.0 and passes.
bool binary_value(double x) { return x == 0.0 || x == 1.0; }

double mixed_reference(std::int32_t nobs, std::int32_t nvar, const double* data,
                       const double* weights, const std::int32_t* vartype, std::int32_t l) {
    double weight_sum = 0.0;
    double mismatch_sum = 0.0;
    for (std::int32_t j = 1; j <= nvar; ++j) {
        double a = value(data, nobs, 1, j);
        double b = value(data, nobs, l, j);
        double w = weights[j - 1];
        std::int32_t t = vartype[j - 1];
        if (t >= 4) {
            // quantitative
            weight_sum = plus(weight_sum, w);
            // The weight is the right operand, so a NaN difference wins over a NaN weight. A NaN
            // weight enters both sums.
            mismatch_sum = plus(mismatch_sum, times(magnitude(minus(a, b)), w));
        } else if (t == 3) {
            // nominal
            weight_sum = plus(weight_sum, w);
            bool unordered = nan(a) || nan(b);
            if (unordered || a != b) mismatch_sum = plus(mismatch_sum, w);
        } else if (t == 2) {
            // symmetric binary
            if (!binary_value(a) || !binary_value(b)) continue;
            weight_sum = plus(weight_sum, w);
            if (a != b) mismatch_sum = plus(mismatch_sum, w);
        } else {
            // asymmetric binary: codes 1, 0 and every negative code
            if (!binary_value(a) || !binary_value(b)) continue;
            bool both_zero = a == 0.0 && b == 0.0;
            if (both_zero) continue;
            weight_sum = plus(weight_sum, w);
            if (a != b) mismatch_sum = plus(mismatch_sum, w);
        }
    }
    // A NaN weight sum fails this comparison and goes on to the division, where a NaN mismatch sum
    // on the left takes precedence.
    if (weight_sum <= 0.5) return -1.0;
    return over(mismatch_sum, weight_sum);
}

}  // namespace

void cldaisy(const std::int32_t* nobs, const std::int32_t* nvar, const double* data,
             const double* weights, const std::int32_t* mode, const std::int32_t* vartype,
             const std::int32_t* metric, double* dissim) {
    std::int32_t n = *nobs;
    bool mixed = *mode == 1;
    if (n <= 1) return;
    std::int32_t p = *nvar;
    for (std::int32_t l = 2; l <= n; ++l) {
        double result;
        // Without variables every slot gets -1.0, and data, weights and types are not read.
        if (p <= 0) {
            result = -1.0;
        } else if (mixed) {
            result = mixed_reference(n, p, data, weights, vartype, l);
        } else {
            result = metric_reference(n, p, data, l, *metric == 1);
        }
        dissim[l - 2] = result;
    }
}

}  // namespace plovrin_reference
