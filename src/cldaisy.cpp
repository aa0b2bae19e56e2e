// The exported entry point: argument rules, mode choice and the walk over the
// observations. The kernels compute one comparison each.
#include "plovrin.h"

#include <cstddef>
#include <cstdint>

#include "metric_dissimilarity.h"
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

    // One observation's values lie n elements apart; pointer steps keep the
    // offsets 64-bit however large n * p grows.
    const std::ptrdiff_t stride = n;
    const double* reference = data;
    if (mixed) {
        for (std::int32_t k = 0; k < n - 1; ++k) {
            dissim[k] = mixed_dissimilarity(p, reference, data + 1 + k, stride, weights, vartype);
        }
    } else {
        const bool euclidean = *metric == 1;
        for (std::int32_t k = 0; k < n - 1; ++k) {
            dissim[k] = metric_dissimilarity(p, reference, data + 1 + k, stride, euclidean);
        }
    }
}
