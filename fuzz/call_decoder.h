// Turns fuzz input into one whole cldaisy_ call: sizes, selectors, data,
// weights, type codes and the caller's floating-point and errno state.
//
// The decoding favours what breaks arithmetic code: signed zeros, 0 and 1 and
// their nearest neighbours, infinities, quiet and signalling NaNs with
// payloads and both signs, huge, tiny and subnormal values, negative and NaN
// weights, type codes at every class boundary and at the 32-bit extremes, and
// sizes around powers of two so that blocked loops end in partial blocks. Now
// and then the caller's environment flushes denormals or reads them as zero.
#ifndef PLOVRIN_FUZZ_CALL_DECODER_H
#define PLOVRIN_FUZZ_CALL_DECODER_H

#include <cstdint>
#include <vector>

#include "byte_source.h"

namespace plovrin_fuzz {

struct Call {
    std::int32_t nobs = 0;
    std::int32_t nvar = 0;
    std::int32_t mode = 0;
    std::int32_t metric = 0;
    // Empty whenever the call must not read them: data unless nobs >= 2 and
    // nvar >= 1, weights and vartype outside mixed mode. Empty arrays are
    // passed as null pointers, so a stray read faults.
    std::vector<double> data;
    std::vector<double> weights;
    std::vector<std::int32_t> vartype;
    bool metric_read = false;  // false: the metric argument is passed as null
    int rounding = 0;          // an FE_* rounding mode, set around the call
    // x86 only: MXCSR's flush-to-zero (0x8000) and denormals-are-zero (0x40)
    // bits, set around the call too.
    unsigned denormal_modes = 0;
    int errno_before = 0;      // errno as the caller leaves it before the call
    bool null_dissim = false;  // with nobs <= 1 only: pass a null dissim
    // Only finite values and weights: sums then stay numbers, so the order
    // of accumulation and every rounding show in the results.
    bool finite_only = false;
    // Where data, weights, vartype and dissim start in their allocations, in
    // elements: 0 to 3, so that every alignment to 32 bytes occurs.
    std::uint8_t offsets[4] = {};
};

// The largest matrix decoded, in elements; keeps one run in milliseconds.
inline constexpr std::int64_t max_elements = 1 << 18;

Call decode_call(ByteSource& source);

}  // namespace plovrin_fuzz

#endif
