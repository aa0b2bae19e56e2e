// The entry point's own rules: too few observations, no variables, the two
// selectors, the arguments a mode ignores, and the walk over the slots.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <vector>

#include "plovrin.h"
#include "support/bits.h"
#include "support/host_call.h"
#include "support/library.h"

namespace {

using namespace plovrin_test;

// Extremes of the 32-bit arguments. As a count, kMin also shows whether nobs is checked before
// nobs - 1 is formed, since that difference does not fit in 32 bits.
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

TEST(EntryTooFewObservations, NothingIsWritten) {
    const std::int32_t euclidean = PLOVRIN_EUCLIDEAN;
    for (const std::int32_t nobs : {1, 0, -1, -5, kMin}) {
        // The mode must not matter here. In mixed mode the weights and type codes are null as
        // well, so the check on nobs has to come before any work that belongs to one mode.
        for (const std::int32_t mode : {PLOVRIN_METRIC_MODE, PLOVRIN_MIXED_MODE}) {
            SCOPED_TRACE(testing::Message() << "nobs " << nobs << " mode " << mode);
            // No array may be read: every one of them is null. The output
            // vector's filler is checked by call().
            const Outcome out = call(nobs, 3, nullptr, nullptr, mode, nullptr, &euclidean);
            EXPECT_TRUE(out.slots.empty());
            EXPECT_EQ(out.error, kErrnoBefore);
        }
    }
}

TEST(EntryNoVariables, EverySlotHoldsTheMarker) {
    const std::int32_t euclidean = PLOVRIN_EUCLIDEAN, manhattan = PLOVRIN_MANHATTAN;
    for (const std::int32_t nvar : {0, -3, kMin}) {
        for (const std::int32_t nobs : {2, 4}) {
            SCOPED_TRACE(testing::Message() << "nvar " << nvar << " nobs " << nobs);
            // The parentheses select the constructor taking a count and a value: nobs 4 gives
            // three markers, one for each observation after the first.
            const std::vector<std::uint64_t> expected(nobs - 1, kUndefinedMarker);
            // data, weights, type codes (and metric in mixed mode) are not read.
            EXPECT_EQ(
                hex_all(call(nobs, nvar, nullptr, nullptr, PLOVRIN_METRIC_MODE, nullptr, &euclidean)
                            .slots),
                hex_all(expected));
            EXPECT_EQ(
                hex_all(call(nobs, nvar, nullptr, nullptr, PLOVRIN_METRIC_MODE, nullptr, &manhattan)
                            .slots),
                hex_all(expected));
            const Outcome mixed =
                call(nobs, nvar, nullptr, nullptr, PLOVRIN_MIXED_MODE, nullptr, nullptr);
            EXPECT_EQ(hex_all(mixed.slots), hex_all(expected));
            // The marker alone tells the caller that nothing could be compared; errno must keep
            // the value it had before the call.
            EXPECT_EQ(mixed.error, kErrnoBefore);
        }
    }
}

// Observations (0, 0) and (3, 4): Euclidean 5, Manhattan 7, and, with two
// quantitative variables of weight 1, mixed 3.5.
struct SelectorFixture {
    // The inner lists are observations, but the routine expects the values of one variable side by
    // side, so the storage order is 0, 3, 0, 4.
    std::vector<double> data = column_major({{0, 0}, {3, 4}});
    std::vector<double> weights = {1, 1};
    std::vector<std::int32_t> types = {PLOVRIN_QUANTITATIVE, PLOVRIN_QUANTITATIVE};
    // Passes valid arrays for both modes, so only the two selectors decide the result: sqrt(9 +
    // 16) = 5, 3 + 4 = 7, or (3 + 4) / 2 = 3.5. Two observations give one slot, and at(0) throws
    // instead of reading past the end if none came back.
    std::uint64_t run(std::int32_t mode, std::int32_t metric) const {
        return call(2, 2, data.data(), weights.data(), mode, types.data(), &metric).slots.at(0);
    }
};

TEST(EntrySelectors, OnlyModeOneIsMixed) {
    const SelectorFixture f;
    // 257 and kMin + 1 share their lowest byte or bit with 1.
    for (const std::int32_t mode : {0, 2, -1, 257, kMin + 1, kMax, kMin}) {
        SCOPED_TRACE(mode);
        // Both metrics are tried because a mode wrongly taken for mixed would give 3.5 twice,
        // while metric mode gives 5 and 7. The value alone shows which path ran.
        EXPECT_EQ(hex(f.run(mode, PLOVRIN_EUCLIDEAN)), hex(bits(5.0)));
        EXPECT_EQ(hex(f.run(mode, PLOVRIN_MANHATTAN)), hex(bits(7.0)));
    }
    EXPECT_EQ(hex(f.run(PLOVRIN_MIXED_MODE, PLOVRIN_EUCLIDEAN)), hex(bits(3.5)));
}

TEST(EntrySelectors, OnlyMetricOneIsEuclidean) {
    const SelectorFixture f;
    EXPECT_EQ(hex(f.run(PLOVRIN_METRIC_MODE, PLOVRIN_EUCLIDEAN)), hex(bits(5.0)));
    // A metric other than 1 is not an error: 0, negative values and both extremes all select
    // Manhattan.
    for (const std::int32_t metric : {0, 2, -1, 257, kMin + 1, kMax, kMin}) {
        SCOPED_TRACE(metric);
        EXPECT_EQ(hex(f.run(PLOVRIN_METRIC_MODE, metric)), hex(bits(7.0)));
        // In mixed mode the value of metric plays no part.
        EXPECT_EQ(hex(f.run(PLOVRIN_MIXED_MODE, metric)), hex(bits(3.5)));
    }
}

TEST(EntryIgnoredArguments, WhatAModeDoesNotReadChangesNothing) {
    const std::vector<double> data = column_major({{0, 0}, {3, 4}});
    const std::int32_t euclidean = PLOVRIN_EUCLIDEAN;
    // Weights and type codes that would change a mixed result beyond recognition.
    const std::vector<double> nan_weights = {quiet_nan(0x1), -1e300};
    const std::vector<std::int32_t> odd_types = {kMin, 3};
    // Two calls cover two ways of going wrong: here a weight or type code that is used would alter
    // the 5, and in the next call the same arguments are null, so reading them at all would fault.
    EXPECT_EQ(hex_all(call(2, 2, data.data(), nan_weights.data(), PLOVRIN_METRIC_MODE,
                           odd_types.data(), &euclidean)
                          .slots),
              hex_all({bits(5.0)}));
    EXPECT_EQ(
        hex_all(call(2, 2, data.data(), nullptr, PLOVRIN_METRIC_MODE, nullptr, &euclidean).slots),
        hex_all({bits(5.0)}));

    const std::vector<double> weights = {1, 1};
    const std::vector<std::int32_t> types = {PLOVRIN_QUANTITATIVE, PLOVRIN_QUANTITATIVE};
    // The reverse case: mixed mode needs the weights and type codes but must leave the metric
    // pointer alone, so it is null.
    EXPECT_EQ(
        hex_all(call(2, 2, data.data(), weights.data(), PLOVRIN_MIXED_MODE, types.data(), nullptr)
                    .slots),
        hex_all({bits(3.5)}));

    // Positions 4, 6 and 10: null here, arbitrary addresses in call().
    const std::int32_t nobs = 2, nvar = 2, mode = PLOVRIN_METRIC_MODE;
    // Starts at 0, which cannot pass for the expected 5, so a call that writes nothing fails the
    // comparison.
    double dissim = 0;
    cldaisy()(&nobs, &nvar, data.data(), nullptr, nullptr, nullptr, &mode, nullptr, &euclidean,
              nullptr, &dissim);
    EXPECT_EQ(hex(bits(dissim)), hex(bits(5.0)));
}

TEST(EntryWalk, SlotKHoldsObservationKPlusOne) {
    // Column-major with leading dimension nobs: observation l's values lie
    // nobs elements apart.
    const std::vector<std::vector<double>> rows = {{0, 0}, {1, 0}, {0, 2}, {3, 4}, {-6, 8}};
    // The first observation is the reference and gets no slot of its own, so five observations
    // give four slots. The expected values all differ, so a shifted or swapped slot shows. The
    // last one is |-6| + |8| = 14.
    EXPECT_EQ(hex_all(call_metric(rows, PLOVRIN_MANHATTAN).slots),
              hex_all({bits(1.0), bits(2.0), bits(7.0), bits(14.0)}));
    // The same rows under the other metric: (-6, 8) gives sqrt(36 + 64) = 10, while rows that
    // differ in one variable only keep their Manhattan value.
    EXPECT_EQ(hex_all(call_metric(rows, PLOVRIN_EUCLIDEAN).slots),
              hex_all({bits(1.0), bits(2.0), bits(5.0), bits(10.0)}));
    // With both weights 1, each slot is the Manhattan sum divided by the weight total 2, for
    // example 14 / 2 = 7.
    EXPECT_EQ(hex_all(call_mixed(rows, {1, 1}, {PLOVRIN_QUANTITATIVE, PLOVRIN_QUANTITATIVE}).slots),
              hex_all({bits(0.5), bits(1.0), bits(3.5), bits(7.0)}));
    // Two observations: exactly one slot, the rest of the vector untouched.
    EXPECT_EQ(hex_all(call_metric({{1, 2}, {4, 6}}, PLOVRIN_EUCLIDEAN).slots),
              hex_all({bits(5.0)}));
}

TEST(EntryWalk, OldContentsOfTheOutputDoNotMatter) {
    const std::vector<double> data = column_major({{0, 0}, {3, 4}, {1, 1}});
    const std::int32_t nobs = 3, nvar = 2, mode = PLOVRIN_METRIC_MODE,
                       euclidean = PLOVRIN_EUCLIDEAN;
    // Old values that would leak into a result if the routine added to a slot or tested it before
    // storing: a sum started on plus infinity, for example, would stay infinite.
    for (const std::uint64_t old : {std::uint64_t{0}, kUndefinedMarker, kQuietNan, kInvalidNan,
                                    std::uint64_t{0x7FF0000000000001u}, kPlusInfinity}) {
        SCOPED_TRACE(hex(old));
        double dissim[2] = {from_bits(old), from_bits(old)};
        cldaisy()(&nobs, &nvar, data.data(), nullptr, nullptr, nullptr, &mode, nullptr, &euclidean,
                  nullptr, dissim);
        EXPECT_EQ(hex(bits(dissim[0])), hex(bits(5.0)));
        // The third observation is (1, 1), so this is the square root of 1 + 1, given as a bit
        // pattern so that the expected value does not depend on a root computed in the test.
        EXPECT_EQ(hex(bits(dissim[1])), hex(0x3FF6A09E667F3BCDu));
    }
}

TEST(EntryWalk, InputsAreNotWritten) {
    // The signalling NaNs make a write-back visible even when the value seems kept: arithmetic
    // returns them quieted, which changes their bits. The negative zero would likewise show a lost
    // sign.
    const std::vector<double> data =
        column_major({{0, signalling_nan(0x1), 7}, {1, 2, quiet_nan(0x2, true)}, {-0.0, 1e300, 7}});
    const std::vector<double> weights = {1, signalling_nan(0x3, true), 0.25};
    const std::vector<std::int32_t> types = {PLOVRIN_ASYMMETRIC_BINARY, PLOVRIN_QUANTITATIVE,
                                             PLOVRIN_NOMINAL};
    // The copies must be taken before the first call, since the same arrays serve all four
    // combinations of mode and metric.
    const std::vector<double> data_before = data, weights_before = weights;
    const std::vector<std::int32_t> types_before = types;
    for (const std::int32_t mode : {PLOVRIN_METRIC_MODE, PLOVRIN_MIXED_MODE}) {
        for (std::int32_t metric : {PLOVRIN_MANHATTAN, PLOVRIN_EUCLIDEAN}) {
            const std::int32_t nobs = 3, nvar = 3, metric_before = metric;
            // Left without initial values because the results are not examined here; it only has
            // to hold nobs - 1 = 2 slots.
            double dissim[2];
            cldaisy()(&nobs, &nvar, data.data(), nullptr, weights.data(), nullptr, &mode,
                      types.data(), &metric, nullptr, dissim);
            EXPECT_EQ(nobs, 3);
            EXPECT_EQ(nvar, 3);
            EXPECT_EQ(metric, metric_before);
            // The arrays are compared as bit patterns because a NaN is unequal even to itself, and
            // -0.0 compares equal to 0.0. Comparing the doubles directly would fail on unchanged
            // NaNs and miss a changed sign of zero.
            std::vector<std::uint64_t> d, db, w, wb;
            for (double x : data) d.push_back(bits(x));
            for (double x : data_before) db.push_back(bits(x));
            for (double x : weights) w.push_back(bits(x));
            for (double x : weights_before) wb.push_back(bits(x));
            EXPECT_EQ(hex_all(d), hex_all(db));
            EXPECT_EQ(hex_all(w), hex_all(wb));
            EXPECT_EQ(types, types_before);
        }
    }
}

}  // namespace
