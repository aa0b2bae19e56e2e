// Differential tests of the library against the literal reference over the
// shapes that decide how the library walks the matrix: two and three
// observations, few observations (sums kept in registers), blocks of
// observations and their edges, tiles of variables, and the NaN results in
// each. The sizes come from the walks' own constants
// (support/walk_shape_edges.h), so they move with them. Every slot is
// compared as a 64-bit pattern, and errno with it. Run against each build of
// the library (see CMakeLists.txt).
#include <gtest/gtest.h>

#include <cerrno>
#include <cfenv>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "plovrin.h"
#include "reference/reference.h"
#include "support/against_reference.h"
#include "support/bits.h"
#include "support/library.h"
#include "support/measures.h"
#include "support/random_cases.h"
#include "support/walk_shape_edges.h"

namespace {

using plovrin_test::all_measures;
using plovrin_test::bits;
using plovrin_test::from_bits;
using plovrin_test::measure;
using plovrin_test::RandomCase;
using plovrin_test::SplitMix64;

// How often a value or weight is special (NaNs with payloads, infinities,
// signed zeros, denormals, huge and tiny values): never, about 3 in 1,000,
// or about 1 in 7.
enum class flavour { clean, rare_specials, rich_specials };

std::uint64_t special_one_in(flavour f) {
    switch (f) {
        case flavour::clean:
            return 0;
        case flavour::rare_specials:
            return 333;
        case flavour::rich_specials:
            return 7;
    }
    return 0;
}

RandomCase make(std::int32_t nobs, std::int32_t nvar, flavour f, std::uint64_t seed) {
    SplitMix64 r{seed};
    return plovrin_test::shaped_case(r, nobs, nvar, special_one_in(f));
}

// Runs the library and the reference on the same input and reports the first
// slot whose bits differ, a difference in errno, or a write outside the
// slots.
std::string compare(RandomCase c, measure m) {
    c.mode = plovrin_test::mode_of(m);
    c.metric = plovrin_test::metric_of(m);
    const std::string d = plovrin_test::difference(plovrin_test::run_library(c, ERANGE),
                                                   plovrin_test::run_reference(c, ERANGE));
    if (d.empty()) return d;
    return std::string(name_of(m)) + " nobs=" + std::to_string(c.nobs) +
           " nvar=" + std::to_string(c.nvar) + ": " + d;
}

TEST(WalkShapes, EveryObservationCountAgreesBitForBit) {
    const flavour flavours[] = {flavour::clean, flavour::rare_specials, flavour::rich_specials};
    std::uint64_t seed = 1;
    for (const std::int32_t nobs : plovrin_test::shape_edge_observations()) {
        for (const std::int32_t nvar : plovrin_test::shape_edge_variables()) {
            for (const flavour f : flavours) {
                const RandomCase s = make(nobs, nvar, f, seed++);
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
    const std::int32_t few = plovrin_test::register_shape_limit();
    const std::int32_t lanes = plovrin_test::lane_count();
    const std::int32_t counts[] = {2,       3,       lanes + 1,  2 * lanes, 2 * lanes + 1,
                                   few + 1, few + 2, 2 * few + 1};
    const std::int32_t nvar = 4 * 1024 + 3;
    std::uint64_t seed = 1000;
    for (const std::int32_t nobs : counts) {
        for (const flavour f : {flavour::clean, flavour::rare_specials}) {
            const RandomCase s = make(nobs, nvar, f, seed++);
            for (const measure m : all_measures) {
                const std::string failure = compare(s, m);
                ASSERT_TRUE(failure.empty()) << failure;
            }
        }
    }
}

// Matrices larger than the second-level cache, whose blocked walks ask for
// their tiles' lines ahead (the smaller shapes above do not): the same
// arithmetic in the stretches that ask and those that do not, with every
// span narrower than a tile after the full tiles.
TEST(WalkShapes, MatricesAskedForAheadAgreeBitForBit) {
    const std::int64_t least = plovrin_test::asked_ahead_elements();
    const std::int32_t tile = plovrin_test::tile_width();
    const std::vector<std::int32_t> blocks = plovrin_test::second_block_rows();
    std::vector<std::int32_t> counts = {plovrin_test::short_column_limits().back() + 1,
                                        blocks[0] + 3, blocks[1] + 3};
    std::uint64_t seed = 2000;
    for (const std::int32_t nobs : counts) {
        // Whole tiles up to the size, then a last tile of 15 columns.
        const std::int64_t tiles = (least / nobs + tile) / tile;
        const auto nvar = static_cast<std::int32_t>(tiles * tile + tile - 1);
        for (const flavour f : {flavour::rare_specials, flavour::rich_specials}) {
            const RandomCase s = make(nobs, nvar, f, seed++);
            for (const measure m : all_measures) {
                const std::string failure = compare(s, m);
                ASSERT_TRUE(failure.empty()) << failure << " (seed " << seed - 1 << ")";
            }
        }
    }
}

// NaN results in scattered lanes (one observation with a NaN payload among
// clean ones), in every lane (the reference holds the NaN), and in the lanes
// right after a block edge: each carries its own NaN, and errno follows.
TEST(WalkShapes, NaNResultsCarryTheirOwnNaN) {
    struct placement {
        std::int32_t nobs;
        std::int32_t row;  // counted from 0; 0 is the reference observation
        std::int32_t column;
    };
    const std::int32_t few = plovrin_test::register_shape_limit();
    std::vector<placement> placements = {
        {2, 1, 0}, {5, 3, 2}, {few + 1, few, 1}, {few + 2, 0, 3}, {40, 17, 0}};
    for (const std::int32_t limit : plovrin_test::short_column_limits()) {
        placements.push_back({limit, limit - 1, 1});
        placements.push_back({limit + 1, limit, 2});
    }
    for (const std::int32_t first : plovrin_test::second_block_rows()) {
        placements.push_back({first + 3, 0, 0});
        placements.push_back({first + 3, first - 1, 1});
        placements.push_back({first + 3, first, 2});
        placements.push_back({first + 3, first + 1, 3});
    }
    const std::uint64_t payloads[] = {0x7FF0000000000ABCu, 0xFFF8000000000001u};
    for (const placement& p : placements) {
        for (const std::uint64_t payload : payloads) {
            RandomCase s = make(p.nobs, 4, flavour::clean, 77);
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
    // clang-format off
    const environment environments[] = {
        {"upward", FE_UPWARD, 0},
        {"downward", FE_DOWNWARD, 0},
        {"toward zero", FE_TOWARDZERO, 0},
        {"nearest, flush to zero and denormals are zero", FE_TONEAREST, 0x8040u},
    };
    // clang-format on
    const std::vector<std::int32_t> counts = plovrin_test::shape_change_observations();
    for (const environment& e : environments) {
#if !defined(__SSE2__)
        if (e.denormal_bits) continue;
#endif
        std::uint64_t seed = 5000;
        for (const std::int32_t nobs : counts) {
            // Weights that cancel (a weight sum of -0.0 when rounding down)
            // and products that underflow to denormals.
            RandomCase s = make(nobs, 12, flavour::rare_specials, seed++);
            for (std::size_t j = 0; j < s.weights.size(); ++j) {
                s.weights[j] = (j % 2 ? -1.0 : 1.0) * (j % 3 ? 0x1p-1060 : 1.0);
            }
            for (std::size_t k = 0; k < s.data.size(); k += 7) s.data[k] *= 0x1p-1030;
            const std::fenv_t saved_env = [] {
                std::fenv_t env;
                std::fegetenv(&env);
                return env;
            }();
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
// a zero would not: rounding downward, +0.0 + -0.0 is -0.0. The skipped
// variable's weight is -0.0, so that a walk adding its 0 * weight would
// leave -0.0 there. Every observation matches the reference, so every slot
// is +0.0 / 1 = +0.0.
TEST(WalkShapes, SkippedVariablesKeepAPositiveZeroInEveryRoundingMode) {
    const int roundings[] = {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO};
    for (const int rounding : roundings) {
        for (const std::int32_t nobs : plovrin_test::shape_change_observations()) {
            // A symmetric binary variable holding 2.0 outside the reference,
            // then a nominal variable that matches everywhere.
            const std::int32_t nvar = 2;
            const std::vector<double> weights = {-0.0, 1.0};
            const std::vector<std::int32_t> types = {PLOVRIN_SYMMETRIC_BINARY, PLOVRIN_NOMINAL};
            std::vector<double> data = {1.0};
            for (std::int32_t i = 1; i < nobs; ++i) data.push_back(2.0);
            for (std::int32_t i = 0; i < nobs; ++i) data.push_back(4.0);
            std::vector<double> slots(static_cast<std::size_t>(nobs - 1), 1.0);
            const std::int32_t mode = PLOVRIN_MIXED_MODE;
            const int saved = std::fegetround();
            std::fesetround(rounding);
            plovrin_test::cldaisy()(&nobs, &nvar, data.data(), nullptr, weights.data(), nullptr,
                                    &mode, types.data(), nullptr, nullptr, slots.data());
            std::fesetround(saved);
            for (std::size_t k = 0; k < slots.size(); ++k) {
                ASSERT_EQ(bits(slots[k]), 0u)
                    << "nobs " << nobs << ", slot " << k + 1 << ", rounding mode " << rounding;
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

double& cell(RandomCase& s, std::int32_t row, std::int32_t column) {
    return s.data[static_cast<std::size_t>(column) * s.nobs + row];
}

// Ways of planting NaNs and infinities into a clean data set, each aimed at
// one rule of which NaN a result carries (or that a NaN must not reach it).
struct nan_scenario {
    const char* what;
    void (*plant)(RandomCase&, SplitMix64&);
};

// clang-format off
const nan_scenario nan_scenarios[] = {
    {"quiet NaNs of both signs with payloads, scattered",
     [](RandomCase& s, SplitMix64& r) {
         for (std::int32_t i = 1; i < s.nobs; ++i)
             for (std::int32_t j = 0; j < s.nvar; ++j)
                 if (r.below(12) == 0) cell(s, i, j) = distinct_nan(r, true);
     }},
    {"signalling NaNs: made quiet, payload kept",
     [](RandomCase& s, SplitMix64& r) {
         for (std::int32_t i = 1; i < s.nobs; ++i)
             for (std::int32_t j = 0; j < s.nvar; ++j)
                 if (r.below(12) == 0) cell(s, i, j) = distinct_nan(r, false);
     }},
    // In a difference of two NaNs the reference observation's survives.
    {"NaNs on both sides of one variable",
     [](RandomCase& s, SplitMix64& r) {
         const auto j = static_cast<std::int32_t>(r.below(static_cast<std::uint64_t>(s.nvar)));
         cell(s, 0, j) = any_nan(r);
         for (std::int32_t i = 1; i < s.nobs; ++i)
             if (r.below(2)) cell(s, i, j) = any_nan(r);
     }},
    // Several NaN terms per observation: the first in variable order is the
    // sum's from then on (its payload in Manhattan, its sign in Euclidean).
    {"several NaNs per observation, first in variable order wins",
     [](RandomCase& s, SplitMix64& r) {
         for (std::int32_t i = 1; i < s.nobs; ++i)
             for (int k = 0; k < 3; ++k)
                 cell(s, i, static_cast<std::int32_t>(r.below(static_cast<std::uint64_t>(s.nvar)))) =
                     any_nan(r);
     }},
    // Every lane of every block is NaN from the reference's variable on.
    {"NaNs in the reference observation",
     [](RandomCase& s, SplitMix64& r) {
         for (int k = 0; k < 2; ++k)
             cell(s, 0, static_cast<std::int32_t>(r.below(static_cast<std::uint64_t>(s.nvar)))) =
                 any_nan(r);
         for (std::int32_t i = 1; i < s.nobs; ++i)
             if (r.below(8) == 0) cell(s, i, s.nvar - 1) = any_nan(r);
     }},
    // inf - inf gives 0xFFF8000000000000, which a later NaN must not replace;
    // inf against -inf or a finite value gives an infinite term.
    {"equal infinities meet, among NaNs",
     [](RandomCase& s, SplitMix64& r) {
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
     [](RandomCase& s, SplitMix64& r) {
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
     [](RandomCase& s, SplitMix64& r) {
         std::vector<std::int32_t> rows = {1, s.nobs - 1, s.nobs - 2, s.nobs - 3};
         for (const std::int32_t limit : plovrin_test::short_column_limits()) {
             rows.push_back(limit - 1);
             rows.push_back(limit);
         }
         for (const std::int32_t first : plovrin_test::second_block_rows()) {
             rows.push_back(first - 1);
             rows.push_back(first);
         }
         for (const std::int32_t i : rows) {
             if (i < 1 || i >= s.nobs) continue;
             cell(s, i, r.below(2) ? s.nvar - 1 : 0) = any_nan(r);
         }
     }},
    // Mixed mode: NaN weights make the weight sum NaN only where their
    // variable takes part; against a NaN mismatch sum the quotient keeps the
    // mismatch sum's NaN.
    {"NaN weights, quiet and signalling, in several columns",
     [](RandomCase& s, SplitMix64& r) {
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
     [](RandomCase& s, SplitMix64& r) {
         static const std::int32_t codes[] = {3, 2, 1, 3, 4};
         for (std::int32_t j = 0; j < s.nvar; ++j) {
             s.vartype[static_cast<std::size_t>(j)] = codes[r.below(5)];
             if (r.below(3) == 0) s.weights[static_cast<std::size_t>(j)] = any_nan(r);
             for (std::int32_t i = 1; i < s.nobs; ++i)
                 if (r.below(4)) cell(s, i, j) = cell(s, 0, j);
         }
     }},
    // Mixed mode: +inf and -inf weights meet in the weight sum; 0 * inf where
    // an infinite weight meets a zero difference, and inf * 0 where an
    // infinite difference has weight zero.
    {"infinite and zero weights with infinite values",
     [](RandomCase& s, SplitMix64& r) {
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
     [](RandomCase& s, SplitMix64& r) {
         static const std::int32_t codes[] = {3, 3, 2, 1, 0, -1};
         for (std::int32_t j = 0; j < s.nvar; ++j) {
             s.vartype[static_cast<std::size_t>(j)] = codes[r.below(6)];
             for (std::int32_t i = 0; i < s.nobs; ++i)
                 if (r.below(6) == 0) cell(s, i, j) = any_nan(r);
         }
     }},
};
// clang-format on

// Observation counts at every change of shape, and variable counts around
// the vector width and the tile width; fewer of them beyond one mixed block.
std::vector<std::int32_t> nan_variable_counts(std::int32_t nobs) {
    if (nobs <= plovrin_test::one_mixed_block_observations()) {
        return plovrin_test::shape_edge_variables_dense();
    }
    return {1, plovrin_test::lane_count() + 1, plovrin_test::tile_width() + 1};
}

TEST(WalkShapes, NaNResultsInEveryShapeAgreeBitForBit) {
    std::uint64_t seed = 9000;
    for (const nan_scenario& scenario : nan_scenarios) {
        for (const std::int32_t nobs : plovrin_test::shape_edge_observations()) {
            for (const std::int32_t nvar : nan_variable_counts(nobs)) {
                RandomCase s = make(nobs, nvar, flavour::clean, seed);
                SplitMix64 r{seed++ ^ 0x6E616Eu};
                scenario.plant(s, r);
                for (const measure m : all_measures) {
                    const std::string failure = compare(s, m);
                    ASSERT_TRUE(failure.empty())
                        << failure << " (" << scenario.what << ", seed " << seed - 1 << ")";
                }
            }
        }
    }
}

// The same in long observations, whose last columns are read lane by lane.
TEST(WalkShapes, NaNResultsInLongObservationsAgreeBitForBit) {
    const std::int32_t lanes = plovrin_test::lane_count();
    const std::int32_t few = plovrin_test::register_shape_limit();
    const std::pair<std::int32_t, std::int32_t> shapes[] = {{2, 1031},
                                                            {3, 1030},
                                                            {lanes, 1029},
                                                            {lanes + 1, 1027},
                                                            {2 * lanes + 1, 515},
                                                            {4 * lanes + 1, 263},
                                                            {few + 1, 260},
                                                            {few + 2, 259}};
    std::uint64_t seed = 9500;
    for (const nan_scenario& scenario : nan_scenarios) {
        for (const auto& [nobs, nvar] : shapes) {
            RandomCase s = make(nobs, nvar, flavour::clean, seed);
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
    const std::int32_t few = plovrin_test::register_shape_limit();
    const std::int32_t counts[] = {2, 2 * plovrin_test::lane_count() + 1, few + 8,
                                   plovrin_test::short_column_limits().back() + 100};
    for (const std::int32_t nobs : counts) {
        // Quantitative -1 * 2^-1021, quantitative 1 * 1.5 * 2^-1022, a nominal
        // match, and a symmetric binary variable holding 2.0 in every
        // observation but the reference.
        const double reference[] = {0x1p-1021, 0x1.8p-1022, 3.0, 1.0};
        const double others[] = {0.0, 0.0, 3.0, 2.0};
        RandomCase s;
        s.nobs = nobs;
        s.nvar = 4;
        s.weights = {-1.0, 1.0, 1.0, 1.0};
        s.vartype = {PLOVRIN_QUANTITATIVE, PLOVRIN_QUANTITATIVE, PLOVRIN_NOMINAL,
                     PLOVRIN_SYMMETRIC_BINARY};
        for (int j = 0; j < 4; ++j) {
            s.data.push_back(reference[j]);
            for (std::int32_t i = 1; i < nobs; ++i) s.data.push_back(others[j]);
        }
        const unsigned saved_csr = _mm_getcsr();
        _mm_setcsr(saved_csr | 0x40u);
        const std::string failure = compare(s, measure::mixed);
        std::vector<double> slots(static_cast<std::size_t>(nobs - 1));
        const std::int32_t mode = PLOVRIN_MIXED_MODE;
        plovrin_reference::cldaisy(&s.nobs, &s.nvar, s.data.data(), s.weights.data(), &mode,
                                   s.vartype.data(), nullptr, slots.data());
        _mm_setcsr(saved_csr);
        EXPECT_EQ(bits(slots.back()), 0x8000000000000000u) << "the fixture no longer yields -0.0";
        ASSERT_TRUE(failure.empty()) << failure;
    }
}
#endif

}  // namespace
