// The fast walks, written once and compiled once per instruction set: the
// including file defines PLOVRIN_FAST_NAMESPACE.
//
// Every lane runs the same IEEE operations as the exact kernels, one
// observation per lane of every sum (mixed_across forms its terms one
// variable per lane and turns them back first), with each sum accumulated
// in variable order, so every result that is not NaN is bit for bit the
// exact kernels' result. Where the operand order of the arithmetic is fixed
// (lane_arithmetic.h) NaN results are exact as well; elsewhere they are
// recomputed in exact_handoff. Lanes whose variable does not take
// part keep their sums untouched (a select, not an added zero), which holds
// in every rounding and denormal mode; in the default environment the mixed
// walks add +0.0 instead, which there changes no sum and costs fewer
// instructions (see default_environment).
//
// Two shapes:
//   - few observations: all sums live in registers for the whole pass, so
//     the observations' addition chains run side by side;
//   - otherwise, blocks of observations: the block's column segments are
//     swept a tile of a few variables at a time (one, for short columns),
//     each segment contiguous, with the block's sums held in registers
//     across the tile and kept in a fixed stack buffer between tiles. The
//     last tile finishes the results (root, quotient) while the next loads
//     are in flight.
#include <cstddef>
#include <cstdint>

#include "domain_error.h"
#include "fast_walk.h"
#include "nan_environment.h"

#ifndef PLOVRIN_FAST_NAMESPACE
#error "define PLOVRIN_FAST_NAMESPACE before including fast_walk_body.h"
#endif

#include "fast_walk_common.h"
#include "metric_fast_walk.h"
#include "mixed_fast_walk.h"

namespace plovrin::PLOVRIN_FAST_NAMESPACE {

// A NaN Euclidean result is a domain error, reported once for the call.
void metric_walk(const matrix_view& m, bool euclidean, double* dissim) {
    [[maybe_unused]] const walk_flags flags;
    if (euclidean) {
        if (metric_walk_as<true>(m, dissim)) report_domain_error();
    } else {
        metric_walk_as<false>(m, dissim);
    }
}

namespace {

template <bool Default>
void mixed_walk_in(const matrix_view& m, const double* weights, const std::int32_t* vartype,
                   double* dissim) {
    switch ((m.nobs - 1 + lanes - 1) / lanes) {
        case 1:
            if (m.nobs == 2) return mixed_pair<Default>(m, weights, vartype, dissim);
            if (Default && m.nobs == 3) return mixed_across(m, weights, vartype, dissim);
            return mixed_few<1, Default>(m, weights, vartype, dissim);
        case 2: return mixed_few<2, Default>(m, weights, vartype, dissim);
        case 3: return mixed_few<3, Default>(m, weights, vartype, dissim);
        case 4: return mixed_few<4, Default>(m, weights, vartype, dissim);
        case 5: return mixed_few<5, Default>(m, weights, vartype, dissim);
        case 6: return mixed_few<6, Default>(m, weights, vartype, dissim);
        case 7: return mixed_few<7, Default>(m, weights, vartype, dissim);
        case 8: return mixed_few<8, Default>(m, weights, vartype, dissim);
        default:
            if (m.nobs <= single_column_tiles_up_to) {
                return mixed_blocks<1, Default>(m, weights, vartype, dissim);
            }
            return mixed_blocks<tile, Default>(m, weights, vartype, dissim);
    }
}

}  // namespace

void mixed_walk(const matrix_view& m, const double* weights, const std::int32_t* vartype,
                double* dissim) {
    [[maybe_unused]] const walk_flags flags;
    if (default_environment()) return mixed_walk_in<true>(m, weights, vartype, dissim);
    return mixed_walk_in<false>(m, weights, vartype, dissim);
}

}  // namespace plovrin::PLOVRIN_FAST_NAMESPACE
