// Mixed mode: weighted mean mismatches over binary, nominal and quantitative
// variables, as 64-bit patterns. Mixed mode never touches errno.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "plovrin.h"
#include "support/bits.h"
#include "support/host_call.h"

namespace {

using namespace plovrin_test;

constexpr double kInf = std::numeric_limits<double>::infinity();
// The two ends of the int32 range, used as type codes so that the class limits are tried at their
// extremes as well as next to the named codes.
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// The type codes by name. Numbers stand where a case is about a code's
// value: the codes that also mean a class (0, negative, above 4).
constexpr std::int32_t kAsymmetric = PLOVRIN_ASYMMETRIC_BINARY;
constexpr std::int32_t kSymmetric = PLOVRIN_SYMMETRIC_BINARY;
constexpr std::int32_t kNominal = PLOVRIN_NOMINAL;
constexpr std::int32_t kQuantitative = PLOVRIN_QUANTITATIVE;

// The doubles nearest to thirds that cannot be held exactly. One correctly rounded division of
// small whole sums, such as 1 by 3, gives exactly these bits, so they can be compared without a
// tolerance.
constexpr std::uint64_t kThird = 0x3FD5555555555555u;       // 1/3
constexpr std::uint64_t kTwoThirds = 0x3FE5555555555555u;   // 2/3
// Arises when a probe difference of 3 joins the one nominal mismatch: (3 + 1) / 3. A result above
// 1 is possible because quantitative differences are not scaled.
constexpr std::uint64_t kFourThirds = 0x3FF5555555555555u;  // 4/3
constexpr std::uint64_t kHalf = 0x3FE0000000000000u;
constexpr std::uint64_t kOne = 0x3FF0000000000000u;

// One call and its expected slots. A position in a row, in weights and in types refers to the same
// variable, so the three lengths have to agree within a case.
struct MixedCase {
    const char* what;
    std::vector<std::vector<double>> rows;  // observation 1 first
    // Not limited to positive numbers: cases pass negative, zero, infinite and NaN weights on
    // purpose.
    std::vector<double> weights;
    // Raw codes, so a case may use a number without a named constant, such as -1 or 9.
    std::vector<std::int32_t> types;
    std::vector<std::uint64_t> expected;  // slots 1 .. nobs-1
};

// Compares bit patterns rather than doubles. With == a result of -0.0 would pass for +0.0, and a
// NaN would fail even against the NaN that was expected, with its payload and sign out of reach.
void expect_case(const MixedCase& c) {
    SCOPED_TRACE(c.what);
    const Outcome out = call_mixed(c.rows, c.weights, c.types);
    EXPECT_EQ(hex_all(out.slots), hex_all(c.expected));
    // Holds for NaN results too, unlike the Euclidean distance in metric mode, which sets EDOM for
    // them.
    EXPECT_EQ(out.error, kErrnoBefore) << "mixed mode touched errno";
}

// A probe variable of the given type and weight beside two nominal variables
// of weight 1, one matching and one not. The probe shows in the result:
// a match gives 1/3, a mismatch 2/3, and a probe that takes no part 1/2.
MixedCase probe(const char* what, double x, double y, std::int32_t type, std::uint64_t expected,
                double weight = 1.0) {
    // The fixed columns supply a match (7, 7) and a mismatch (5, 6). With weight 1 the quotient is
    // (0+0+1)/3, (1+0+1)/3 or, when the probe drops out, (0+1)/2. A dropped probe adds its weight
    // to neither sum, so even a NaN or infinite weight has to leave 1/2. The fixed weights also
    // keep the sum at 2, clear of the 0.5 limit that gives the marker.
    return {what, {{x, 7, 5}, {y, 7, 6}}, {weight, 1, 1}, {type, kNominal, kNominal}, {expected}};
}

// Runs the same five rows under each code and identifies the class by the pattern of its four
// slots. One slot would not do: the value 1, for instance, gives 2/3 in all four classes.
TEST(MixedTypeCodes, EveryCodeFallsIntoItsClass) {
    // Observation 1 holds 0 in the probe; observations 2..5 hold 0, 0.5, 3, 1.
    // Each class answers these four differently.
    const std::vector<std::vector<double>> rows = {
        {0, 7, 5}, {0, 7, 6}, {0.5, 7, 6}, {3, 7, 6}, {1, 7, 6}};
    // The pair (0, 0) drops out here, which is the one slot that differs from the symmetric
    // pattern. 0.5 and 3 drop out as non-binary, and 1 is a mismatch.
    const std::vector<std::uint64_t> asymmetric = {kHalf, kHalf, kHalf, kTwoThirds};
    const std::vector<std::uint64_t> symmetric = {kThird, kHalf, kHalf, kTwoThirds};
    const std::vector<std::uint64_t> nominal = {kThird, kTwoThirds, kTwoThirds, kTwoThirds};
    // The differences 0, 0.5, 3 and 1 give (d + 1) / 3. For 0.5 that is 1.5 / 3 = 1/2, the same as
    // a dropped binary probe, so the slot for 3 is what tells this class from the symmetric one.
    const std::vector<std::uint64_t> quantitative = {kThird, kHalf, kFourThirds, kTwoThirds};
    const struct {
        std::int32_t code;
        // A reference to one of the four vectors above, which must therefore outlive this table.
        const std::vector<std::uint64_t>& expected;
    } codes[] = {
        {kMin, asymmetric},
        {-1, asymmetric},
        {0, asymmetric},
        {kAsymmetric, asymmetric},
        {kSymmetric, symmetric},
        {kNominal, nominal},
        {kQuantitative, quantitative},
        {7, quantitative},
        {1000, quantitative},
        {kMax, quantitative},
    };
    for (const auto& c : codes) {
        // The case text is the same for each code, so this trace is what names the failing one.
        SCOPED_TRACE(c.code);
        expect_case({"type code", rows, {1, 1, 1}, {c.code, kNominal, kNominal}, c.expected});
    }
}

// A binary variable takes part in a pair when both values compare equal to 0 or 1, and -0.0 counts
// as 0. In the six-row case observation 1 holds 1, so the later values 1, 2.0, 0,
// 0.9999999999999999 and -0.0 give match, dropped, mismatch, dropped, mismatch. An odd value in
// observation 1 takes part in each comparison, so there both slots become 1/2.
TEST(MixedBinaryValues, OnlyExactZeroAndOneAreBinary) {
    // The neighbouring doubles just below and just above 1. A tolerance or a conversion to integer
    // would accept them as 1 and change the expected 1/2.
    const double below_one = 0.9999999999999999;
    const double above_one = 1.0000000000000002;
    // clang-format off
    const MixedCase cases[] = {
        probe("symmetric 0 and 0", 0, 0, kSymmetric, kThird),
        probe("symmetric -0.0 and +0.0 match", -0.0, 0.0, kSymmetric, kThird),
        probe("symmetric 1 and 1", 1, 1, kSymmetric, kThird),
        probe("symmetric 0 and 1", 0, 1, kSymmetric, kTwoThirds),
        probe("symmetric -0.0 and 1", -0.0, 1, kSymmetric, kTwoThirds),
        probe("symmetric 1 and -0.0", 1, -0.0, kSymmetric, kTwoThirds),
        probe("0.9999999999999999 is not binary", below_one, 1, kSymmetric, kHalf),
        probe("1.0000000000000002 is not binary", 1, above_one, kSymmetric, kHalf),
        probe("2.0 is not binary", 2.0, 0, kSymmetric, kHalf),
        probe("0.5 is not binary", 0, 0.5, kSymmetric, kHalf),
        probe("-1 is not binary", -1, 1, kSymmetric, kHalf),
        probe("the smallest subnormal is not binary", 0x1p-1074, 0, kSymmetric, kHalf),
        probe("an infinity is not binary", kInf, 1, kSymmetric, kHalf),
        probe("NaN in observation 1 is not binary", quiet_nan(0x1), 0, kSymmetric, kHalf),
        probe("NaN in observation 2 is not binary", 1, signalling_nan(0x1, true), kSymmetric, kHalf),
        probe("asymmetric 0 and 0 takes no part", 0, 0, kAsymmetric, kHalf),
        probe("asymmetric -0.0 and +0.0 takes no part", -0.0, 0.0, kAsymmetric, kHalf),
        probe("asymmetric -0.0 and -0.0 takes no part", -0.0, -0.0, kAsymmetric, kHalf),
        probe("asymmetric 1 and 1", 1, 1, kAsymmetric, kThird),
        probe("asymmetric 1 and -0.0", 1, -0.0, kAsymmetric, kTwoThirds),
        probe("asymmetric 0 and 1", 0, 1, kAsymmetric, kTwoThirds),
        probe("asymmetric with 0.9999999999999999", 0, below_one, kAsymmetric, kHalf),
        probe("asymmetric with 2.0", 2.0, 1, kAsymmetric, kHalf),
        // The test is per pair: one odd value spoils only its own pair.
        {"one pair with a non-binary value",
         {{1, 7, 5}, {1, 7, 6}, {2.0, 7, 6}, {0, 7, 6}, {below_one, 7, 6}, {-0.0, 7, 6}},
         {1, 1, 1}, {kSymmetric, kNominal, kNominal}, {kThird, kHalf, kTwoThirds, kHalf, kTwoThirds}},
        {"non-binary value in observation 1", {{below_one, 7, 5}, {1, 7, 6}, {0, 7, 6}},
         {1, 1, 1}, {kSymmetric, kNominal, kNominal}, {kHalf, kHalf}},
    };
    // clang-format on
    for (const MixedCase& c : cases) expect_case(c);
}

// The limit applies to the weights of the variables that take part, not to the weights passed in:
// two weights of 5 still give the marker when both pairs drop out. Above the limit the quotient is
// returned, so a lone mismatch of weight 0.75 gives 0.75 / 0.75 = 1. For (0,1) against (0,0),
// symmetric variables give 1/2, while asymmetric ones drop the first pair and give 1/1.
TEST(MixedWeightSum, HalfOrLessGivesTheMarker) {
    // The next double after 0.5, which pins the limit as inclusive: 0.5 itself gives the marker,
    // this value a quotient.
    const double just_above_half = from_bits(0x3FE0000000000001u);
    // clang-format off
    const MixedCase cases[] = {
        {"nominal of weight 0.5, match", {{7}, {7}}, {0.5}, {kNominal}, {kUndefinedMarker}},
        {"nominal of weight 0.5, mismatch", {{7}, {8}}, {0.5}, {kNominal}, {kUndefinedMarker}},
        {"nominal of weight 0.75, mismatch", {{7}, {8}}, {0.75}, {kNominal}, {kOne}},
        {"nominal of weight 0.75, match", {{7}, {7}}, {0.75}, {kNominal}, {0}},
        {"weight just above 0.5", {{7}, {8}}, {just_above_half}, {kNominal}, {kOne}},
        {"two weights of 0.25 sum to exactly 0.5", {{7, 1}, {8, 2}}, {0.25, 0.25}, {kNominal, kNominal},
         {kUndefinedMarker}},
        {"0.75 and -0.25 sum to exactly 0.5", {{7, 1}, {8, 1}}, {0.75, -0.25}, {kNominal, kNominal},
         {kUndefinedMarker}},
        {"no variable takes part: non-binary values", {{2, 0.5}, {0, 1}}, {5, 5}, {kSymmetric, kAsymmetric},
         {kUndefinedMarker}},
        {"no variable takes part: asymmetric zeros", {{0, -0.0}, {0, 0}}, {5, 5}, {kAsymmetric, 0},
         {kUndefinedMarker}},
        {"asymmetric pair (0,1) against (0,0)", {{0, 1}, {0, 0}}, {1, 1}, {kAsymmetric, kAsymmetric}, {kOne}},
        {"symmetric pair (0,1) against (0,0)", {{0, 1}, {0, 0}}, {1, 1}, {kSymmetric, kSymmetric}, {kHalf}},
        // The marker rests on the weight sum alone, whatever the mismatches.
        {"NaN quantitative value under a small weight sum", {{quiet_nan(0x1)}, {0}}, {0.5}, {kQuantitative},
         {kUndefinedMarker}},
        {"infinite mismatch under a small weight sum", {{kInf}, {0}}, {0.25}, {9},
         {kUndefinedMarker}},
    };
    // clang-format on
    for (const MixedCase& c : cases) expect_case(c);
}

// Weights are summed with their signs, not as magnitudes. The negative result is (-1*3 + 0) / (-1
// + 2) = -3. With a nominal mismatch of weight 2 instead, it is (-3 + 2) / 1 = -1, whose bits
// equal the marker, so a caller cannot tell the two apart. In the last case -1 * 0 is -0.0, but
// adding it to a sum of +0.0 leaves +0.0, hence the pattern 0.
TEST(MixedWeights, NegativeWeightsEnterTheArithmetic) {
    // clang-format off
    const MixedCase cases[] = {
        {"weights cancel to 0", {{0, 1}, {3, 0}}, {-1, 1}, {kQuantitative, kAsymmetric}, {kUndefinedMarker}},
        // A quotient of exactly -1.0 looks like the marker.
        {"quotient of exactly -1.0", {{0, 7}, {3, 8}}, {-1, 2}, {kQuantitative, kNominal}, {kUndefinedMarker}},
        {"negative result", {{0, 7}, {3, 7}}, {-1, 2}, {kQuantitative, kNominal}, {0xC008000000000000u}},
        {"negative weight on a binary mismatch", {{0, 7}, {1, 8}}, {-1, 2.5}, {kSymmetric, kNominal}, {kOne}},
        {"negative weight times a zero difference", {{-0.0, 7}, {0.0, 7}}, {-1, 2}, {kQuantitative, kNominal}, {0}},
    };
    // clang-format on
    for (const MixedCase& c : cases) expect_case(c);
}

// A match must add its weight to the weight sum and nothing to the mismatch sum. Adding weight * 0
// would turn the infinite weight on a match into NaN, where 1 / inf = 0 is expected. The limit has
// to be tested as "sum <= 0.5": the negated form "not above 0.5" would return the marker for a NaN
// sum, which must go on to the division instead.
TEST(MixedWeights, NanAndInfiniteWeights) {
    // clang-format off
    const MixedCase cases[] = {
        {"NaN weight on a match makes the weight sum NaN", {{7, 5}, {7, 6}},
         {signalling_nan(0x77, true), 1}, {kNominal, kNominal}, {0xFFF8000000000077u}},
        {"first NaN weight wins", {{7, 5}, {8, 6}}, {quiet_nan(0x1), quiet_nan(0x2, true)}, {kNominal, kNominal},
         {0x7FF8000000000001u}},
        // Both sums NaN: the division keeps the mismatch sum's NaN.
        {"mismatch sum's NaN wins over the weight sum's", {{quiet_nan(0xA, true), 7}, {0, 7}},
         {1, signalling_nan(0xB, true)}, {kQuantitative, kNominal}, {0x7FF800000000000Au}},
        probe("NaN weight on a non-binary pair changes nothing", 2.0, 0, kSymmetric, kHalf,
              quiet_nan(0x5)),
        probe("infinite weight on asymmetric zeros changes nothing", 0, -0.0, 0, kHalf, kInf),
        probe("NaN weight on asymmetric zeros changes nothing", -0.0, 0, -1, kHalf,
              signalling_nan(0x9)),
        {"infinite weight on a match", {{7, 5}, {7, 6}}, {kInf, 1}, {kNominal, kNominal}, {0}},
        {"infinite weight on a mismatch: inf/inf", {{7}, {8}}, {kInf}, {kNominal}, {kInvalidNan}},
        {"-inf weight gives the marker", {{7, 5}, {8, 6}}, {-kInf, 1}, {kNominal, kNominal},
         {kUndefinedMarker}},
        // inf + -inf in the weight sum: NaN is not 0.5 or less.
        {"opposite infinite weights", {{7, 5}, {7, 5}}, {kInf, -kInf}, {kNominal, kNominal}, {kInvalidNan}},
    };
    // clang-format on
    for (const MixedCase& c : cases) expect_case(c);
}

// In the worked example the asymmetric zeros drop out, the symmetric pair adds 1, the nominal
// match adds 0 and the quantitative pair adds 0.5 * 2.5 = 1.25, giving 2.25 / 3.5. In the rounding
// case the second product loses its 2^-54 part, and adding it to 2^-53 is then a tie that rounds
// down to even; a fused step would keep that part and round up. Reordering the sums would change
// the two 1e16 cases, because 1e16 + 1 rounds back to 1e16.
TEST(MixedQuantitative, UnscaledAbsoluteDifferences) {
    // clang-format off
    const MixedCase cases[] = {
        {"3 against 5 is 2, not scaled", {{3}, {5}}, {1}, {kQuantitative}, {bits(2.0)}},
        {"worked example", {{0, 0, 7, 1.5}, {0, 1, 7, 4.0}}, {1, 1, 2, 0.5}, {kAsymmetric, kSymmetric, kNominal, 5},
         {0x3FE4924924924925u}},
        // Product then sum, two roundings: a fused step would give ...01.
        {"product and sum are separate operations", {{0x1p-53, 1 + 0x1p-27}, {0, 0}},
         {1, 1 + 0x1p-27}, {kQuantitative, kQuantitative}, {0x3FE0000003000000u}},
        {"sums run in variable order", {{1e16, 1, 1, 7}, {0, 0, 0, 7}}, {1, 1, 1, 1}, {kQuantitative, kQuantitative, kQuantitative, kNominal},
         {bits(2.5e15)}},
        {"sums run in variable order, large term last", {{1, 1, 1e16, 7}, {0, 0, 0, 7}},
         {1, 1, 1, 1}, {kQuantitative, kQuantitative, kQuantitative, kNominal}, {0x4321C37937E08001u}},
    };
    // clang-format on
    for (const MixedCase& c : cases) expect_case(c);
}

// The order is difference, absolute value, weight, sum, division, and the sign of a NaN shows
// where it arose: cleared if it came from the difference, still set if a later step produced it.
// Several cases carry a nominal match whose weight lifts the weight sum to 1 or more; without it
// the sum would be 0 or negative and the marker would hide the NaN. In the last case the second
// slot is |1 - 4| / 1 = 3, so both sums must restart for each slot.
TEST(MixedQuantitative, InfinitiesAndNans) {
    // clang-format off
    const MixedCase cases[] = {
        {"one infinite value", {{kInf, 7}, {0, 7}}, {1, 1}, {kQuantitative, kNominal}, {kPlusInfinity}},
        {"+inf against -inf", {{kInf}, {-kInf}}, {1}, {kQuantitative}, {kPlusInfinity}},
        // inf - inf is invalid, and the absolute value clears its sign.
        {"+inf against +inf", {{kInf}, {kInf}}, {1}, {kQuantitative}, {kQuietNan}},
        {"-inf against -inf", {{-kInf}, {-kInf}}, {1}, {kQuantitative}, {kQuietNan}},
        // inf * 0 is invalid after the absolute value: the sign stays set.
        {"infinite difference of weight 0", {{kInf, 7}, {0, 7}}, {0, 1}, {kQuantitative, kNominal}, {kInvalidNan}},
        {"opposite infinite terms", {{kInf, 0, 7}, {0, kInf, 7}}, {1, -1, 1}, {kQuantitative, kQuantitative, kNominal},
         {kInvalidNan}},
        {"infinite mismatch over infinite weight", {{kInf}, {0}}, {kInf}, {kQuantitative}, {kInvalidNan}},
        {"NaN in observation 1 loses its sign", {{quiet_nan(0xA, true)}, {0}}, {1}, {kQuantitative},
         {0x7FF800000000000Au}},
        {"signalling NaN in observation 2 is made quiet", {{0}, {signalling_nan(0xB, true)}}, {1},
         {kQuantitative}, {0x7FF800000000000Bu}},
        {"NaN against NaN: observation 1's wins", {{signalling_nan(0xC, true)}, {quiet_nan(0xD)}},
         {1}, {kQuantitative}, {0x7FF800000000000Cu}},
        {"quiet NaN of observation 1 wins over a signalling one",
         {{quiet_nan(0xE)}, {signalling_nan(0xF, true)}}, {1}, {kQuantitative}, {0x7FF800000000000Eu}},
        {"first NaN variable wins", {{quiet_nan(0x1), 0}, {0, quiet_nan(0x2)}}, {1, 1}, {kQuantitative, kQuantitative},
         {0x7FF8000000000001u}},
        // A negative weight does not flip the sign of a NaN.
        {"NaN times a negative weight", {{quiet_nan(0x3, true), 7}, {0, 7}}, {-1, 2}, {kQuantitative, kNominal},
         {0x7FF8000000000003u}},
        {"earlier slot's NaN does not reach the next", {{1}, {quiet_nan(0x4)}, {4}}, {1}, {kQuantitative},
         {0x7FF8000000000004u, bits(3.0)}},
    };
    // clang-format on
    for (const MixedCase& c : cases) expect_case(c);
}

// Values are compared directly, without a tolerance. Testing whether the difference is 0 would
// miss equal infinities, since inf - inf is NaN. A NaN counts as a mismatch with full weight
// rather than dropping out, so the result is 2/3 and not 1/2.
TEST(MixedNominal, MatchIsIeeeEquality) {
    // Passed on both sides with identical bits, so a bytewise comparison would report a match and
    // fail the case.
    const double nan_a = quiet_nan(0xA);
    // clang-format off
    const MixedCase cases[] = {
        probe("equal values match", 3, 3, kNominal, kThird),
        probe("-0.0 and +0.0 match", -0.0, 0.0, kNominal, kThird),
        probe("nearby values do not match", 7, 7.000000000000001, kNominal, kTwoThirds),
        probe("+inf and +inf match", kInf, kInf, kNominal, kThird),
        probe("-inf and -inf match", -kInf, -kInf, kNominal, kThird),
        probe("+inf and -inf do not match", kInf, -kInf, kNominal, kTwoThirds),
        probe("NaN does not match itself", nan_a, nan_a, kNominal, kTwoThirds),
        probe("signalling NaN does not match 0", signalling_nan(0x1), 0, kNominal, kTwoThirds),
    };
    // clang-format on
    for (const MixedCase& c : cases) expect_case(c);
}

}  // namespace
