// Metric mode: Euclidean and Manhattan distances between observation 1 and
// observation 2, as 64-bit patterns, with the errno each call leaves.
#include <gtest/gtest.h>

#include <cerrno>
#include <cfloat>
#include <cstdint>
#include <limits>
#include <vector>

#include "plovrin.h"
#include "support/bits.h"
#include "support/host_call.h"

namespace {

using namespace plovrin_test;

constexpr double kInf = std::numeric_limits<double>::infinity();

struct MetricCase {
    const char* what;
    std::vector<double> reference;  // observation 1
    std::vector<double> other;      // observation 2
    std::uint64_t euclidean;
    std::uint64_t manhattan;
};

void expect_case(const MetricCase& c) {
    SCOPED_TRACE(c.what);
    const Outcome e = call_metric({c.reference, c.other}, PLOVRIN_EUCLIDEAN);
    ASSERT_EQ(e.slots.size(), 1u);
    EXPECT_EQ(hex(e.slots[0]), hex(c.euclidean)) << "Euclidean";
    // Only a NaN Euclidean result sets errno; everything else leaves it be.
    EXPECT_EQ(e.error, is_nan_bits(c.euclidean) ? EDOM : kErrnoBefore) << "Euclidean errno";

    const Outcome m = call_metric({c.reference, c.other}, PLOVRIN_MANHATTAN);
    ASSERT_EQ(m.slots.size(), 1u);
    EXPECT_EQ(hex(m.slots[0]), hex(c.manhattan)) << "Manhattan";
    EXPECT_EQ(m.error, kErrnoBefore) << "Manhattan errno";
}

TEST(MetricFiniteValues, DistancesAreExact) {
    // The variable whose squares would round differently if the square and
    // the addition were fused into one operation.
    const double unfused = from_bits(0x3FF7311DC2CE6F44);
    // clang-format off
    const MetricCase cases[] = {
        {"worked example", {1, -2, 3}, {4, 2, 3}, bits(5.0), bits(7.0)},
        {"one variable: the absolute difference", {1}, {4}, bits(3.0), bits(3.0)},
        {"order of the two observations", {4}, {1}, bits(3.0), bits(3.0)},
        {"correctly rounded root", {1, 1}, {0, 0}, 0x3FF6A09E667F3BCDu, bits(2.0)},
        {"equal observations give +0.0", {1.5, -2, 3}, {1.5, -2, 3}, 0, 0},
        {"-0.0 against +0.0 gives +0.0", {-0.0, 0.0}, {0.0, -0.0}, 0, 0},
        {"-0.0 against -0.0 gives +0.0", {-0.0}, {-0.0}, 0, 0},
        // Square then add, two roundings: a fused step would give ...44.
        {"square and sum are separate operations", {0x1p-26, 0x1p-27, unfused}, {0, 0, 0},
         0x3FF7311DC2CE6F45u, 0x3FF7311DC8CE6F44u},
    };
    // clang-format on
    for (const MetricCase& c : cases) expect_case(c);
}

TEST(MetricFiniteValues, SumsRunInVariableOrder) {
    // clang-format off
    const MetricCase cases[] = {
        // 1e16 + 1 rounds back to 1e16 twice; 1 + 1 + 1e16 keeps the 2.
        {"large term first", {1e16, 1, 1}, {0, 0, 0}, 0x4341C37937E08000u, 0x4341C37937E08000u},
        {"large term last", {1, 1, 1e16}, {0, 0, 0}, 0x4341C37937E08000u, 0x4341C37937E08001u},
    };
    // clang-format on
    for (const MetricCase& c : cases) expect_case(c);
}

TEST(MetricFiniteValues, OverflowAndUnderflowAreNotGuarded) {
    // clang-format off
    const MetricCase cases[] = {
        {"difference 1e200", {1e200}, {0}, kPlusInfinity, bits(1e200)},
        {"difference 1e-200", {0}, {1e-200}, 0, bits(1e-200)},
        {"square of 1.4e154 overflows", {1.4e154}, {0}, kPlusInfinity, 0x5FF0B4E931535CC2u},
        {"sum of two squares overflows", {1e154, -1e154}, {0, 0}, kPlusInfinity, 0x5FF7DDDF6B095FF1u},
        {"difference overflows", {DBL_MAX}, {-DBL_MAX}, kPlusInfinity, kPlusInfinity},
        {"Manhattan sum overflows", {DBL_MAX, DBL_MAX}, {0, 0}, kPlusInfinity, kPlusInfinity},
        {"smallest subnormal difference", {0x1p-1074}, {0}, 0, 0x0000000000000001u},
    };
    // clang-format on
    for (const MetricCase& c : cases) expect_case(c);
}

TEST(MetricInfinities, InfinitiesPassThroughTheArithmetic) {
    // clang-format off
    const MetricCase cases[] = {
        {"+inf against +inf is invalid", {kInf}, {kInf}, kInvalidNan, kQuietNan},
        {"-inf against -inf is invalid", {-kInf}, {-kInf}, kInvalidNan, kQuietNan},
        {"+inf against -inf", {kInf}, {-kInf}, kPlusInfinity, kPlusInfinity},
        {"finite against -inf", {5}, {-kInf}, kPlusInfinity, kPlusInfinity},
        {"-inf against finite", {-kInf, 1}, {5, 1}, kPlusInfinity, kPlusInfinity},
        {"infinite term beside finite ones", {1, kInf, 2}, {0, 0, 0}, kPlusInfinity, kPlusInfinity},
    };
    // clang-format on
    for (const MetricCase& c : cases) expect_case(c);
}

// Manhattan keeps the payload of the first NaN difference with its sign
// cleared; Euclidean keeps only the sign, and sets errno to EDOM.
TEST(MetricNans, PayloadAndSignOfTheFirstNanDifference) {
    // clang-format off
    const MetricCase cases[] = {
        {"quiet NaN in observation 1", {quiet_nan(0x1234)}, {0}, kQuietNan, 0x7FF8000000001234u},
        {"negative quiet NaN in observation 1", {quiet_nan(0x1234, true)}, {0}, kInvalidNan,
         0x7FF8000000001234u},
        {"signalling NaN in observation 2 is made quiet", {0}, {signalling_nan(0x5)}, kQuietNan,
         0x7FF8000000000005u},
        {"negative signalling NaN in observation 2", {0}, {signalling_nan(0x5, true)}, kInvalidNan,
         0x7FF8000000000005u},
        {"NaN against NaN: observation 1's wins", {quiet_nan(0x1, true)}, {quiet_nan(0x2)},
         kInvalidNan, 0x7FF8000000000001u},
        // Some processors prefer a signalling operand; the library does not.
        {"quiet NaN of observation 1 wins over a signalling one", {quiet_nan(0x3)},
         {signalling_nan(0x4, true)}, kQuietNan, 0x7FF8000000000003u},
        {"signalling NaN of observation 1 wins over a quiet one", {signalling_nan(0x6, true)},
         {quiet_nan(0x7)}, kInvalidNan, 0x7FF8000000000006u},
        {"first NaN variable wins", {quiet_nan(0x11), 0}, {0, quiet_nan(0x22, true)}, kQuietNan,
         0x7FF8000000000011u},
        {"first NaN variable wins, other signs", {0, quiet_nan(0x11)}, {quiet_nan(0x22, true), 0},
         kInvalidNan, 0x7FF8000000000022u},
        {"NaN after an infinite term", {kInf, quiet_nan(0x33)}, {0, 0}, kQuietNan,
         0x7FF8000000000033u},
        // The invalid difference is the first NaN; the later payload is lost.
        {"equal infinities before a payload", {kInf, quiet_nan(0x44)}, {kInf, 0}, kInvalidNan,
         kQuietNan},
        {"payload-free quiet NaN", {from_bits(kQuietNan)}, {1}, kQuietNan, kQuietNan},
        {"all-ones NaN", {from_bits(0xFFFFFFFFFFFFFFFFu)}, {1}, kInvalidNan, 0x7FFFFFFFFFFFFFFFu},
    };
    // clang-format on
    for (const MetricCase& c : cases) expect_case(c);
}

TEST(MetricNans, EveryLaterSlotStartsAfresh) {
    // A NaN in observation 2 must not leak into the comparison of observation 3.
    const Outcome e = call_metric({{1, 2}, {quiet_nan(0x9), 2}, {4, 6}}, PLOVRIN_EUCLIDEAN);
    EXPECT_EQ(hex_all(e.slots), hex_all({kQuietNan, bits(5.0)}));
    EXPECT_EQ(e.error, EDOM);
    const Outcome m = call_metric({{1, 2}, {quiet_nan(0x9), 2}, {4, 6}}, PLOVRIN_MANHATTAN);
    EXPECT_EQ(hex_all(m.slots), hex_all({0x7FF8000000000009u, bits(7.0)}));
    EXPECT_EQ(m.error, kErrnoBefore);
}

TEST(MetricErrno, SetOnlyByANanEuclideanResult) {
    // Observation 2 is finite, observation 3 infinite; the second data set
    // adds a NaN observation 4.
    const std::vector<double> data = column_major({{0, 0}, {3, 4}, {kInf, 1}});
    const std::vector<double> with_nan =
        column_major({{0, 0}, {3, 4}, {kInf, 1}, {quiet_nan(0x1), 0}});
    // errno values that a careless implementation might clear or overwrite.
    for (const int before : {0, EDOM, ERANGE, 12345}) {
        SCOPED_TRACE(before);
        for (const std::int32_t metric : {PLOVRIN_EUCLIDEAN, PLOVRIN_MANHATTAN}) {
            // Without the NaN observation, nothing touches errno.
            EXPECT_EQ(
                call(3, 2, data.data(), nullptr, PLOVRIN_METRIC_MODE, nullptr, &metric, before)
                    .error,
                before);
        }
        const std::int32_t euclidean = PLOVRIN_EUCLIDEAN, manhattan = PLOVRIN_MANHATTAN;
        EXPECT_EQ(
            call(4, 2, with_nan.data(), nullptr, PLOVRIN_METRIC_MODE, nullptr, &euclidean, before)
                .error,
            EDOM);
        EXPECT_EQ(
            call(4, 2, with_nan.data(), nullptr, PLOVRIN_METRIC_MODE, nullptr, &manhattan, before)
                .error,
            before);
    }
}

}  // namespace
