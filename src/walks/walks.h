// The fast walks over observations 2 to nobs: their signatures, written
// once here, and the copies built from walk_body.h, one per instruction set.
// Each walk stores every slot once, in increasing order, through
// exact/handoff.h. The dispatch (dispatch/walk_choice.h) declares the walks
// cldaisy_ calls with the same signatures.
#ifndef PLOVRIN_WALKS_WALKS_H
#define PLOVRIN_WALKS_WALKS_H

#include <cstdint>

#include "matrix_view.h"

namespace plovrin {

using metric_walk_fn = void(const matrix_view& m, bool euclidean, double* dissim);
using mixed_walk_fn = void(const matrix_view& m, const double* weights, const std::int32_t* vartype,
                           double* dissim);

// Plain C++ on the compiler's generic vectors: builds for every target.
namespace baseline {
metric_walk_fn metric_walk;
mixed_walk_fn mixed_walk;
}  // namespace baseline

#if defined(PLOVRIN_HAVE_AVX2_WALKS)
// The same source compiled for AVX2 (without FMA); run only where the
// processor and the operating system support it.
namespace avx2 {
metric_walk_fn metric_walk;
mixed_walk_fn mixed_walk;
}  // namespace avx2
#endif

}  // namespace plovrin

#endif  // PLOVRIN_WALKS_WALKS_H
