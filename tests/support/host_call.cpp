/*
 * Turns rows of observations into one call of the loaded routine and returns what it left behind.
 * call_metric and call_mixed flatten their rows with column_major, derive the sizes and pass null
 * for what their mode leaves out; both end in call, which owns the output buffer and checks its
 * guard slots. Mismatches are reported as non-fatal test failures, so an Outcome still comes back.
 */
#include "host_call.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "bits.h"
#include "library.h"
#include "plovrin.h"

namespace plovrin_test {

namespace {

constexpr std::size_t kGuardSlots = 4;

// Addresses that are never meant to be dereferenced.
const void* garbage_address(std::uintptr_t tag) { return reinterpret_cast<const void*>(tag); }

}  // namespace

std::vector<double> column_major(const std::vector<std::vector<double>>& rows) {
    const std::size_t nobs = rows.size();
    const std::size_t nvar = nobs ? rows[0].size() : 0;
    std::vector<double> data(nobs * nvar);
    for (std::size_t i = 0; i < nobs; ++i) {
        EXPECT_EQ(rows[i].size(), nvar) << "observation " << i + 1 << " has the wrong length";
        // With three rows, rows[1][2] lands in data[1 + 2 * 3] = data[7]. A short row leaves
        // zeros, and extra values are dropped.
        for (std::size_t j = 0; j < nvar && j < rows[i].size(); ++j)
            data[i + j * nobs] = rows[i][j];
    }
    return data;
}

Outcome call(std::int32_t nobs, std::int32_t nvar, const double* data, const double* weights,
             std::int32_t mode, const std::int32_t* vartype, const std::int32_t* metric,
             int errno_before) {
    // Testing nobs first keeps zero and negative counts from wrapping to a huge size; nobs = 5
    // gives 4 slots and 8 elements.
    const std::size_t written = nobs > 1 ? static_cast<std::size_t>(nobs) - 1 : 0;
    std::vector<double> dissim(written + kGuardSlots, from_bits(kFiller));
    // Loading the library on first use may set errno: load it first.
    const cldaisy_fn routine = cldaisy();
    errno = errno_before;
    routine(&nobs, &nvar, data, garbage_address(0x40), weights, garbage_address(0x60), &mode,
            vartype, metric, garbage_address(0x100), dissim.data());
    // errno is read before push_back, whose allocations could change it.
    Outcome out{{}, errno};
    for (std::size_t k = 0; k < written; ++k) out.slots.push_back(bits(dissim[k]));
    for (std::size_t k = written; k < dissim.size(); ++k) {
        // Compared as bits, because a NaN never equals itself as a double.
        EXPECT_EQ(hex(bits(dissim[k])), hex(kFiller))
            << "element " << k << " past the last slot was written";
    }
    return out;
}

Outcome call_metric(const std::vector<std::vector<double>>& rows, std::int32_t metric,
                    std::int32_t mode) {
    const std::vector<double> data = column_major(rows);
    const auto nobs = static_cast<std::int32_t>(rows.size());
    const auto nvar = static_cast<std::int32_t>(rows.empty() ? 0 : rows[0].size());
    return call(nobs, nvar, data.data(), nullptr, mode, nullptr, &metric);
}

Outcome call_mixed(const std::vector<std::vector<double>>& rows, const std::vector<double>& weights,
                   const std::vector<std::int32_t>& vartype) {
    const std::vector<double> data = column_major(rows);
    const auto nobs = static_cast<std::int32_t>(rows.size());
    // Taken from weights, so nvar can be positive even without rows; otherwise each row must be
    // this wide.
    const auto nvar = static_cast<std::int32_t>(weights.size());
    EXPECT_EQ(vartype.size(), weights.size());
    return call(nobs, nvar, data.data(), weights.data(), PLOVRIN_MIXED_MODE, vartype.data(),
                nullptr);
}

}  // namespace plovrin_test
