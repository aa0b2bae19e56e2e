// The fast walks, written once and compiled once per instruction set: the
// including file defines PLOVRIN_FAST_NAMESPACE. Why their results are the
// exact kernels' bit for bit is argued in docs/design.md, "Why the fast
// walks are exact".
//
// Shapes (walks/shapes.h, chosen by in_shape in walks/sweeps.h):
//   - few observations: all sums live in registers for the whole pass, so
//     the observations' addition chains run side by side;
//   - otherwise, blocks of observations: the block's column segments are
//     swept a tile of 16 variables at a time (one or two, for short columns),
//     each segment contiguous, with the block's sums held in registers
//     across the tile and kept in a fixed stack buffer between tiles. The
//     last tile finishes the results (root, quotient) while the next loads
//     are in flight.
#ifndef PLOVRIN_FAST_NAMESPACE
#error "define PLOVRIN_FAST_NAMESPACE before including walk_body.h"
#endif

#include <cstdint>

#include "matrix_view.h"
#include "platform/domain_error.h"
#include "platform/float_environment.h"
#include "walks/metric_walks.h"
#include "walks/mixed_walks.h"
#include "walks/walks.h"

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

void mixed_walk(const matrix_view& m, const double* weights, const std::int32_t* vartype,
                double* dissim) {
    [[maybe_unused]] const walk_flags flags;
    if (default_environment()) return mixed_walk_in<true>(m, weights, vartype, dissim);
    return mixed_walk_in<false>(m, weights, vartype, dissim);
}

}  // namespace plovrin::PLOVRIN_FAST_NAMESPACE
