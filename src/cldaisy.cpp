// The exported entry point: the rules that apply before any kernel runs (too
// few observations, no variables) and the choice of mode. The walks over the
// observations are the copy dispatch/walk_choice.h chooses.
#include <cstdint>

#include "dispatch/walk_choice.h"
#include "exact/codes.h"
#include "matrix_view.h"
#include "platform/exported.h"
#include "plovrin.h"

extern "C" PLOVRIN_EXPORTED void cldaisy_(const std::int32_t* nobs, const std::int32_t* nvar,
                                          const double* data, const void* /*ignored4*/,
                                          const double* weights, const void* /*ignored6*/,
                                          const std::int32_t* mode, const std::int32_t* vartype,
                                          const std::int32_t* metric, const void* /*ignored10*/,
                                          double* dissim) {
    using namespace plovrin;
    const std::int32_t n = *nobs;
    const bool mixed = *mode == mixed_mode;
    if (n <= 1) return;

    const std::int32_t p = *nvar;
    if (p <= 0) {
        for (std::int32_t k = 0; k < n - 1; ++k) dissim[k] = undefined_marker;
        return;
    }

    const matrix_view m{n, p, data};
    if (mixed) {
        mixed_walk(m, weights, vartype, dissim);
    } else {
        metric_walk(m, *metric == euclidean_metric, dissim);
    }
}
