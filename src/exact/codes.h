// The codes of plovrin.h as the library reads them: each selector and type
// code tests for one value and sends every other value to an alternative.
#ifndef PLOVRIN_EXACT_CODES_H
#define PLOVRIN_EXACT_CODES_H

#include <cstdint>

#include "plovrin.h"

namespace plovrin {

// Type codes are compared as signed 32-bit values: symmetric_binary and
// below are binary (below it asymmetric), nominal is nominal, and above it
// every code is quantitative.
enum type_code : std::int32_t {
    asymmetric_binary_code = PLOVRIN_ASYMMETRIC_BINARY,
    symmetric_binary_code = PLOVRIN_SYMMETRIC_BINARY,
    nominal_code = PLOVRIN_NOMINAL,
    quantitative_code = PLOVRIN_QUANTITATIVE,
};
static_assert(asymmetric_binary_code < symmetric_binary_code &&
                  nominal_code == symmetric_binary_code + 1 &&
                  quantitative_code == nominal_code + 1,
              "the kernels classify a code by comparing it with the codes' order");

inline constexpr std::int32_t mixed_mode = PLOVRIN_MIXED_MODE;
inline constexpr std::int32_t euclidean_metric = PLOVRIN_EUCLIDEAN;

// The result when no dissimilarity can be formed: no variables, or a mixed
// weight sum of 0.5 or less (a NaN weight sum is not, and yields NaN).
inline constexpr double undefined_marker = PLOVRIN_UNDEFINED;

}  // namespace plovrin

#endif  // PLOVRIN_EXACT_CODES_H
