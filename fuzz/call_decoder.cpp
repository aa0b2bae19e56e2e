#include "call_decoder.h"

#include <bit>
#include <cerrno>
#include <cfenv>
#include <cmath>
#include <cstddef>
#include <limits>

#include "plovrin.h"

namespace plovrin_fuzz {

namespace {

constexpr std::int32_t int_min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t int_max = std::numeric_limits<std::int32_t>::max();
constexpr std::uint64_t sign_bit = 0x8000000000000000u;

double from_bits(std::uint64_t u) { return std::bit_cast<double>(u); }
std::uint64_t to_bits(double x) { return std::bit_cast<std::uint64_t>(x); }

double signed_by(ByteSource& s, double x) { return (s.byte() & 1) ? -x : x; }

// A NaN of either sign with a payload from the input; quiet or signalling.
double nan_with_payload(ByteSource& s, bool quiet) {
    std::uint64_t payload = s.u64() & 0x0007FFFFFFFFFFFFu;
    if (!quiet && payload == 0) payload = 1;  // a zero payload would be infinity
    const std::uint64_t quiet_bit = quiet ? 0x0008000000000000u : 0;
    const std::uint64_t sign = (s.byte() & 1) ? sign_bit : 0;
    return from_bits(sign | 0x7FF0000000000000u | quiet_bit | payload);
}

// Any double with a small exponent range around 1, so that sums of such
// values round in interesting places without overflowing.
double moderate(ByteSource& s) {
    const std::uint64_t mantissa = s.u64() & 0x000FFFFFFFFFFFFFu;
    const std::uint64_t exponent = 1023 - 40 + s.below(80);
    return signed_by(s, from_bits(exponent << 52 | mantissa));
}

// One of the eight largest exponents: values whose sums and squares overflow.
std::uint64_t huge_exponent(ByteSource& s) { return std::uint64_t{0x7FE} - s.below(8); }

// Bounded sizes: nobs and nvar are decoded by class so that tiny calls,
// block-sized calls and the values next to powers of two are all common.
std::int32_t near_power_of_two(ByteSource& s, std::uint32_t max_log2) {
    const std::int32_t base = std::int32_t{1} << s.below(max_log2 + 1);
    return base + static_cast<std::int32_t>(s.below(5)) - 2;
}

std::int32_t decode_nobs(ByteSource& s) {
    switch (s.byte() % 8) {
        case 0:
        case 1:
            return -3 + static_cast<std::int32_t>(s.below(13));
        case 2:
        case 3:
            return 2 + static_cast<std::int32_t>(s.below(599));
        case 4:
        case 5:
            return near_power_of_two(s, 12);
        case 6:
            return 2 + static_cast<std::int32_t>(s.below(4095));
        default: {
            const std::int32_t extremes[] = {int_min, int_min + 1, -1, 0, 1};
            return extremes[s.below(5)];
        }
    }
}

std::int32_t decode_nvar(ByteSource& s) {
    switch (s.byte() % 8) {
        case 0:
        case 1:
        case 2:
            return -2 + static_cast<std::int32_t>(s.below(11));
        case 3:
            return 1 + static_cast<std::int32_t>(s.below(300));
        case 4:
        case 5:
            return near_power_of_two(s, 8);
        case 6:
            return 1 + static_cast<std::int32_t>(s.below(64));
        default: {
            const std::int32_t extremes[] = {int_min, int_min + 1, -1, 0};
            return extremes[s.below(4)];
        }
    }
}

// mode and metric: mostly the two meaningful values, and values that equal 1
// in their low byte or low half only.
std::int32_t decode_selector(ByteSource& s) {
    const std::uint8_t b = s.byte();
    if (b % 16 < 7) return 1;
    if (b % 16 < 12) return 0;
    const std::int32_t odd[] = {2,           -1,    int_max, int_min,    0x101, 0x10001,
                                int_min + 1, 0x100, -255,    0x7FFFFF01, 3};
    if (b % 16 < 15) return odd[s.below(sizeof odd / sizeof odd[0])];
    return static_cast<std::int32_t>(s.u32());
}

// Values that sit on every edge the kernels test or the arithmetic rounds at.
// `reference` is the same variable's value in observation 1 (for observation
// 1 itself, any earlier value).
// clang-format off
double special_value(ByteSource& s, double reference) {
    switch (s.byte() % 32) {
        case 0: return +0.0;
        case 1: return -0.0;
        case 2: return 1.0;
        case 3: return -1.0;
        case 4: return 0.5;
        case 5: return 2.0;
        case 6: return from_bits(to_bits(1.0) - 1 - s.below(2));  // just below 1
        case 7: return from_bits(to_bits(1.0) + 1 + s.below(2));  // just above 1
        case 8: return signed_by(s, from_bits(1));                // smallest subnormal
        case 9: return signed_by(s, from_bits(s.u64() & 0x000FFFFFFFFFFFFFu));
        case 10: return signed_by(s, std::numeric_limits<double>::min());
        case 11: return signed_by(s, std::numeric_limits<double>::max());
        case 12: return std::numeric_limits<double>::infinity();
        case 13: return -std::numeric_limits<double>::infinity();
        case 14: return nan_with_payload(s, true);
        case 15: return nan_with_payload(s, false);
        case 16: return from_bits(0x7FF8000000000000u);
        case 17: return from_bits(0xFFF8000000000000u);
        case 18: return signed_by(s, 1e200);
        case 19: return signed_by(s, 1e-200);
        // Around the square root of the largest double, where a square
        // overflows.
        case 20: return signed_by(s, from_bits(0x5FEFFFFFFFFFFFFFu - 2 + s.below(5)));
        case 21: return signed_by(s, 1e16);
        case 22: return static_cast<double>(s.below(10));
        case 23: return moderate(s);
        case 24: return reference;
        case 25: return reference;
        case 26: return -reference;
        case 27: return from_bits(to_bits(reference) + (s.byte() & 1 ? 1 : -1));
        case 28: return 3.0;
        case 29: return static_cast<double>(static_cast<std::int32_t>(s.u16()) - 32768) / 8;
        case 30: return signed_by(s, from_bits(huge_exponent(s) << 52 | (s.u64() & 0x000FFFFFFFFFFFFFu)));
        default: return from_bits(s.u64());
    }
}
// clang-format on

double binary_like(ByteSource& s, double reference) {
    const std::uint8_t b = s.byte();
    if (b % 8 == 7) return special_value(s, reference);
    const double values[] = {0.0, 1.0, 0.0, 1.0, -0.0, 1.0, 0.0};
    return values[b % 8];
}

double nominal_like(ByteSource& s, double reference) {
    const std::uint8_t b = s.byte();
    if (b % 8 == 7) return special_value(s, reference);
    if (b % 8 == 6) return reference;
    return static_cast<double>(b % 8 % 4);
}

enum class Column { binary, nominal, special, mostly_reference, moderate, any_bits, count };

Column column_for_code(std::int32_t code) {
    if (code <= PLOVRIN_SYMMETRIC_BINARY) return Column::binary;
    if (code == PLOVRIN_NOMINAL) return Column::nominal;
    return Column::special;
}

double column_value(ByteSource& s, Column kind, double reference) {
    switch (kind) {
        case Column::binary:
            return binary_like(s, reference);
        case Column::nominal:
            return nominal_like(s, reference);
        case Column::mostly_reference:
            return s.byte() % 4 ? reference : special_value(s, reference);
        case Column::moderate:
            return moderate(s);
        case Column::any_bits:
            return from_bits(s.u64());
        default:
            return special_value(s, reference);
    }
}

// clang-format off
std::int32_t type_code(ByteSource& s) {
    const std::int32_t codes[] = {
        0, 1, 2, 3, 4, 5, 7, 1000, -1, int_min, int_max, int_min + 1, int_max - 1,
        0x102,       // 2 in the low byte only: quantitative
        0x103,       // 3 in the low byte only: quantitative
        -254,        // 2 in the low byte only: asymmetric binary
        -253,        // 3 in the low byte only: asymmetric binary
        0x7FFFFF02,  // quantitative
        1, 2, 2, 3, 3, 4};
    const std::uint8_t b = s.byte();
    if (b == 0xFF) return static_cast<std::int32_t>(s.u32());
    return codes[b % (sizeof codes / sizeof codes[0])];
}
// clang-format on

// clang-format off
double weight(ByteSource& s) {
    switch (s.byte() % 24) {
        case 0: return 0.5;
        case 1: return 0.75;
        case 2: return +0.0;
        case 3: return -0.0;
        case 4: return -1.0;
        case 5: return 2.0;
        case 6: return 0.25;
        case 7: return from_bits(to_bits(0.5) + 1);
        case 8: return from_bits(to_bits(0.5) - 1);
        case 9: return nan_with_payload(s, true);
        case 10: return nan_with_payload(s, false);
        case 11: return std::numeric_limits<double>::infinity();
        case 12: return -std::numeric_limits<double>::infinity();
        case 13: return signed_by(s, std::numeric_limits<double>::max());
        case 14: return signed_by(s, from_bits(s.u64() & 0x000FFFFFFFFFFFFFu));
        case 15: return signed_by(s, 1e-200);
        case 16: return signed_by(s, 1e200);
        case 17: return static_cast<double>(static_cast<int>(s.below(65)) - 32) / 4;
        case 18: return from_bits(s.u64());
        case 19: return 3.0;
        case 20: return 1e16;
        case 21: return moderate(s);
        default: return 1.0;
    }
}
// clang-format on

double finite(ByteSource& s, double x) { return std::isfinite(x) ? x : moderate(s); }

void decode_weights(ByteSource& s, Call& call) {
    const std::uint8_t kind = s.byte() % 4;
    for (auto& w : call.weights) {
        switch (kind) {
            case 0:
                w = s.byte() % 16 ? 1.0 : weight(s);
                break;
            case 1:
                w = from_bits(to_bits(moderate(s)) & ~sign_bit);
                break;
            default:
                w = weight(s);
                break;
        }
        if (call.finite_only) w = finite(s, w);
    }
}

void decode_types(ByteSource& s, Call& call) {
    // Sometimes one code for every variable, so that long runs of one kind
    // reach the blocked loops.
    if (s.byte() % 4 == 0) {
        const std::int32_t code = type_code(s);
        for (auto& t : call.vartype) t = code;
    } else {
        for (auto& t : call.vartype) t = type_code(s);
    }
}

void decode_data(ByteSource& s, Call& call) {
    const std::size_t n = static_cast<std::size_t>(call.nobs);
    const bool mixed = !call.vartype.empty();
    for (std::size_t j = 0; j < static_cast<std::size_t>(call.nvar); ++j) {
        // Half the columns take a kind suited to the type code in mixed mode.
        const std::uint8_t b = s.byte();
        Column kind = static_cast<Column>(b % static_cast<std::uint8_t>(Column::count));
        if (mixed && (b & 0x80) == 0) kind = column_for_code(call.vartype[j]);
        double* column = call.data.data() + j * n;
        const double before = j > 0 ? column[-static_cast<std::ptrdiff_t>(n)] : 0.0;
        column[0] = column_value(s, kind, before);
        if (call.finite_only) column[0] = finite(s, column[0]);
        for (std::size_t i = 1; i < n; ++i) {
            column[i] = column_value(s, kind, column[0]);
            if (call.finite_only) column[i] = finite(s, column[i]);
        }
    }
}

int decode_rounding(std::uint8_t b) {
    switch (b % 8) {
        case 5:
            return FE_UPWARD;
        case 6:
            return FE_DOWNWARD;
        case 7:
            return FE_TOWARDZERO;
        default:
            return FE_TONEAREST;
    }
}

// From the rounding byte's upper bits, in three of their 32 values: most
// calls keep the default handling of denormals.
unsigned decode_denormal_modes(std::uint8_t b) {
    switch (b >> 3) {
        case 29:
            return 0x8000u;  // flush to zero
        case 30:
            return 0x0040u;  // denormals are zero
        case 31:
            return 0x8040u;  // both
        default:
            return 0;
    }
}

int decode_errno(ByteSource& s) {
    const int values[] = {0, EDOM, ERANGE, EINVAL};
    return values[s.byte() % 4];
}

}  // namespace

Call decode_call(ByteSource& s) {
    Call call;
    call.nobs = decode_nobs(s);
    call.nvar = decode_nvar(s);
    call.mode = decode_selector(s);
    call.metric = decode_selector(s);
    const std::uint8_t environment = s.byte();
    call.rounding = decode_rounding(environment);
    call.denormal_modes = decode_denormal_modes(environment);
    call.errno_before = decode_errno(s);
    call.null_dissim = s.byte() & 1;
    call.finite_only = s.byte() % 4 == 0;
    const std::uint8_t offsets = s.byte();
    for (int k = 0; k < 4; ++k) call.offsets[k] = offsets >> (2 * k) & 3;

    const bool mixed = call.mode == PLOVRIN_MIXED_MODE;
    const bool compares = call.nobs >= 2 && call.nvar >= 1;
    if (!compares) return call;
    if (static_cast<std::int64_t>(call.nobs) * call.nvar > max_elements) {
        call.nvar = static_cast<std::int32_t>(max_elements / call.nobs);
    }
    call.metric_read = !mixed;
    if (mixed) {
        call.weights.resize(static_cast<std::size_t>(call.nvar));
        call.vartype.resize(static_cast<std::size_t>(call.nvar));
        decode_types(s, call);
        decode_weights(s, call);
    }
    call.data.resize(static_cast<std::size_t>(call.nobs) * static_cast<std::size_t>(call.nvar));
    decode_data(s, call);
    return call;
}

}  // namespace plovrin_fuzz
