// The mixed-type kernel: the weighted mean mismatch over binary, nominal and
// quantitative variables.
#ifndef PLOVRIN_MIXED_DISSIMILARITY_H
#define PLOVRIN_MIXED_DISSIMILARITY_H

#include <cstddef>
#include <cstdint>

namespace plovrin {

// Type codes, compared as signed 32-bit values: 2 and below are binary
// (2 symmetric, the rest asymmetric), 3 is nominal, 4 and above quantitative.
inline constexpr std::int32_t symmetric_binary_code = 2;
inline constexpr std::int32_t nominal_code = 3;

// The result when the weight sum of the variables that take part is 0.5 or
// less (a NaN weight sum is not, and yields NaN).
inline constexpr double undefined_marker = -1.0;

// a and b point at variable 1 of the two observations; successive variables
// lie stride elements apart. weights and vartype hold nvar elements; nvar is
// at least 1. Every NaN rule is explicit, so the result is the same bit
// pattern on every processor and compiler.
double mixed_dissimilarity(std::int32_t nvar, const double* a, const double* b,
                           std::ptrdiff_t stride, const double* weights,
                           const std::int32_t* vartype);

}  // namespace plovrin

#endif  // PLOVRIN_MIXED_DISSIMILARITY_H
