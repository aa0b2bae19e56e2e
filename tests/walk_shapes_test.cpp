// Differential tests of the library against the literal reference over the
// shapes that decide how the library walks the matrix: few observations
// (sums kept in registers), blocks of observations and their boundaries, and
// the repair of NaN results. Every slot is compared as a 64-bit pattern, and
// errno with it. Run against each build of the library (see CMakeLists.txt).
#include <gtest/gtest.h>

#include <cerrno>
#include <cfenv>
#include <cinttypes>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "reference/reference.h"
#include "support/bits.h"
#include "support/library.h"
#include "support/random_cases.h"

namespace {

using plovrin_test::bits;
using plovrin_test::from_bits;
using plovrin_test::SplitMix64;

// How often a drawn value is special (NaN with payloads, infinities, signed
// zeros, denormals, huge and tiny values), in parts per thousand.
enum class flavour { clean, rare_specials, rich_specials };

int special_rate(flavour f) {
    switch (f) {
        case flavour::clean: return 0;
        case flavour::rare_specials: return 3;
        case flavour::rich_specials: return 150;
    }
    return 0;
}

double special_value(SplitMix64& r) {
    static const std::uint64_t patterns[] = {
        0x7FF8000000000000u, 0xFFF8000000000000u,  // quiet NaN, both signs
        0x7FF8000000000123u, 0xFFF80000DEADBEEFu,  // quiet NaN with payloads
        0x7FF0000000000001u, 0xFFF4000000000042u,  // signalling NaN
        0x7FF0000000000000u, 0xFFF0000000000000u,  // infinities
        0x8000000000000000u, 0x0000000000000000u,  // signed zeros
        0x0000000000000001u, 0x800FFFFFFFFFFFFFu,  // denormals
    };
    const std::size_t n = sizeof patterns / sizeof patterns[0];
    const std::uint64_t pick = r.below(n + 4);
    if (pick < n) return from_bits(patterns[pick]);
    static const double magnitudes[] = {1e200, -1e200, 1e-200, 0.9999999999999999};
    return magnitudes[pick - n];
}

// A value as the column's kind would hold it: 0/1 for binary columns, small
// integers for nominal ones, reals for the rest; sometimes a special value.
double draw(SplitMix64& r, std::int32_t code, flavour f) {
    if (static_cast<int>(r.below(1000)) < special_rate(f)) return special_value(r);
    const std::uint64_t u = r.next();
    if (code <= 2) {
        switch (u % 8) {
            case 0: return -0.0;
            case 1: return 2.0;
            case 2: case 3: case 4: return 1.0;
            default: return 0.0;
        }
    }
    if (code == 3) return static_cast<double>(u % 5);
    return static_cast<double>(static_cast<std::int64_t>(u >> 11) - (1LL << 52)) * 0x1p-50;
}

std::int32_t draw_code(SplitMix64& r) {
    static const std::int32_t codes[] = {INT_MIN, -1, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 1000, INT_MAX};
    return codes[r.below(sizeof codes / sizeof codes[0])];
}

double draw_weight(SplitMix64& r, flavour f) {
    if (f == flavour::rich_specials && r.below(20) == 0) return special_value(r);
    static const double weights[] = {1.0, 0.5, 0.25, 2.0, 0.1, 3.0, 0.0, -0.75};
    return weights[r.below(sizeof weights / sizeof weights[0])];
}

struct data_set {
    std::int32_t nobs;
    std::int32_t nvar;
    std::vector<double> data;
    std::vector<double> weights;
    std::vector<std::int32_t> types;
};

data_set make(std::int32_t nobs, std::int32_t nvar, flavour f, std::uint64_t seed) {
    SplitMix64 r{seed};
    data_set s{nobs, nvar, {}, {}, {}};
    for (std::int32_t j = 0; j < nvar; ++j) {
        s.types.push_back(draw_code(r));
        s.weights.push_back(draw_weight(r, f));
    }
    s.data.resize(static_cast<std::size_t>(nobs) * nvar);
    for (std::int32_t j = 0; j < nvar; ++j) {
        for (std::int32_t i = 0; i < nobs; ++i) {
            s.data[static_cast<std::size_t>(j) * nobs + i] = draw(r, s.types[j], f);
        }
    }
    return s;
}

enum class measure { euclidean, manhattan, mixed };

const char* name_of(measure m) {
    switch (m) {
        case measure::euclidean: return "euclidean";
        case measure::manhattan: return "manhattan";
        case measure::mixed: return "mixed";
    }
    return "?";
}

// Runs the library and the reference on the same input and reports the first
// slot whose bits differ, a difference in errno, or a write past the end.
std::string compare(const data_set& s, measure m) {
    const std::int32_t mode = m == measure::mixed ? 1 : 0;
    const std::int32_t metric = m == measure::euclidean ? 1 : 2;
    const std::size_t slots = static_cast<std::size_t>(s.nobs - 1);
    const std::uint64_t canary = 0x7FF4C0FFEE00BEEFu;
    std::vector<double> got(slots + 4, from_bits(canary));
    std::vector<double> want(slots, from_bits(canary));

    errno = ERANGE;
    plovrin_test::cldaisy()(&s.nobs, &s.nvar, s.data.data(), nullptr, s.weights.data(), nullptr,
                            &mode, s.types.data(), &metric, nullptr, got.data());
    const int got_errno = errno;
    errno = ERANGE;
    plovrin_reference::cldaisy(&s.nobs, &s.nvar, s.data.data(), s.weights.data(), &mode,
                               s.types.data(), &metric, want.data());
    const int want_errno = errno;

    char buffer[200];
    std::string where = std::string(name_of(m)) + " nobs=" + std::to_string(s.nobs) +
                        " nvar=" + std::to_string(s.nvar) + ": ";
    for (std::size_t k = 0; k < slots; ++k) {
        if (bits(got[k]) != bits(want[k])) {
            std::snprintf(buffer, sizeof buffer, "slot %zu holds %016" PRIX64 ", expected %016" PRIX64,
                          k + 1, bits(got[k]), bits(want[k]));
            return where + buffer;
        }
    }
    for (std::size_t k = slots; k < got.size(); ++k) {
        if (bits(got[k]) != canary) return where + "wrote past the last slot";
    }
    if (got_errno != want_errno) {
        return where + "errno " + std::to_string(got_errno) + ", expected " + std::to_string(want_errno);
    }
    return "";
}

const measure all_measures[] = {measure::euclidean, measure::manhattan, measure::mixed};

// Observation counts around every change of shape: the register shape for up
// to 32 observations besides the reference, partial and full four-lane groups,
// blocks of 512 with their edges, and the block edges of the walks (2,048
// observations in mixed mode, 4,096 in the metric modes, besides the
// reference).
const std::int32_t shape_counts[] = {2,   3,   4,   5,   6,    7,    8,    9,    12,   13,  16,
                                     17,  21,  29,  31,  32,   33,   34,   35,   36,   37,  38,
                                     64,  65,  66,  67,  511,  512,  513,  514,  515,  516, 517,
                                     1024, 1025, 1026, 1027, 1029, 1537, 2049, 2050, 2051, 2052,
                                     4097, 4098, 4099, 6147};

TEST(WalkShapes, EveryObservationCountAgreesBitForBit) {
    const flavour flavours[] = {flavour::clean, flavour::rare_specials, flavour::rich_specials};
    const std::int32_t variable_counts[] = {1, 3, 8, 13};
    std::uint64_t seed = 1;
    for (const std::int32_t nobs : shape_counts) {
        for (const std::int32_t nvar : variable_counts) {
            for (const flavour f : flavours) {
                const data_set s = make(nobs, nvar, f, seed++);
                for (const measure m : all_measures) {
                    const std::string failure = compare(s, m);
                    ASSERT_TRUE(failure.empty()) << failure << " (seed " << seed - 1 << ")";
                }
            }
        }
    }
}

// Many variables and few observations: the last columns of the matrix are
// where full-width loads would run past its end.
TEST(WalkShapes, LongObservationsAgreeBitForBit) {
    const std::int32_t counts[] = {2, 3, 5, 8, 9, 33, 34};
    std::uint64_t seed = 1000;
    for (const std::int32_t nobs : counts) {
        for (const flavour f : {flavour::clean, flavour::rare_specials}) {
            const data_set s = make(nobs, 4099, f, seed++);
            for (const measure m : all_measures) {
                const std::string failure = compare(s, m);
                ASSERT_TRUE(failure.empty()) << failure;
            }
        }
    }
}

// NaN results in scattered lanes (one observation with a NaN payload among
// clean ones), in every lane (the reference holds the NaN), and in the lane
// right after a block edge: each carries its own NaN, and errno follows.
TEST(WalkShapes, NaNResultsCarryTheirOwnNaN) {
    struct placement {
        std::int32_t nobs;
        std::int32_t row;  // counted from 0; 0 is the reference observation
        std::int32_t column;
    };
    const placement placements[] = {{2, 1, 0},   {5, 3, 2},     {33, 32, 1},   {34, 0, 3},
                                    {600, 0, 0}, {600, 512, 2}, {600, 513, 3}, {1030, 1029, 1},
                                    {40, 17, 0}, {2052, 2049, 1}, {2052, 2050, 2}, {4100, 4097, 3},
                                    {4100, 4098, 0}};
    const std::uint64_t payloads[] = {0x7FF0000000000ABCu, 0xFFF8000000000001u};
    for (const placement& p : placements) {
        for (const std::uint64_t payload : payloads) {
            data_set s = make(p.nobs, 4, flavour::clean, 77);
            s.data[static_cast<std::size_t>(p.column) * p.nobs + p.row] = from_bits(payload);
            for (const measure m : all_measures) {
                const std::string failure = compare(s, m);
                ASSERT_TRUE(failure.empty()) << failure << " (NaN at row " << p.row << ")";
            }
        }
    }
}

// Results must be the exact kernels' in every rounding mode and, on x86, with
// denormals flushed or treated as zero: a variable that does not take part
// leaves the sums untouched rather than adding a zero to them.
TEST(WalkShapes, NonDefaultFloatingPointModesAgreeBitForBit) {
    struct environment {
        const char* name;
        int rounding;
        unsigned denormal_bits;  // MXCSR flush-to-zero (0x8000) and denormals-are-zero (0x40)
    };
    const environment environments[] = {
        {"upward", FE_UPWARD, 0},
        {"downward", FE_DOWNWARD, 0},
        {"toward zero", FE_TOWARDZERO, 0},
        {"nearest, flush to zero and denormals are zero", FE_TONEAREST, 0x8040u},
    };
    const std::int32_t counts[] = {2, 5, 9, 33, 40, 515};
    for (const environment& e : environments) {
#if !defined(__SSE2__)
        if (e.denormal_bits) continue;
#endif
        std::uint64_t seed = 5000;
        for (const std::int32_t nobs : counts) {
            // Weights that cancel (a weight sum of -0.0 when rounding down)
            // and products that underflow to denormals.
            data_set s = make(nobs, 12, flavour::rare_specials, seed++);
            for (std::size_t j = 0; j < s.weights.size(); ++j) {
                s.weights[j] = (j % 2 ? -1.0 : 1.0) * (j % 3 ? 0x1p-1060 : 1.0);
            }
            for (std::size_t k = 0; k < s.data.size(); k += 7) s.data[k] *= 0x1p-1030;
            const std::fenv_t saved_env = [] { std::fenv_t env; std::fegetenv(&env); return env; }();
            std::fesetround(e.rounding);
#if defined(__SSE2__)
            const unsigned saved_csr = _mm_getcsr();
            _mm_setcsr(saved_csr | e.denormal_bits);
#endif
            std::string failures[3];
            for (int mi = 0; mi < 3; ++mi) failures[mi] = compare(s, all_measures[mi]);
#if defined(__SSE2__)
            _mm_setcsr(saved_csr);
#endif
            std::fesetenv(&saved_env);
            for (const std::string& failure : failures) {
                ASSERT_TRUE(failure.empty()) << failure << " (" << e.name << ")";
            }
        }
    }
}

// A variable that takes no part must leave the sums alone even where adding
// a zero would not: rounding downward, +0.0 + -0.0 is -0.0. Every
// observation matches the reference, so every slot is +0.0 / 1 = +0.0.
TEST(WalkShapes, SkippedVariablesKeepAPositiveZeroInEveryRoundingMode) {
    const int roundings[] = {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO};
    const std::int32_t counts[] = {2, 3, 5, 9, 33, 40, 600};
    for (const int rounding : roundings) {
        for (const std::int32_t nobs : counts) {
            // A symmetric binary variable holding 2.0 outside the reference,
            // then a nominal variable that matches everywhere.
            data_set s{nobs, 2, {}, {1.0, 1.0}, {2, 3}};
            s.data.push_back(1.0);
            for (std::int32_t i = 1; i < nobs; ++i) s.data.push_back(2.0);
            for (std::int32_t i = 0; i < nobs; ++i) s.data.push_back(4.0);
            std::vector<double> slots(static_cast<std::size_t>(nobs - 1), 1.0);
            const std::int32_t mode = 1;
            const int saved = std::fegetround();
            std::fesetround(rounding);
            plovrin_test::cldaisy()(&s.nobs, &s.nvar, s.data.data(), nullptr, s.weights.data(),
                                    nullptr, &mode, s.types.data(), nullptr, nullptr, slots.data());
            std::fesetround(saved);
            for (std::size_t k = 0; k < slots.size(); ++k) {
                ASSERT_EQ(bits(slots[k]), 0u) << "nobs " << nobs << ", slot " << k + 1
                                              << ", rounding mode " << rounding;
            }
        }
    }
}

// ---- NaN results in every shape ---------------------------------------------

// A NaN of either sign whose payload no other draw is likely to repeat.
double distinct_nan(SplitMix64& r, bool quiet) {
    const std::uint64_t sign = r.below(2) ? plovrin_test::kSignBit : 0;
    const std::uint64_t payload = 1 + r.below(0x0007FFFFFFFFFFFEu);
    return from_bits(sign | plovrin_test::kExponentBits | (quiet ? plovrin_test::kQuietBit : 0) |
                     payload);
}

double any_nan(SplitMix64& r) { return distinct_nan(r, r.below(2) == 0); }

double& cell(data_set& s, std::int32_t row, std::int32_t column) {
    return s.data[static_cast<std::size_t>(column) * s.nobs + row];
}

// Ways of planting NaNs and infinities into a clean data set, each aimed at
// one rule of which NaN a result carries (or that a NaN must not reach it).
struct nan_scenario {
    const char* what;
    void (*plant)(data_set&, SplitMix64&);
};

const nan_scenario nan_scenarios[] = {
    {"quiet NaNs of both signs with payloads, scattered",
     [](data_set& s, SplitMix64& r) {
         for (std::int32_t i = 1; i < s.nobs; ++i)
             for (std::int32_t j = 0; j < s.nvar; ++j)
                 if (r.below(12) == 0) cell(s, i, j) = distinct_nan(r, true);
     }},
    {"signalling NaNs: made quiet, payload kept",
     [](data_set& s, SplitMix64& r) {
         for (std::int32_t i = 1; i < s.nobs; ++i)
             for (std::int32_t j = 0; j < s.nvar; ++j)
                 if (r.below(12) == 0) cell(s, i, j) = distinct_nan(r, false);
     }},
    // In a difference of two NaNs the reference observation's survives.
    {"NaNs on both sides of one variable",
     [](data_set& s, SplitMix64& r) {
         const auto j = static_cast<std::int32_t>(r.below(static_cast<std::uint64_t>(s.nvar)));
         cell(s, 0, j) = any_nan(r);
         for (std::int32_t i = 1; i < s.nobs; ++i)
             if (r.below(2)) cell(s, i, j) = any_nan(r);
     }},
    // Several NaN terms per observation: the first in variable order is the
    // sum's from then on (its payload in Manhattan, its sign in Euclidean).
    {"several NaNs per observation, first in variable order wins",
     [](data_set& s, SplitMix64& r) {
         for (std::int32_t i = 1; i < s.nobs; ++i)
             for (int k = 0; k < 3; ++k)
                 cell(s, i, static_cast<std::int32_t>(r.below(static_cast<std::uint64_t>(s.nvar)))) =
                     any_nan(r);
     }},
    // Every lane of every block is NaN from the reference's variable on.
    {"NaNs in the reference observation",
     [](data_set& s, SplitMix64& r) {
         for (int k = 0; k < 2; ++k)
             cell(s, 0, static_cast<std::int32_t>(r.below(static_cast<std::uint64_t>(s.nvar)))) =
                 any_nan(r);
         for (std::int32_t i = 1; i < s.nobs; ++i)
             if (r.below(8) == 0) cell(s, i, s.nvar - 1) = any_nan(r);
     }},
    // inf - inf gives 0xFFF8000000000000, which a later NaN must not replace;
    // inf against -inf or a finite value gives an infinite term.
    {"equal infinities meet, among NaNs",
     [](data_set& s, SplitMix64& r) {
         const double inf = from_bits(plovrin_test::kPlusInfinity);
         const auto j = static_cast<std::int32_t>(r.below(static_cast<std::uint64_t>(s.nvar)));
         cell(s, 0, j) = r.below(2) ? inf : -inf;
         for (std::int32_t i = 1; i < s.nobs; ++i) {
             switch (r.below(4)) {
                 case 0: cell(s, i, j) = cell(s, 0, j); break;
                 case 1: cell(s, i, j) = -cell(s, 0, j); break;
                 default: break;
             }
             if (r.below(6) == 0) {
                 cell(s, i, static_cast<std::int32_t>(r.below(static_cast<std::uint64_t>(s.nvar)))) =
                     any_nan(r);
             }
         }
     }},
    // The payload-free NaNs, 0x7FF8000000000000 (the default NaN of some
    // processors) and 0xFFF8000000000000, as values beside invalid
    // operations in the same block: a value's NaN keeps its sign, an
    // invalid operation gives the negative one.
    {"payload-free NaNs as values beside invalid operations",
     [](data_set& s, SplitMix64& r) {
         const double inf = from_bits(plovrin_test::kPlusInfinity);
         const double payload_free[] = {from_bits(plovrin_test::kQuietNan),
                                        from_bits(plovrin_test::kInvalidNan)};
         const auto j = static_cast<std::int32_t>(r.below(static_cast<std::uint64_t>(s.nvar)));
         cell(s, 0, j) = inf;
         for (std::int32_t i = 1; i < s.nobs; ++i) {
             switch (r.below(4)) {
                 case 0: cell(s, i, j) = inf; break;
                 case 1:
                     cell(s, i, static_cast<std::int32_t>(r.below(static_cast<std::uint64_t>(s.nvar)))) =
                         payload_free[r.below(2)];
                     break;
                 default: break;
             }
         }
         if (r.below(3) == 0) s.weights[r.below(static_cast<std::uint64_t>(s.nvar))] = payload_free[0];
     }},
    // The lanes read one by one: the last observations, the ones right at
    // and after a block edge, the first and the last variable.
    {"NaNs in the last rows and columns and at block edges",
     [](data_set& s, SplitMix64& r) {
         const std::int32_t rows[] = {1, s.nobs - 1, s.nobs - 2, s.nobs - 3, 1024, 1025, 256, 257};
         for (const std::int32_t i : rows) {
             if (i < 1 || i >= s.nobs) continue;
             cell(s, i, r.below(2) ? s.nvar - 1 : 0) = any_nan(r);
         }
     }},
    // Mixed mode: NaN weights make the weight sum NaN only where their
    // variable takes part; against a NaN mismatch sum the quotient keeps the
    // mismatch sum's NaN.
    {"NaN weights, quiet and signalling, in several columns",
     [](data_set& s, SplitMix64& r) {
         for (int k = 0; k < 3; ++k)
             s.weights[r.below(static_cast<std::uint64_t>(s.nvar))] = any_nan(r);
         for (std::int32_t i = 1; i < s.nobs; ++i)
             if (r.below(10) == 0)
                 cell(s, i, static_cast<std::int32_t>(r.below(static_cast<std::uint64_t>(s.nvar)))) =
                     any_nan(r);
     }},
    // Mixed mode: NaN weights on nominal and binary variables whose values
    // match, so the weight sum is NaN and the mismatch sum a number: the
    // result is the first NaN weight of a variable that takes part.
    {"NaN weights on matching variables",
     [](data_set& s, SplitMix64& r) {
         static const std::int32_t codes[] = {3, 2, 1, 3, 4};
         for (std::int32_t j = 0; j < s.nvar; ++j) {
             s.types[static_cast<std::size_t>(j)] = codes[r.below(5)];
             if (r.below(3) == 0) s.weights[static_cast<std::size_t>(j)] = any_nan(r);
             for (std::int32_t i = 1; i < s.nobs; ++i)
                 if (r.below(4)) cell(s, i, j) = cell(s, 0, j);
         }
     }},
    // Mixed mode: +inf and -inf weights meet in the weight sum; 0 * inf where
    // an infinite weight meets a zero difference, and inf * 0 where an
    // infinite difference has weight zero.
    {"infinite and zero weights with infinite values",
     [](data_set& s, SplitMix64& r) {
         const double inf = from_bits(plovrin_test::kPlusInfinity);
         const double weights[] = {inf, -inf, 0.0, -0.0};
         for (int k = 0; k < 3; ++k)
             s.weights[r.below(static_cast<std::uint64_t>(s.nvar))] = weights[r.below(4)];
         for (std::int32_t j = 0; j < s.nvar; ++j) {
             for (std::int32_t i = 1; i < s.nobs; ++i) {
                 switch (r.below(8)) {
                     case 0: cell(s, i, j) = cell(s, 0, j); break;
                     case 1: cell(s, i, j) = r.below(2) ? inf : -inf; break;
                     default: break;
                 }
             }
         }
     }},
    // NaNs in nominal and binary variables: a mismatch, or no part in the
    // comparison, never a NaN result.
    {"NaNs in nominal and binary variables",
     [](data_set& s, SplitMix64& r) {
         static const std::int32_t codes[] = {3, 3, 2, 1, 0, -1};
         for (std::int32_t j = 0; j < s.nvar; ++j) {
             s.types[static_cast<std::size_t>(j)] = codes[r.below(6)];
             for (std::int32_t i = 0; i < s.nobs; ++i)
                 if (r.below(6) == 0) cell(s, i, j) = any_nan(r);
         }
     }},
};

// Observation counts at every change of shape (among them the block edges:
// 2,048 observations besides the reference in mixed mode, 4,096 in the
// metric modes), and variable counts around the vector width and the tile
// width; fewer of them for the largest counts.
const std::int32_t nan_shape_counts[] = {2,    3,    4,    5,    6,    7,    8,    9,    12,
                                         13,   16,   17,   20,   25,   29,   32,   33,   34,
                                         35,   37,   64,   65,   100,  255,  256,  257,  258,
                                         300,  513,  1024, 1025, 1026, 1027, 1029, 2049, 2050,
                                         2051, 2053, 4097, 4098, 4099};
const std::int32_t nan_variable_counts[] = {1, 2, 3, 4, 5, 7, 8, 9, 12, 13, 17};
const std::int32_t nan_variable_counts_in_large_blocks[] = {1, 5, 9};

TEST(WalkShapes, NaNResultsInEveryShapeAgreeBitForBit) {
    std::uint64_t seed = 9000;
    for (const nan_scenario& scenario : nan_scenarios) {
        for (const std::int32_t nobs : nan_shape_counts) {
            const std::vector<std::int32_t> variable_counts =
                nobs > 2049 ? std::vector<std::int32_t>(std::begin(nan_variable_counts_in_large_blocks),
                                                        std::end(nan_variable_counts_in_large_blocks))
                            : std::vector<std::int32_t>(std::begin(nan_variable_counts),
                                                        std::end(nan_variable_counts));
            for (const std::int32_t nvar : variable_counts) {
                data_set s = make(nobs, nvar, flavour::clean, seed);
                SplitMix64 r{seed++ ^ 0x6E616Eu};
                scenario.plant(s, r);
                for (const measure m : all_measures) {
                    const std::string failure = compare(s, m);
                    ASSERT_TRUE(failure.empty()) << failure << " (" << scenario.what << ", seed "
                                                 << seed - 1 << ")";
                }
            }
        }
    }
}

// The same in long observations, whose last columns are read lane by lane.
TEST(WalkShapes, NaNResultsInLongObservationsAgreeBitForBit) {
    const std::pair<std::int32_t, std::int32_t> shapes[] = {
        {2, 1031}, {3, 1030}, {4, 1029}, {5, 1027}, {9, 515}, {17, 263}, {33, 260}, {34, 259}};
    std::uint64_t seed = 9500;
    for (const nan_scenario& scenario : nan_scenarios) {
        for (const auto& [nobs, nvar] : shapes) {
            data_set s = make(nobs, nvar, flavour::clean, seed);
            SplitMix64 r{seed++ ^ 0x6E616Eu};
            scenario.plant(s, r);
            for (const measure m : all_measures) {
                const std::string failure = compare(s, m);
                ASSERT_TRUE(failure.empty()) << failure << " (" << scenario.what << ")";
            }
        }
    }
}

#if defined(__SSE2__)
// With denormals treated as zero (and not flushed), a mismatch sum that
// cancels to a negative denormal reads as -0.0 from then on; adding a zero to
// it for a variable that takes no part would turn it into +0.0.
TEST(WalkShapes, DenormalsAreZeroLeavesSkippedVariablesAlone) {
    const std::int32_t counts[] = {2, 9, 40, 600};
    for (const std::int32_t nobs : counts) {
        // Quantitative -1 * 2^-1021, quantitative 1 * 1.5 * 2^-1022, a nominal
        // match, and a symmetric binary variable holding 2.0 in every
        // observation but the reference.
        const double reference[] = {0x1p-1021, 0x1.8p-1022, 3.0, 1.0};
        const double others[] = {0.0, 0.0, 3.0, 2.0};
        data_set s{nobs, 4, {}, {-1.0, 1.0, 1.0, 1.0}, {4, 4, 3, 2}};
        for (int j = 0; j < 4; ++j) {
            s.data.push_back(reference[j]);
            for (std::int32_t i = 1; i < nobs; ++i) s.data.push_back(others[j]);
        }
        const unsigned saved_csr = _mm_getcsr();
        _mm_setcsr(saved_csr | 0x40u);
        const std::string failure = compare(s, measure::mixed);
        std::vector<double> slots(static_cast<std::size_t>(nobs - 1));
        const std::int32_t mode = 1;
        plovrin_reference::cldaisy(&s.nobs, &s.nvar, s.data.data(), s.weights.data(), &mode,
                                   s.types.data(), nullptr, slots.data());
        _mm_setcsr(saved_csr);
        EXPECT_EQ(bits(slots.back()), 0x8000000000000000u) << "the fixture no longer yields -0.0";
        ASSERT_TRUE(failure.empty()) << failure;
    }
}
#endif

}  // namespace
