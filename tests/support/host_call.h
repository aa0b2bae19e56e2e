// Calls the loaded library the way a host does and captures what the call
// left behind: the slot patterns and errno. The output vector is pre-filled
// with a signalling-NaN filler and followed by guard slots, so that a read of
// old contents or a write past the last slot shows up.
#ifndef PLOVRIN_TESTS_HOST_CALL_H
#define PLOVRIN_TESTS_HOST_CALL_H

#include <cerrno>
#include <cstdint>
#include <vector>

#include "plovrin.h"

namespace plovrin_test {

// errno as the host leaves it before every call: a value the library has no
// reason to produce, so that "left as it was" can be told from "cleared".
inline constexpr int kErrnoBefore = ERANGE;

// What every output slot holds before the call.
inline constexpr std::uint64_t kFiller = 0x7FF4DEADBEEF0001u;

struct Outcome {
    std::vector<std::uint64_t> slots;  // dissim[0 .. nobs-2] after the call
    int error;                         // errno after the call
};

// Observations given row by row, observation 1 first, as the column-major
// matrix the library reads.
std::vector<double> column_major(const std::vector<std::vector<double>>& rows);

// One call with the given arguments, errno set to errno_before first; every
// pointer may be null. Positions 4,
// 6 and 10 receive arbitrary non-null addresses. Fails the current test if
// anything past slot nobs-1 was written.
Outcome call(std::int32_t nobs, std::int32_t nvar, const double* data, const double* weights,
             std::int32_t mode, const std::int32_t* vartype, const std::int32_t* metric,
             int errno_before = kErrnoBefore);

// Metric mode on observations given row by row; weights and type codes null.
Outcome call_metric(const std::vector<std::vector<double>>& rows, std::int32_t metric,
                    std::int32_t mode = PLOVRIN_METRIC_MODE);

// Mixed mode on observations given row by row; metric null.
Outcome call_mixed(const std::vector<std::vector<double>>& rows, const std::vector<double>& weights,
                   const std::vector<std::int32_t>& vartype);

}  // namespace plovrin_test

#endif
