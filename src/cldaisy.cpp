// The exported entry point: argument rules and mode choice. The walks over
// the observations live behind instruction_set_dispatch.
#include "plovrin.h"

#include <cstddef>
#include <cstdint>

#include "exact_handoff.h"
#include "instruction_set_dispatch.h"
#include "mixed_dissimilarity.h"

// Everything else is built hidden; on Windows the module-definition file
// names the export instead.
#if defined(_WIN32)
#define PLOVRIN_EXPORTED
#else
#define PLOVRIN_EXPORTED [[gnu::visibility("default")]]
#endif

extern "C" PLOVRIN_EXPORTED void cldaisy_(const std::int32_t* nobs, const std::int32_t* nvar, const double* data,
                         const void* /*ignored4*/, const double* weights,
                         const void* /*ignored6*/, const std::int32_t* mode,
                         const std::int32_t* vartype, const std::int32_t* metric,
                         const void* /*ignored10*/, double* dissim) {
    using namespace plovrin;
    const std::int32_t n = *nobs;
    const bool mixed = *mode == 1;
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
        metric_walk(m, *metric == 1, dissim);
    }
}
