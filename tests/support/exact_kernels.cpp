/*
 * Compares the first observation with each later one by calling one kernel per pair, giving slots
 * in the same order as the library's output, and reports where such slots depart from an expected
 * list.
 */
#include "exact_kernels.h"

#include <cstddef>
#include <sstream>

#include "bits.h"
#include "exact/codes.h"
#include "exact/metric_dissimilarity.h"
#include "exact/mixed_dissimilarity.h"

namespace plovrin_test {

std::vector<std::uint64_t> exact_kernel_slots(std::int32_t nobs, std::int32_t nvar,
                                              const double* data, const double* weights,
                                              std::int32_t mode, const std::int32_t* vartype,
                                              const std::int32_t* metric) {
    std::vector<std::uint64_t> slots;
    if (nobs < 2 || nvar < 1) return slots;
    const bool mixed = mode == plovrin::mixed_mode;
    // The metric is dereferenced only outside mixed mode, where it may be null. A metric other
    // than the Euclidean one selects the kernel's other measure.
    const bool euclidean = !mixed && *metric == plovrin::euclidean_metric;
    for (std::int32_t l = 1; l < nobs; ++l) {
        // With column-major data, an observation's values lie nobs apart: for nobs 3 and nvar 2, l
        // = 1 compares data[0] and data[3] with data[1] and data[4].
        const double* other = data + l;
        slots.push_back(
            bits(mixed ? plovrin::mixed_dissimilarity(nvar, data, other, nobs, weights, vartype)
                       : plovrin::metric_dissimilarity(nvar, data, other, nobs, euclidean)));
    }
    return slots;
}

std::string exact_kernel_difference(const std::vector<std::uint64_t>& kernels,
                                    const std::vector<std::uint64_t>& expected) {
    // This has to precede the size check, which would otherwise report a mismatch when no kernel
    // ran.
    if (kernels.empty()) return "";
    std::ostringstream out;
    if (kernels.size() != expected.size()) {
        out << "the exact kernels gave " << kernels.size() << " slots, expected "
            << expected.size();
        return out.str();
    }
    for (std::size_t k = 0; k < kernels.size(); ++k) {
        if (kernels[k] != expected[k]) {
            out << "the exact kernel gives slot " << k + 1 << " " << hex(kernels[k])
                << ", expected " << hex(expected[k]);
            return out.str();
        }
    }
    return "";
}

}  // namespace plovrin_test
