// Links plovrin through its CMake package and checks known answers in both
// modes, bit for bit.
#include <plovrin.h>

#include <bit>
#include <cstdint>
#include <cstdio>

namespace {

int failures = 0;

void check(const char* what, double got, std::uint64_t expected) {
    // Comparing bit patterns, not values, tells -0.0 from 0.0 and lets a NaN match only the same
    // NaN.
    if (std::bit_cast<std::uint64_t>(got) != expected) {
        std::printf("%s: got %016llx, expected %016llx\n", what,
                    static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(got)),
                    static_cast<unsigned long long>(expected));
        ++failures;
    }
}

}  // namespace

int main() {
    // cldaisy_ takes its scalars by address, so each code needs a named object to point at.
    const std::int32_t nobs = 3, nvar = 2, metric_mode = PLOVRIN_METRIC_MODE,
                       euclidean = PLOVRIN_EUCLIDEAN, manhattan = PLOVRIN_MANHATTAN;
    const double points[] = {0, 3, 1, 0, 4, 1};  // (0, 0), (3, 4), (1, 1)
    // One slot per observation after the first: dissim[0] compares observation 2 with observation
    // 1, dissim[1] observation 3 with it.
    double dissim[2];
    cldaisy_(&nobs, &nvar, points, nullptr, nullptr, nullptr, &metric_mode, nullptr, &euclidean,
             nullptr, dissim);
    // The differences 3 and 4 give sqrt(9 + 16) = 5; the next slot gives sqrt(1 + 1), the double
    // nearest to the square root of 2.
    check("euclidean 2", dissim[0], 0x4014000000000000);
    check("euclidean 3", dissim[1], 0x3FF6A09E667F3BCD);
    cldaisy_(&nobs, &nvar, points, nullptr, nullptr, nullptr, &metric_mode, nullptr, &manhattan,
             nullptr, dissim);
    // The same differences summed: 3 + 4 = 7, then 1 + 1 = 2. The call overwrote the Euclidean
    // results, which is why those are checked before it.
    check("manhattan 2", dissim[0], 0x401C000000000000);
    check("manhattan 3", dissim[1], 0x4000000000000000);

    // Asymmetric binary, symmetric binary, nominal, quantitative.
    const std::int32_t mixed_mode = PLOVRIN_MIXED_MODE, four = 4;
    const std::int32_t types[] = {PLOVRIN_ASYMMETRIC_BINARY, PLOVRIN_SYMMETRIC_BINARY,
                                  PLOVRIN_NOMINAL, 5};
    const double weights[] = {1, 1, 2, 0.5};
    // Column-major, three values per variable. For observation 2 the first variable is 0 against 0
    // and drops out with its weight, leaving mismatches 1 + 0 + 2.5 * 0.5 = 2.25 over weights 1 +
    // 2 + 0.5 = 3.5.
    const double patients[] = {0, 0, 1, 0, 1, 0, 7, 7, 3, 1.5, 4.0, 1.5};
    cldaisy_(&nobs, &four, patients, nullptr, weights, nullptr, &mixed_mode, types, nullptr,
             nullptr, dissim);
    check("mixed 2", dissim[0], 0x3FE4924924924925);  // 2.25 / 3.5
    check("mixed 3", dissim[1], 0x3FE5555555555555);  // 3 / 4.5

    std::printf("find_package consumer: %s\n", failures ? "FAILED" : "all known answers match");
    return failures ? 1 : 0;
}
