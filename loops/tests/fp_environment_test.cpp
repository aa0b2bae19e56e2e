// The caller's floating-point environment: results made on helper threads
// are rounded in the caller's rounding mode (and, on x86-64, with its
// flush-to-zero and denormals-are-zero bits), and the exception flags the
// helpers' calls raise are raised on the caller's thread, as one call of
// the routine would leave them. Built with -frounding-math.
#include <gtest/gtest.h>

#include <cfenv>
#include <thread>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "support.h"

namespace {

using namespace loops_test;

struct Mode {
    const char* name;
    int rounding;
    unsigned mxcsr_bits;  // flush to zero 0x8000, denormals are zero 0x40
};
const Mode kModes[] = {
    {"to nearest", FE_TONEAREST, 0},
    {"upward", FE_UPWARD, 0},
    {"downward", FE_DOWNWARD, 0},
    {"toward zero", FE_TOWARDZERO, 0},
#if defined(__SSE2__)
    {"nearest, flush to zero", FE_TONEAREST, 0x8000},
    {"nearest, denormals are zero", FE_TONEAREST, 0x40},
#endif
};

// The mode for the life of the object, round-to-nearest after.
class InMode {
  public:
    explicit InMode(const Mode& m) {
        std::fesetround(m.rounding);
#if defined(__SSE2__)
        _mm_setcsr(_mm_getcsr() | m.mxcsr_bits);
#endif
    }
    ~InMode() {
#if defined(__SSE2__)
        _mm_setcsr(_mm_getcsr() & ~0x8040u);
#endif
        std::fesetround(FE_TONEAREST);
    }
};

// Reals whose sums round, and denormals, whose products flush.
Values rounding_values(std::int64_t rows, std::int32_t nvar) {
    Values v = random_values(rows, nvar, 0x726F756Eu, {false, false});
    for (std::size_t k = 0; k < v.cells.size(); k += 7) v.cells[k] = 0x0000000000000F01u + k;
    for (std::size_t k = 3; k < v.cells.size(); k += 11)
        v.cells[k] = bits(1.0 / 3.0 + static_cast<double>(k));
    return v;
}

TEST(FloatingPointEnvironment, HelpersRoundAsTheCallerDoes) {
    const FinePieces fine;
    const std::int32_t nvar = 5;
    const Values values = rounding_values(300, nvar);
    const Laid laid = lay_out(values, Layout::c);
    for (const Measure& measure : measures(nvar)) {
        Bits nearest;
        for (const Mode& mode : kModes) {
            const InMode in(mode);
            const Bits want = expected_against_row(measure.m, values, 17);
            const Bits want_pairs = expected_condensed(measure.m, values);
            if (nearest.empty()) nearest = want;
            for (int threads = 1; threads <= 16; threads += 5) {
                Bits got(want.size()), pairs(want_pairs.size());
                plovrin_loops_run run{threads, nullptr, 0, nullptr};
                ASSERT_EQ(plovrin_loops_against_row(&measure.m, &laid.table, 17,
                                                    reinterpret_cast<double*>(got.data()), &run),
                          PLOVRIN_LOOPS_OK);
                EXPECT_EQ(first_difference(got, want), "")
                    << measure.name << ", " << mode.name << ", threads " << threads;
                ASSERT_EQ(plovrin_loops_pairs(&measure.m, &laid.table, PLOVRIN_LOOPS_CONDENSED,
                                              reinterpret_cast<double*>(pairs.data()), &run),
                          PLOVRIN_LOOPS_OK);
                EXPECT_EQ(first_difference(pairs, want_pairs), "")
                    << "pairs, " << measure.name << ", " << mode.name << ", threads " << threads;
            }
            if (mode.rounding == FE_DOWNWARD && measure.name == "euclidean") {
                EXPECT_NE(want, nearest) << "the values do not tell the modes apart";
            }
        }
        // Helpers went back to their own mode: to nearest again.
        Bits again(nearest.size());
        plovrin_loops_run run{16, nullptr, 0, nullptr};
        ASSERT_EQ(plovrin_loops_against_row(&measure.m, &laid.table, 17,
                                            reinterpret_cast<double*>(again.data()), &run),
                  PLOVRIN_LOOPS_OK);
        EXPECT_EQ(first_difference(again, nearest), "") << measure.name;
    }
}

// A routine that raises the inexact flag only on threads other than the
// test's: after a call whose own results are exact, the caller's thread has
// the flag only because the helpers' flags were raised on it.
std::thread::id test_thread;
void inexact_on_helpers(const std::int32_t* nobs, const std::int32_t* nvar, const double* data,
                        const void* i4, const double* weights, const void* i6,
                        const std::int32_t* mode, const std::int32_t* vartype,
                        const std::int32_t* metric, const void* i10, double* dissim) {
    CallLog::routine(nobs, nvar, data, i4, weights, i6, mode, vartype, metric, i10, dissim);
    if (std::this_thread::get_id() != test_thread) {
        volatile double third = 1.0;
        third = third / 3.0;
    }
}

TEST(FloatingPointEnvironment, HelpersFlagsReachTheCaller) {
    const FinePieces fine;
    Values values;
    values.rows = 200;
    values.nvar = 2;
    for (std::int64_t i = 0; i < 400; ++i) values.cells.push_back(bits(static_cast<double>(i % 9)));
    const Laid laid = lay_out(values, Layout::c);
    Measure measure = metric_measure(2, PLOVRIN_MANHATTAN);
    measure.m.routine = inexact_on_helpers;
    test_thread = std::this_thread::get_id();
    Bits out(199);
    for (const int threads : {1, 8}) {
        CallLog::reset(-1, threads > 1 ? 200 : 0);
        std::feclearexcept(FE_ALL_EXCEPT);
        plovrin_loops_run run{threads, nullptr, 0, nullptr};
        ASSERT_EQ(plovrin_loops_against_row(&measure.m, &laid.table, 0,
                                            reinterpret_cast<double*>(out.data()), &run),
                  PLOVRIN_LOOPS_OK);
        const bool raised = std::fetestexcept(FE_INEXACT) != 0;
        EXPECT_EQ(raised, run.threads_used > 1)
            << "threads " << threads << ", used " << run.threads_used;
        if (threads > 1) {
            EXPECT_GT(run.threads_used, 1);
        }
    }
    CallLog::reset();
    std::feclearexcept(FE_ALL_EXCEPT);
}

}  // namespace
