// The fast walks over observations 2 to nobs, one copy per instruction set.
// Each stores every slot once, in increasing order, through exact_handoff.
#ifndef PLOVRIN_FAST_WALK_H
#define PLOVRIN_FAST_WALK_H

#include <cstdint>

#include "exact_handoff.h"

#define PLOVRIN_DECLARE_FAST_WALKS(isa)                                                   \
    namespace plovrin::isa {                                                              \
    void metric_walk(const matrix_view& m, bool euclidean, double* dissim);               \
    void mixed_walk(const matrix_view& m, const double* weights,                          \
                    const std::int32_t* vartype, double* dissim);                         \
    }

// Plain C++ on the compiler's generic vectors: builds for every target.
PLOVRIN_DECLARE_FAST_WALKS(baseline)

#if defined(PLOVRIN_HAVE_AVX2_WALKS)
// The same source compiled for AVX2 (without FMA); run only where the
// processor and the operating system support it.
PLOVRIN_DECLARE_FAST_WALKS(avx2)
#endif

#undef PLOVRIN_DECLARE_FAST_WALKS

#endif  // PLOVRIN_FAST_WALK_H
