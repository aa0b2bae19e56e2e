// One 64-bit digest of the library's answers to a fixed set of seeded calls
// (special values, both modes, both measures, errno included). The same
// constant must come out on every platform and processor the library is
// built for: the inputs come from our own generator through integer and
// bit-pattern operations only, and the outputs are folded as bit patterns.
// A change to the generator in support/random_cases changes the constant.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>

#include "support/against_reference.h"
#include "support/bits.h"
#include "support/random_cases.h"

namespace {

using namespace plovrin_test;

constexpr std::uint64_t kExpectedDigest = 0xC55C8DC46102D0FCu;
constexpr std::uint64_t kSeed = 0x6469676573740000u;
constexpr int kCases = 3000;

// FNV-1a over the eight bytes of a value, least significant first.
void fold(std::uint64_t& digest, std::uint64_t value) {
    for (int k = 0; k < 8; ++k) {
        digest ^= (value >> (8 * k)) & 0xFF;
        digest *= 0x100000001B3u;
    }
}

TEST(CrossPlatformDigest, FixedCallsGiveTheSameBitsEverywhere) {
    std::uint64_t digest = 0xCBF29CE484222325u;
    for (int i = 0; i < kCases; ++i) {
        SplitMix64 rng(kSeed + static_cast<std::uint64_t>(i));
        const RandomCase c = random_case(rng, 2000);
        const Result r = run_library(c, 0);
        fold(digest, r.slots.size());
        for (const std::uint64_t s : r.slots) fold(digest, s);
        // errno: untouched, EDOM, or anything else (numbering differs between C libraries).
        fold(digest, r.error == 0 ? 0 : r.error == EDOM ? 1 : 2);
        ASSERT_TRUE(r.outside_untouched) << "case " << i;
    }
    EXPECT_EQ(hex(digest), hex(kExpectedDigest));
}

}  // namespace
