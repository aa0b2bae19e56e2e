// The library against the literal reference on seeded random calls: every
// slot and errno bit for bit, nothing written outside the slots.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "plovrin.h"
#include "support/against_reference.h"
#include "support/bits.h"
#include "support/random_cases.h"

namespace {

using namespace plovrin_test;

constexpr std::uint64_t kSeed = 0x706C6F7672696E00u;
constexpr std::int64_t kMaxElements = 20000;
constexpr int kMaxReported = 10;

int errno_before(SplitMix64& rng) {
    static const int values[] = {0, ERANGE, EDOM, 4711};
    return values[rng.below(4)];
}

TEST(DifferentialRandom, EverySlotAndErrnoMatchTheReference) {
    const std::int64_t count = random_case_count();
    int reported = 0;
    // What the cases reached, so that a generator gone bland shows up.
    std::int64_t nan_euclidean = 0, markers_from_weights = 0, large = 0, mixed_nan = 0;
    for (std::int64_t i = 0; i < count && reported < kMaxReported; ++i) {
        SplitMix64 rng(kSeed + static_cast<std::uint64_t>(i));  // each case stands alone
        const RandomCase c = random_case(rng, kMaxElements);
        const int before = errno_before(rng);
        const Result library = run_library(c, before);
        const Result reference = run_reference(c, before);
        const std::string d = difference(library, reference);
        if (!d.empty()) {
            ++reported;
            ADD_FAILURE() << "case " << i << " (" << describe(c) << ", errno before " << before
                          << "): " << d;
        }
        if (c.nobs >= 1000) ++large;
        for (const std::uint64_t s : reference.slots) {
            const bool mixed = c.mode == PLOVRIN_MIXED_MODE;
            if (!mixed && c.metric == PLOVRIN_EUCLIDEAN && is_nan_bits(s)) ++nan_euclidean;
            if (mixed && c.nvar > 0 && s == kUndefinedMarker) ++markers_from_weights;
            if (mixed && is_nan_bits(s)) ++mixed_nan;
        }
    }
    if (count >= kDefaultRandomCases / 4) {
        EXPECT_GT(nan_euclidean, 0);
        EXPECT_GT(markers_from_weights, 0);
        EXPECT_GT(mixed_nan, 0);
        EXPECT_GT(large, 0);
    }
}

// Calls built to end in NaN results, over every shape of walk: each slot's
// NaN (sign, quiet bit and payload) and errno must be the reference's.
TEST(DifferentialRandom, NaNRichCallsMatchTheReference) {
    const std::int64_t count = random_case_count() / 10;
    int reported = 0;
    for (std::int64_t i = 0; i < count && reported < kMaxReported; ++i) {
        SplitMix64 rng(0x6E616E7269636800u + static_cast<std::uint64_t>(i));
        const RandomCase c = nan_rich_case(rng, kMaxElements);
        const int before = errno_before(rng);
        const std::string d = difference(run_library(c, before), run_reference(c, before));
        if (!d.empty()) {
            ++reported;
            ADD_FAILURE() << "case " << i << " (" << describe(c) << ", errno before " << before
                          << "): " << d;
        }
    }
}

}  // namespace
