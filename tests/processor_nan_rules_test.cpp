// NaN results on which processors disagree. Left to itself, aarch64 hardware
// lets a signalling operand win over a quiet one, gives invalid operations the
// positive default NaN, returns a NaN argument of the square root unchanged,
// and with FPCR.DN set replaces every NaN result by the default NaN. The
// library's rule (the left NaN wins, made quiet; invalid operations give
// 0xFFF8000000000000; a NaN Euclidean sum gives the payload-free NaN with the
// sum's sign and EDOM) must come out the same under every control setting a
// caller may have chosen, in every shape the walks take, and the caller's
// setting must be left as it was.
#include <gtest/gtest.h>

#include <bit>
#include <cerrno>
#include <cfenv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "plovrin.h"
#include "support/library.h"
#include "support/measures.h"
#include "support/walk_shape_edges.h"

namespace {

using plovrin_test::cldaisy;

constexpr double of_bits(std::uint64_t u) { return std::bit_cast<double>(u); }
std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

// Quiet and signalling NaNs of either sign, each with a payload of its own.
constexpr std::uint64_t quiet_positive = 0x7FF8000000000123u;
constexpr std::uint64_t quiet_negative = 0xFFF8000000000ABCu;
constexpr std::uint64_t signalling_positive = 0x7FF0000000000456u;
constexpr std::uint64_t signalling_negative = 0xFFF0000000000789u;
constexpr double qp = of_bits(quiet_positive);
constexpr double qn = of_bits(quiet_negative);
constexpr double sp = of_bits(signalling_positive);
constexpr double sn = of_bits(signalling_negative);
constexpr double inf = of_bits(0x7FF0000000000000u);

using plovrin_test::measure;

// One comparison: variable j (from 0) has the value data[2j] in the reference
// observation and data[2j + 1] in the other one.
struct Case {
    const char* name;
    measure kind;
    std::vector<double> data;
    std::vector<double> weights;
    std::vector<std::int32_t> types;
    std::uint64_t expected;
};

// clang-format off
const Case cases[] = {
    {"ManhattanQuietReferenceBeatsSignalling", measure::manhattan, {qp, sp}, {}, {},
     0x7FF8000000000123u},
    {"ManhattanSignallingQuietedThenSignCleared", measure::manhattan, {sn, 1.0}, {}, {},
     0x7FF8000000000789u},
    {"ManhattanFirstNaNTermInVariableOrder", measure::manhattan, {0.0, qn, sp, 0.0}, {}, {},
     0x7FF8000000000ABCu},
    {"EuclideanEqualInfinitiesGiveNegativeNaN", measure::euclidean, {inf, inf}, {}, {},
     0xFFF8000000000000u},
    {"EuclideanNegativeNaNSumLosesPayloadKeepsSign", measure::euclidean, {qn, 0.0}, {}, {},
     0xFFF8000000000000u},
    {"EuclideanSignallingNaNSumLosesPayload", measure::euclidean, {1.0, sp}, {}, {},
     0x7FF8000000000000u},
    {"QuantitativeQuietReferenceBeatsSignalling", measure::mixed, {qp, sp}, {2.0}, {4},
     0x7FF8000000000123u},
    {"ZeroWeightTimesInfiniteDifference", measure::mixed, {1.0, inf, 7.0, 7.0}, {0.0, 1.0},
     {4, 3}, 0xFFF8000000000000u},
    {"InfiniteMismatchOverInfiniteWeightSum", measure::mixed, {0.0, inf}, {inf}, {5},
     0xFFF8000000000000u},
    {"WeightsOfOppositeInfiniteSign", measure::mixed, {7.0, 7.0, 8.0, 8.0}, {inf, -inf}, {3, 3},
     0xFFF8000000000000u},
    {"WeightSumQuietNaNBeatsSignallingWeight", measure::mixed, {7.0, 7.0, 8.0, 8.0}, {qp, sp},
     {3, 3}, 0x7FF8000000000123u},
    {"AbsoluteDifferenceBeatsSignallingWeight", measure::mixed, {qp, 0.0}, {sn}, {4},
     0x7FF8000000000123u},
    // Both sides NaN, the signalling one on the left: it wins, made quiet.
    {"ManhattanSignallingReferenceBeatsQuiet", measure::manhattan, {sn, qp}, {}, {},
     0x7FF8000000000789u},
    // The first NaN difference is positive, a later one negative: the sum
    // keeps the first, and so does the sign of the result.
    {"EuclideanSignOfTheFirstNaNDifference", measure::euclidean, {0.0, qp, qn, 0.0}, {}, {},
     0x7FF8000000000000u},
    // inf - inf comes first, so the later NaN's payload never shows.
    {"EuclideanInvalidDifferenceBeforeANaN", measure::euclidean, {inf, inf, qp, 0.0}, {}, {},
     0xFFF8000000000000u},
    {"ManhattanInvalidDifferenceBeforeASignallingNaN", measure::manhattan, {-inf, -inf, 0.0, sp}, {},
     {}, 0x7FF8000000000000u},
    // A NaN mismatch sum against a NaN weight sum: the quotient keeps the
    // mismatch sum's NaN.
    {"MismatchSumNaNBeatsWeightSumNaN", measure::mixed, {sp, 1.0, 7.0, 7.0}, {1.0, qn}, {4, 3},
     0x7FF8000000000456u},
    // Equal values under an infinite weight: 0 * inf is invalid.
    {"ZeroDifferenceTimesInfiniteWeight", measure::mixed, {7.0, 7.0, 3.0, 4.0}, {inf, 1.0}, {4, 4},
     0xFFF8000000000000u},
    // Two NaN weights on matching variables that take part: the first stays
    // in the weight sum, and a mismatch sum of 0 over it gives that NaN.
    {"FirstOfTwoNaNWeightsWins", measure::mixed, {7.0, 7.0, 1.0, 1.0, 2.0, 2.0}, {1.0, sn, qp},
     {3, 2, 3}, 0xFFF8000000000789u},
    // A NaN weight on a quantitative variable enters the mismatch sum too
    // (0 * NaN is that NaN), and the mismatch sum's NaN wins the quotient.
    {"NaNWeightOfAQuantitativeVariableReachesTheMismatchSum", measure::mixed,
     {7.0, 7.0, 1.0, 1.0, 2.0, 2.0}, {1.0, sn, qp}, {3, 2, 4}, 0x7FF8000000000123u},
    // The invalid weight sum of +inf and -inf stays when a NaN weight follows.
    {"OppositeInfiniteWeightsBeforeANaNWeight", measure::mixed, {1.0, 1.0, 2.0, 2.0, 3.0, 3.0},
     {inf, -inf, qp}, {3, 3, 3}, 0xFFF8000000000000u},
    // The payload-free positive NaN, the default NaN of aarch64, as a value
    // and as a weight: it is passed on like any other NaN, and an invalid
    // operation still gives the negative one.
    {"EuclideanPayloadFreePositiveNaNValue", measure::euclidean,
     {of_bits(0x7FF8000000000000u), 0.0}, {}, {}, 0x7FF8000000000000u},
    {"PayloadFreePositiveNaNWeight", measure::mixed, {7.0, 7.0}, {of_bits(0x7FF8000000000000u)},
     {3}, 0x7FF8000000000000u},
    {"InvalidWeightSumBesidePayloadFreePositiveNaNValue", measure::mixed,
     {7.0, 7.0, 8.0, 8.0, of_bits(0x7FF8000000000000u), 1.0}, {inf, -inf, 1.0}, {3, 3, 3},
     0xFFF8000000000000u},
    // NaNs that must not reach the result: a nominal NaN is a mismatch (even
    // NaN against the same NaN), a binary NaN takes no part, and neither
    // does the NaN weight of an asymmetric binary variable whose values are
    // both 0: 1 / 2, then 2 / 1.
    {"NominalNaNIsAMismatch", measure::mixed, {qp, qp, 5.0, 5.0}, {1.0, 1.0}, {3, 4},
     0x3FE0000000000000u},
    {"BinaryNaNAndSkippedNaNWeightTakeNoPart", measure::mixed, {sp, 1.0, 0.0, 0.0, 3.0, 5.0},
     {1.0, qn, 1.0}, {2, 1, 4}, 0x4000000000000000u},
};
// clang-format on

// The floating-point control settings a caller may run the library under:
// on aarch64 FPCR's default-NaN, flush-to-zero and rounding bits, on x86
// MXCSR's flush-to-zero, denormals-are-zero and rounding bits. The
// library's NaNs come out the same under each. Every case has a test of its
// own under each of `controls`; one test takes every case under each of
// `other_controls`.
struct Control {
    const char* name;
    std::uint64_t bits;  // the control register's value during the call
};

#if defined(__aarch64__)
std::uint64_t read_controls() {
    std::uint64_t value;
    asm volatile("mrs %0, fpcr" : "=r"(value));
    return value;
}
void write_controls(std::uint64_t value) { asm volatile("msr fpcr, %0" : : "r"(value) : "memory"); }

constexpr std::uint64_t fpcr_default_nan = std::uint64_t{1} << 25;
constexpr std::uint64_t fpcr_flush_to_zero = std::uint64_t{1} << 24;
constexpr std::uint64_t fpcr_toward_zero = std::uint64_t{3} << 22;
// Alternate floating-point handling (FEAT_AFP): other rules for NaN
// operands, and flushing of denormal inputs.
constexpr std::uint64_t fpcr_alternate_handling = std::uint64_t{1} << 1;
constexpr std::uint64_t fpcr_flush_inputs_to_zero = std::uint64_t{1} << 0;
const Control controls[] = {{"Default", 0}, {"DefaultNaNMode", fpcr_default_nan}};
const Control other_controls[] = {
    {"FlushToZero", fpcr_flush_to_zero},
    {"DefaultNaNFlushToZeroTowardZero", fpcr_default_nan | fpcr_flush_to_zero | fpcr_toward_zero},
    {"AlternateHandling", fpcr_alternate_handling},
    {"AlternateHandlingFlushInputsToZero",
     fpcr_alternate_handling | fpcr_flush_inputs_to_zero | fpcr_flush_to_zero}};
#elif defined(__SSE2__)
// Without the status flags, which a call may raise.
std::uint64_t read_controls() { return _mm_getcsr() & ~0x3Fu; }
void write_controls(std::uint64_t value) { _mm_setcsr(static_cast<unsigned>(value)); }

constexpr std::uint64_t mxcsr_default = 0x1F80;  // every exception masked, to nearest
const Control controls[] = {{"Default", mxcsr_default}};
const Control other_controls[] = {{"FlushToZeroDenormalsAreZero", mxcsr_default | 0x8040},
                                  {"RoundUpward", mxcsr_default | 0x4000},
                                  {"RoundTowardZeroFlushToZero", mxcsr_default | 0x6000 | 0x8000}};
#else
std::uint64_t read_controls() { return 0; }
void write_controls(std::uint64_t) {}
const Control controls[] = {{"Default", 0}};
const Control other_controls[] = {{"Default", 0}};
#endif

// Bits of a control register the processor does not have read as zero.
bool processor_has(const Control& control) {
    const std::uint64_t saved = read_controls();
    write_controls(control.bits);
    const bool kept = read_controls() == control.bits;
    write_controls(saved);
    return kept;
}

// Short names in test listings instead of byte dumps.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
void PrintTo(const Control& c, std::ostream* os) { *os << c.name; }

class ProcessorNaNRules : public testing::TestWithParam<std::tuple<Case, Control>> {};

// Observation 1 is the case's reference and every other observation the
// case's second one. One comparison alone, and a count on each side of every
// change of the walks' shape (support/walk_shape_edges.h: the register
// shapes, blocks read a column at a time, tiles, whole blocks and a partial
// last one), so that every way of walking a matrix meets the case.
const std::vector<std::int32_t> observation_counts = plovrin_test::shape_change_observations();

// Variables around the case's own that change no sum: in metric mode equal
// values, in mixed mode asymmetric binary variables whose values are both 0
// (weight 1). Leading ones move the case's variables to other lanes of the
// walks that take several variables at once; trailing ones move them away
// from the matrix's end.
struct Padding {
    int leading;
    int trailing;
};
const Padding paddings[] = {{0, 0}, {1, 0}, {2, 3}, {3, 0}, {6, 1}};

struct Layout {
    std::int32_t nvar;
    std::vector<double> data;
    std::vector<double> weights;
    std::vector<std::int32_t> types;
};

Layout laid_out(const Case& c, std::int32_t nobs, const Padding& padding) {
    const bool mixed = c.kind == measure::mixed;
    Layout l;
    const auto pad = [&](int count) {
        for (int k = 0; k < count; ++k) {
            l.data.insert(l.data.end(), static_cast<std::size_t>(nobs), mixed ? 0.0 : 1.5);
            l.weights.push_back(1.0);
            l.types.push_back(PLOVRIN_ASYMMETRIC_BINARY);
        }
    };
    pad(padding.leading);
    for (std::size_t j = 0; j < c.data.size(); j += 2) {
        l.data.push_back(c.data[j]);
        l.data.insert(l.data.end(), static_cast<std::size_t>(nobs - 1), c.data[j + 1]);
        if (mixed) {
            l.weights.push_back(c.weights[j / 2]);
            l.types.push_back(c.types[j / 2]);
        }
    }
    pad(padding.trailing);
    l.nvar = static_cast<std::int32_t>(l.data.size() / static_cast<std::size_t>(nobs));
    return l;
}

bool is_nan(std::uint64_t u) { return (u & ~(std::uint64_t{1} << 63)) > 0x7FF0000000000000u; }

// The status flags the caller has raised before the call: none, or the
// invalid-operation and division-by-zero flags.
constexpr int raised_by_caller = FE_INVALID | FE_DIVBYZERO;

// Every case in every shape and lane position under the case's control
// setting; with the caller's flags raised first when `flags_raised`.
void check_every_shape(const Case& c, const Control& control, bool flags_raised) {
    const std::int32_t mode = plovrin_test::mode_of(c.kind);
    const std::int32_t metric = plovrin_test::metric_of(c.kind);
    const int expected_errno = c.kind == measure::euclidean && is_nan(c.expected) ? EDOM : 0;

    for (const std::int32_t nobs : observation_counts) {
        for (const Padding& padding : paddings) {
            SCOPED_TRACE(testing::Message()
                         << nobs << " observations, " << padding.leading
                         << " variables before the case's and " << padding.trailing << " after");
            const Layout l = laid_out(c, nobs, padding);
            std::vector<double> out(static_cast<std::size_t>(nobs - 1), 0.0);

            const std::uint64_t saved = read_controls();
            errno = 0;
            write_controls(control.bits);
            std::feclearexcept(FE_ALL_EXCEPT);
            if (flags_raised) std::feraiseexcept(raised_by_caller);
            cldaisy()(&nobs, &l.nvar, l.data.data(), nullptr, l.weights.data(), nullptr, &mode,
                      l.types.data(), &metric, nullptr, out.data());
            const int flags_after = std::fetestexcept(raised_by_caller);
            const std::uint64_t after = read_controls();
            write_controls(saved);
            std::feclearexcept(FE_ALL_EXCEPT);
            const int error = errno;

            for (std::size_t k = 0; k < out.size(); ++k) {
                ASSERT_EQ(bits(out[k]), c.expected)
                    << std::hex << "slot " << k + 1 << ": 0x" << bits(out[k]);
            }
            ASSERT_EQ(error, expected_errno);
            ASSERT_EQ(after, control.bits) << "the caller's control setting changed";
            if (flags_raised) {
                ASSERT_EQ(flags_after, raised_by_caller)
                    << "the caller's raised flags were cleared";
            }
        }
    }
}

TEST_P(ProcessorNaNRules, ResultIsTheLibrarysOwn) {
    const auto& [c, control] = GetParam();
    check_every_shape(c, control, false);
}

// Every case under each of the control settings the processor has (a bit
// the processor lacks reads as zero: aarch64 without alternate handling).
void check_every_case(const Control* begin, const Control* end, bool flags_raised) {
    for (const Control* control = begin; control != end; ++control) {
        if (!processor_has(*control)) {
            std::printf("the processor has no %s mode: not tested\n", control->name);
            continue;
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << control->name);
            check_every_shape(c, *control, flags_raised);
            if (testing::Test::HasFatalFailure()) return;
        }
    }
}

TEST(ProcessorNaNRulesUnderOtherControls, EveryCaseIsTheLibrarysOwn) {
    check_every_case(std::begin(other_controls), std::end(other_controls), false);
}

// A call neither clears the status flags its caller has raised nor depends
// on them (a walk that asks the invalid-operation flag whether a NaN came
// from an invalid operation must not see the caller's).
TEST(CallerStatusFlags, StayRaisedAndChangeNoNaNResult) {
    check_every_case(std::begin(controls), std::end(controls), true);
    if (HasFatalFailure()) return;
    check_every_case(std::begin(other_controls), std::end(other_controls), true);
}

INSTANTIATE_TEST_SUITE_P(AllControls, ProcessorNaNRules,
                         testing::Combine(testing::ValuesIn(cases), testing::ValuesIn(controls)),
                         [](const testing::TestParamInfo<ProcessorNaNRules::ParamType>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

}  // namespace
