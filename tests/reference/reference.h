// A literal reference for cldaisy_, written for clarity rather than speed.
// It shares no code with the library, not even the named codes of plovrin.h,
// on purpose: it is the independent oracle of every differential test, and a
// helper shared with the library would agree with the library's faults
// (docs/design.md, "The tests"). Every NaN rule is spelled out, so it gives
// the same bits on every processor. Tests, fuzzers and benchmarks compare
// the library with it slot by slot.
#ifndef PLOVRIN_TESTS_REFERENCE_H
#define PLOVRIN_TESTS_REFERENCE_H

#include <cstdint>

namespace plovrin_reference {

// Same arguments and effects as cldaisy_ (positions 4, 6 and 10 dropped):
// writes dissim[0 .. nobs-2] and sets errno to EDOM for a NaN Euclidean result.
void cldaisy(const std::int32_t* nobs, const std::int32_t* nvar, const double* data,
             const double* weights, const std::int32_t* mode, const std::int32_t* vartype,
             const std::int32_t* metric, double* dissim);

}  // namespace plovrin_reference

#endif
