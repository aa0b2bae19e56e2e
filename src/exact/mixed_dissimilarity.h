// The mixed-type kernel: the weighted mean mismatch over binary, nominal and
// quantitative variables.
#ifndef PLOVRIN_EXACT_MIXED_DISSIMILARITY_H
#define PLOVRIN_EXACT_MIXED_DISSIMILARITY_H

#include <cstddef>
#include <cstdint>

namespace plovrin {

// a and b point at variable 1 of the two observations; successive variables
// lie stride elements apart. weights and vartype hold nvar elements; nvar is
// at least 1. Every NaN rule is explicit, so the result is the same bit
// pattern on every processor and compiler.
double mixed_dissimilarity(std::int32_t nvar, const double* a, const double* b,
                           std::ptrdiff_t stride, const double* weights,
                           const std::int32_t* vartype);

}  // namespace plovrin

#endif  // PLOVRIN_EXACT_MIXED_DISSIMILARITY_H
