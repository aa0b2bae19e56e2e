// The library's exact kernels on their own: metric_dissimilarity and
// mixed_dissimilarity, linked into the test programs from the library's own
// objects, called for every comparison of a call as the entry point's walk
// would call them. On x86-64 the fast walks give every result themselves
// and the kernels run nowhere else (only for NaN results in doubt, which
// x86-64 never has), so the tests run them here, over the same cases as the
// library, and compare them with the walks and the reference.
#ifndef PLOVRIN_TESTS_EXACT_KERNELS_H
#define PLOVRIN_TESTS_EXACT_KERNELS_H

#include <cstdint>
#include <string>
#include <vector>

namespace plovrin_test {

// The kernels' results for observations 2 .. nobs, as 64-bit patterns, with
// the arguments of cldaisy_: the mode chooses the kernel and the metric the
// measure, as the entry point reads them. Empty when no kernel runs (nobs
// below 2 or nvar below 1); only what the chosen kernel reads may be null.
std::vector<std::uint64_t> exact_kernel_slots(std::int32_t nobs, std::int32_t nvar,
                                              const double* data, const double* weights,
                                              std::int32_t mode, const std::int32_t* vartype,
                                              const std::int32_t* metric);

// Empty when the kernels' slots are the expected ones bit for bit (or no
// kernel ran); otherwise the first slot that differs.
std::string exact_kernel_difference(const std::vector<std::uint64_t>& kernels,
                                    const std::vector<std::uint64_t>& expected);

}  // namespace plovrin_test

#endif
