// The metric kernel: Euclidean or Manhattan distance between two observations.
#ifndef PLOVRIN_EXACT_METRIC_DISSIMILARITY_H
#define PLOVRIN_EXACT_METRIC_DISSIMILARITY_H

#include <cstddef>
#include <cstdint>

namespace plovrin {

// a and b point at variable 1 of the two observations; successive variables
// lie stride elements apart. nvar is at least 1. Every NaN rule is explicit,
// so the result is the same bit pattern on every processor and compiler.
double metric_dissimilarity(std::int32_t nvar, const double* a, const double* b,
                            std::ptrdiff_t stride, bool euclidean);

}  // namespace plovrin

#endif  // PLOVRIN_EXACT_METRIC_DISSIMILARITY_H
