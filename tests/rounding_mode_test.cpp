// The caller's floating-point environment: every operation rounds in the
// caller's rounding mode, and the call leaves the mode (and the exception
// masks) as it found them. Built with -frounding-math, like the library, so
// the compiler keeps every operation in the current mode.
#include <gtest/gtest.h>

#include <cerrno>
#include <cfenv>
#include <cfloat>
#include <cstdint>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "plovrin.h"
#include "support/against_reference.h"
#include "support/bits.h"
#include "support/host_call.h"
#include "support/random_cases.h"

namespace {

using namespace plovrin_test;

struct RoundingMode {
    int mode;
    const char* name;
};
const RoundingMode kModes[] = {{FE_TONEAREST, "to nearest"},
                               {FE_UPWARD, "upward"},
                               {FE_DOWNWARD, "downward"},
                               {FE_TOWARDZERO, "toward zero"}};

// Runs in one rounding mode and restores round-to-nearest afterwards, even
// when an assertion fails.
class InRoundingMode {
  public:
    explicit InRoundingMode(int mode) { std::fesetround(mode); }
    ~InRoundingMode() { std::fesetround(FE_TONEAREST); }
};

int exception_masks() {
#if defined(__GLIBC__)
    return fegetexcept();
#else
    return 0;  // no portable way to read the masks
#endif
}

struct PerModeCase {
    const char* what;
    std::int32_t mode;  // metric or mixed
    std::int32_t metric;
    std::vector<std::vector<double>> rows;
    std::vector<double> weights;
    std::vector<std::int32_t> types;
    std::uint64_t expected[4];  // in the order of kModes
};

TEST(RoundingModes, ResultsRoundInTheCallersMode) {
    // clang-format off
    const PerModeCase cases[] = {
        {"Manhattan sum 1 + 2^-60", PLOVRIN_METRIC_MODE, PLOVRIN_MANHATTAN, {{1, 0x1p-60}, {0, 0}}, {}, {},
         {0x3FF0000000000000u, 0x3FF0000000000001u, 0x3FF0000000000000u, 0x3FF0000000000000u}},
        {"Manhattan sum overflows or saturates", PLOVRIN_METRIC_MODE, PLOVRIN_MANHATTAN,
         {{DBL_MAX, DBL_MAX}, {0, 0}}, {}, {},
         {kPlusInfinity, kPlusInfinity, 0x7FEFFFFFFFFFFFFFu, 0x7FEFFFFFFFFFFFFFu}},
        {"Euclidean root of 2", PLOVRIN_METRIC_MODE, PLOVRIN_EUCLIDEAN, {{1, 1}, {0, 0}}, {}, {},
         {0x3FF6A09E667F3BCDu, 0x3FF6A09E667F3BCDu, 0x3FF6A09E667F3BCCu, 0x3FF6A09E667F3BCCu}},
        {"mixed quotient 1/3", PLOVRIN_MIXED_MODE, PLOVRIN_MANHATTAN, {{7, 5, 1}, {7, 6, 1}},
         {1, 1, 1}, {PLOVRIN_NOMINAL, PLOVRIN_NOMINAL, PLOVRIN_NOMINAL},
         {0x3FD5555555555555u, 0x3FD5555555555556u, 0x3FD5555555555555u, 0x3FD5555555555555u}},
        // Rounding downward, 1 - 1 is -0.0, and -0.0 * -1 added to +0.0 is -0.0.
        {"mixed zero difference under a negative weight", PLOVRIN_MIXED_MODE, PLOVRIN_MANHATTAN,
         {{1, 7}, {1, 7}}, {-1, 2}, {PLOVRIN_QUANTITATIVE, PLOVRIN_NOMINAL},
         {0, 0, 0x8000000000000000u, 0}},
    };
    // clang-format on
    for (const PerModeCase& c : cases) {
        const std::vector<double> data = column_major(c.rows);
        const auto nobs = static_cast<std::int32_t>(c.rows.size());
        const auto nvar = static_cast<std::int32_t>(c.rows[0].size());
        for (int m = 0; m < 4; ++m) {
            SCOPED_TRACE(std::string(c.what) + ", rounding " + kModes[m].name);
            std::uint64_t slot;
            int mode_after;
            {
                const InRoundingMode in(kModes[m].mode);
                slot = call(nobs, nvar, data.data(), c.weights.data(), c.mode, c.types.data(),
                            &c.metric)
                           .slots.at(0);
                mode_after = std::fegetround();
            }
            EXPECT_EQ(hex(slot), hex(c.expected[m]));
            EXPECT_EQ(mode_after, kModes[m].mode);
        }
    }
}

TEST(RoundingModes, RandomCallsMatchTheReferenceInEveryMode) {
    const std::int64_t count = random_case_count() / 8;
    int reported = 0;
    for (const RoundingMode& m : kModes) {
        for (std::int64_t i = 0; i < count && reported < 10; ++i) {
            SplitMix64 rng(0x726F756E64000000u + static_cast<std::uint64_t>(i));
            const RandomCase c = random_case(rng, 4000);
            Result library, reference;
            int mode_after, masks_before, masks_after;
            {
                const InRoundingMode in(m.mode);
                masks_before = exception_masks();
                library = run_library(c, ERANGE);
                mode_after = std::fegetround();
                masks_after = exception_masks();
                reference = run_reference(c, ERANGE);
            }
            std::string d = difference(library, reference);
            if (mode_after != m.mode) d += "; rounding mode changed";
            if (masks_after != masks_before) d += "; exception masks changed";
            if (!d.empty()) {
                ++reported;
                ADD_FAILURE() << "rounding " << m.name << ", case " << i << " (" << describe(c)
                              << "): " << d;
            }
        }
    }
}

// The control bits beyond the rounding mode that a caller may have set: on
// x86, MXCSR's flush-to-zero (0x8000) and denormals-are-zero (0x40); on
// aarch64, FPCR's flush-to-zero (bit 24) and default-NaN (bit 25) modes.
// Under default-NaN the processor would give every NaN result the positive
// default NaN: the library's NaNs must not change with it.
#if defined(__SSE2__)
constexpr std::uint64_t kFlushToZero = 0x8000u, kDenormalsAreZero = 0x40u, kDefaultNaN = 0;
std::uint64_t read_controls() { return _mm_getcsr() & ~0x3Fu; }  // without the status flags
void write_controls(std::uint64_t c) { _mm_setcsr(static_cast<unsigned>(c)); }
#elif defined(__aarch64__)
constexpr std::uint64_t kFlushToZero = std::uint64_t{1} << 24, kDenormalsAreZero = 0;
constexpr std::uint64_t kDefaultNaN = std::uint64_t{1} << 25;
std::uint64_t read_controls() {
    std::uint64_t value;
    asm volatile("mrs %0, fpcr" : "=r"(value));
    return value;
}
void write_controls(std::uint64_t value) { asm volatile("msr fpcr, %0" : : "r"(value) : "memory"); }
#else
constexpr std::uint64_t kFlushToZero = 0, kDenormalsAreZero = 0, kDefaultNaN = 0;
std::uint64_t read_controls() { return 0; }
void write_controls(std::uint64_t) {}
#endif

struct ControlSetting {
    const char* name;
    int rounding;
    std::uint64_t bits;  // set on top of the rounding mode
    bool needs_bits;     // left out where the processor has none of them
};

// clang-format off
const ControlSetting kSettings[] = {
    {"to nearest", FE_TONEAREST, 0, false},
    {"upward", FE_UPWARD, 0, false},
    {"downward", FE_DOWNWARD, 0, false},
    {"toward zero", FE_TOWARDZERO, 0, false},
    {"to nearest, flush to zero", FE_TONEAREST, kFlushToZero, true},
    {"to nearest, denormals are zero", FE_TONEAREST, kDenormalsAreZero, true},
    {"to nearest, default NaN", FE_TONEAREST, kDefaultNaN, true},
    {"upward, every mode bit", FE_UPWARD, kFlushToZero | kDenormalsAreZero | kDefaultNaN, true},
    {"toward zero, every mode bit", FE_TOWARDZERO, kFlushToZero | kDenormalsAreZero | kDefaultNaN, true},
};
// clang-format on

// The caller's whole control setting around one call, restored afterwards.
class UnderSetting {
  public:
    explicit UnderSetting(const ControlSetting& s) : saved_(read_controls()) {
        std::fesetround(s.rounding);
        write_controls(read_controls() | s.bits);
    }
    ~UnderSetting() {
        write_controls(saved_);
        std::fesetround(FE_TONEAREST);
    }

  private:
    std::uint64_t saved_;
};

// NaN-rich calls in every shape of walk, under each control setting: the
// same NaNs, errno and non-NaN results as the reference under the same
// setting, and the setting left as it was.
TEST(RoundingModes, NaNRichCallsMatchTheReferenceUnderEveryControlSetting) {
    const std::int64_t count = random_case_count() / 40;
    int reported = 0;
    for (const ControlSetting& s : kSettings) {
        if (s.needs_bits && s.bits == 0) continue;
        for (std::int64_t i = 0; i < count && reported < 10; ++i) {
            SplitMix64 rng(0x636F6E74726F6C00u + static_cast<std::uint64_t>(i));
            const RandomCase c = nan_rich_case(rng, 4000);
            Result library, reference;
            std::uint64_t expected_controls, controls_after;
            {
                const UnderSetting under(s);
                expected_controls = read_controls();
                library = run_library(c, ERANGE);
                controls_after = read_controls();
                reference = run_reference(c, ERANGE);
            }
            std::string d = difference(library, reference);
            if (controls_after != expected_controls) d += "; the control setting changed";
            if (!d.empty()) {
                ++reported;
                ADD_FAILURE() << s.name << ", case " << i << " (" << describe(c) << "): " << d;
            }
        }
    }
}

}  // namespace
