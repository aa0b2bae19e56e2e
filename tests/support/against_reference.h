// Runs one random case through the library and through the literal
// reference, capturing every slot, errno, and whether anything outside the
// slots was written; and through the library's exact kernels on their own
// (exact_kernels.h), which must give the reference's slots too.
#ifndef PLOVRIN_TESTS_AGAINST_REFERENCE_H
#define PLOVRIN_TESTS_AGAINST_REFERENCE_H

#include <cstdint>
#include <string>
#include <vector>

#include "random_cases.h"

namespace plovrin_test {

struct Result {
    std::vector<std::uint64_t> slots;
    int error = 0;
    bool outside_untouched = true;  // the guard elements before and after the slots
    bool inputs_untouched = true;   // data, weights and type codes
    // The library's exact kernels on the same comparisons, run right after
    // the call in the same floating-point environment (run_library only).
    std::vector<std::uint64_t> exact_slots;
};

Result run_library(const RandomCase& c, int errno_before);
Result run_reference(const RandomCase& c, int errno_before);

// Empty when the two agree bit for bit, and the library's exact kernels
// give the reference's slots; otherwise what differs first.
std::string difference(const Result& library, const Result& reference);

std::string describe(const RandomCase& c);

}  // namespace plovrin_test

#endif
