// Known answers, compared as 64-bit patterns.
#include <gtest/gtest.h>

#include <bit>
#include <cerrno>
#include <cstdint>
#include <vector>

#include "plovrin.h"
#include "support/library.h"

namespace {

using plovrin_test::cldaisy;

// Comparing patterns makes an expectation exact to the last bit, and it tells 0.0 from -0.0, which
// are equal as doubles.
std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

std::vector<double> metric(std::int32_t nobs, std::int32_t nvar, const std::vector<double>& data,
                           std::int32_t which) {
    // The test on nobs keeps a count of 0 from turning into a huge vector size by way of -1.
    std::vector<double> out(nobs > 1 ? nobs - 1 : 0);
    const std::int32_t mode = PLOVRIN_METRIC_MODE;
    // The slots that the mixed call fills with weights and type codes stay null here; the measure
    // comes from which instead.
    cldaisy()(&nobs, &nvar, data.data(), nullptr, nullptr, nullptr, &mode, nullptr, &which, nullptr,
              out.data());
    return out;
}

TEST(WorkedExamples, ThreeVariablesEuclideanAndManhattan) {
    // Observations (1, -2, 3) and (4, 2, 3), stored column-major.
    const std::vector<double> data = {1, 4, -2, 2, 3, 3};
    EXPECT_EQ(bits(metric(2, 3, data, PLOVRIN_EUCLIDEAN)[0]), bits(5.0));
    EXPECT_EQ(bits(metric(2, 3, data, PLOVRIN_MANHATTAN)[0]), bits(7.0));
}

TEST(WorkedExamples, ThreeObservationsTwoVariables) {
    // Stored by columns, so the rows are (0, 0), (3, 4) and (1, 1), at distances 5 and sqrt(2)
    // from the first.
    const std::vector<double> data = {0, 3, 1, 0, 4, 1};
    const auto out = metric(3, 2, data, PLOVRIN_EUCLIDEAN);
    EXPECT_EQ(bits(out[0]), bits(5.0));
    EXPECT_EQ(bits(out[1]), 0x3FF6A09E667F3BCDu);  // sqrt(2)
}

TEST(WorkedExamples, FourKindsOfVariable) {
    const std::int32_t nobs = 2, nvar = 4, mode = PLOVRIN_MIXED_MODE;
    const std::vector<double> data = {0, 0, 0, 1, 7, 7, 1.5, 4.0};
    // The 0/0 pair of the asymmetric binary drops out together with its weight. The others give
    // (1*1 + 2*0 + 0.5*2.5) / (1 + 2 + 0.5) = 2.25 / 3.5.
    const std::vector<double> weights = {1, 1, 2, 0.5};
    // Code 5 is quantitative, as every code above 4 is.
    const std::vector<std::int32_t> types = {PLOVRIN_ASYMMETRIC_BINARY, PLOVRIN_SYMMETRIC_BINARY,
                                             PLOVRIN_NOMINAL, 5};
    double out = 0;
    cldaisy()(&nobs, &nvar, data.data(), nullptr, weights.data(), nullptr, &mode, types.data(),
              nullptr, nullptr, &out);
    EXPECT_EQ(bits(out), bits(2.25 / 3.5));
    EXPECT_EQ(bits(out), 0x3FE4924924924925u);
}

}  // namespace
