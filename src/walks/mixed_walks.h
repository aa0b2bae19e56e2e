// The fast mixed-type walks: per-column plans over blocks, planned variables
// for few observations, and the chains for two and three observations. The
// forms of the rule they apply are in mixed_rule.h. Part of walk_body.h,
// once per instruction set.
#ifndef PLOVRIN_WALKS_MIXED_WALKS_H
#define PLOVRIN_WALKS_MIXED_WALKS_H

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "exact/handoff.h"
#include "lanes/lane_arithmetic.h"
#include "lanes/lanes.h"
#include "matrix_view.h"
#include "walks/mixed_rule.h"
#include "walks/read_ahead.h"
#include "walks/shapes.h"
#include "walks/sweeps.h"

namespace plovrin::PLOVRIN_FAST_NAMESPACE {
namespace {

// Planned columns in order, each with the code for its kind: each(kind,
// plan) with the kind as a type (std::integral_constant). Two columns take
// one choice (pair_of_kinds, 25 cases), which costs about half of two
// single ones.
inline constexpr int column_kinds = 5;

constexpr int pair_of_kinds(column_kind first, column_kind second) {
    return static_cast<int>(first) * column_kinds + static_cast<int>(second);
}

template <column_kind Kind>
using kind_constant = std::integral_constant<column_kind, Kind>;

template <class Each>
PLOVRIN_INLINE void for_each_planned(const column_plan* plans, int taking, Each each) {
#define PLOVRIN_PAIR(first, second)                               \
    case pair_of_kinds(column_kind::first, column_kind::second):  \
        each(kind_constant<column_kind::first>{}, plans[k]);      \
        each(kind_constant<column_kind::second>{}, plans[k + 1]); \
        break;
#define PLOVRIN_PAIRS_FROM(first)       \
    PLOVRIN_PAIR(first, nominal)        \
    PLOVRIN_PAIR(first, quantitative)   \
    PLOVRIN_PAIR(first, symmetric_zero) \
    PLOVRIN_PAIR(first, either_value)   \
    PLOVRIN_PAIR(first, asymmetric_zero)
#define PLOVRIN_ONE(kind)                                   \
    case column_kind::kind:                                 \
        each(kind_constant<column_kind::kind>{}, plans[k]); \
        break;
    int k = 0;
    for (; k + 1 < taking; k += 2) {
        switch (pair_of_kinds(plans[k].kind, plans[k + 1].kind)) {
            PLOVRIN_PAIRS_FROM(nominal)
            PLOVRIN_PAIRS_FROM(quantitative)
            PLOVRIN_PAIRS_FROM(symmetric_zero)
            PLOVRIN_PAIRS_FROM(either_value)
            PLOVRIN_PAIRS_FROM(asymmetric_zero)
            default:
                __builtin_unreachable();  // plan_column sets one of the kinds
        }
    }
    if (k < taking) {
        switch (plans[k].kind) {
            PLOVRIN_ONE(nominal)
            PLOVRIN_ONE(quantitative)
            PLOVRIN_ONE(symmetric_zero)
            PLOVRIN_ONE(either_value)
            PLOVRIN_ONE(asymmetric_zero)
            default:
                __builtin_unreachable();
        }
    }
#undef PLOVRIN_ONE
#undef PLOVRIN_PAIRS_FROM
#undef PLOVRIN_PAIR
}

// The tile's columns in order for one run. Whole: the run lies inside the
// rows the tile reads whole, so every load is a full one.
template <bool Whole, bool Default, asking Ask>
PLOVRIN_INLINE void apply_tile(const column_plan* plans, int taking, std::ptrdiff_t i,
                               std::ptrdiff_t count, std::ptrdiff_t tail_from, f64x4* ws,
                               f64x4* ms) {
    for_each_planned(plans, taking, [&](auto kind, const column_plan& c) PLOVRIN_INLINE_LAMBDA {
        mixed_run<decltype(kind)::value, Whole, Default, Ask>(c, i, count, tail_from, ws, ms);
    });
}

template <int Tile, bool Default>
void mixed_blocks(const matrix_view& m, const double* weights, const std::int32_t* vartype,
                  double* dissim) {
    alignas(32) double weight_sums[mixed_block];
    alignas(32) double mismatch_sums[mixed_block];
    const std::ptrdiff_t stride = m.nobs;
    const bool ask = asks_ahead(m);
    bool maybe_nan = false;
    const auto visit = [&](const block_tile& t) PLOVRIN_INLINE_LAMBDA {
        column_plan plans[Tile];
        const double* tail[Tile];
        plan_ahead_tail<Tile>(m, t, tail);
        mask4 nan = {};
        int taking = 0;
        for (int k = 0; k < t.width; ++k) {
            const double* column = t.column + k * stride;
            plans[taking].tail = tail[taking];
            taking += plan_column(vartype[t.j + k], column[0], weights[t.j + k], column + t.first,
                                  plans[taking]);
        }
        const std::ptrdiff_t whole = whole_rows(t, run);
        const std::ptrdiff_t tail_from = ahead_tail_from(t.count);
        const std::ptrdiff_t own_to = tail_from < whole ? tail_from : whole;
        const auto runs = [&](auto whole_runs, auto asked, std::ptrdiff_t from,
                              std::ptrdiff_t to) PLOVRIN_INLINE_LAMBDA {
            for (std::ptrdiff_t i = from; i < to; i += run) {
                f64x4 ws[run_groups], ms[run_groups];
                for (int g = 0; g < run_groups; ++g) {
                    ws[g] = t.opening ? f64x4{} : load(weight_sums + i + g * lanes);
                    ms[g] = t.opening ? f64x4{} : load(mismatch_sums + i + g * lanes);
                }
                apply_tile<decltype(whole_runs)::value, Default, decltype(asked)::value>(
                    plans, taking, i, t.count, tail_from, ws, ms);
                for (int g = 0; g < run_groups; ++g) {
                    if (t.closing) {
                        const f64x4 r = mixed_finish(ws[g], ms[g]);
                        nan = nan | nan_lanes(r);
                        store(weight_sums + i + g * lanes, r);
                    } else {
                        store(weight_sums + i + g * lanes, ws[g]);
                        store(mismatch_sums + i + g * lanes, ms[g]);
                    }
                }
            }
        };
        using whole_runs = std::true_type;
        using own = std::integral_constant<asking, asking::own>;
        using from_tail = std::integral_constant<asking, asking::tail>;
        using none = std::integral_constant<asking, asking::none>;
        if (ask) {
            runs(whole_runs{}, own{}, 0, own_to);
            runs(whole_runs{}, from_tail{}, own_to, whole);
        } else {
            runs(whole_runs{}, none{}, 0, whole);
        }
        runs(std::false_type{}, none{}, whole, t.count);
        if (t.closing) maybe_nan = any(nan);
    };
    sweep_blocks<Tile, mixed_block>(
        m, visit, [&](std::ptrdiff_t first, std::ptrdiff_t count) PLOVRIN_INLINE_LAMBDA {
            store_mixed_results(m, weights, vartype, first, count, weight_sums, maybe_nan, dissim);
        });
}

// Four variables' codes, reference values and weights from variable j on;
// past nvar the codes read as binary and the reference values as 2, which
// plans no part (those lanes are never applied anyway).
PLOVRIN_INLINE void load_variables(const matrix_view& m, const double* weights,
                                   const std::int32_t* vartype, std::int32_t j, f64x4& code,
                                   f64x4& a, f64x4& w) {
    const std::ptrdiff_t stride = m.nobs;
    const double* reference = m.data + static_cast<std::ptrdiff_t>(j) * stride;
    if (m.nvar - j >= lanes) {
        code = load_codes(vartype + j);
        a = make_lanes(reference[0], reference[stride], reference[2 * stride],
                       reference[3 * stride]);
        w = quiet_weights(load(weights + j));
        return;
    }
    alignas(32) double codes[lanes] = {0, 0, 0, 0};
    alignas(32) double as[lanes] = {2.0, 2.0, 2.0, 2.0};
    alignas(32) double ws[lanes] = {};
    for (int k = 0; k < m.nvar - j; ++k) {
        codes[k] = vartype[j + k];
        as[k] = reference[k * stride];
        ws[k] = weights[j + k];
    }
    code = load(codes);
    a = load(as);
    w = quiet_weights(load(ws));
}

// Variables planned ahead, plan_chunk at a time, in a fixed stack buffer.
struct planned_chunk {
    alignas(32) double take_a[plan_chunk], take_b[plan_chunk], other[plan_chunk];
    alignas(32) double a[plan_chunk], w[plan_chunk];
    alignas(32) std::int64_t always[plan_chunk], quantitative[plan_chunk];
};

inline void plan_chunk_from(const matrix_view& m, const double* weights,
                            const std::int32_t* vartype, std::int32_t first, planned_chunk& c) {
    const std::ptrdiff_t left = static_cast<std::ptrdiff_t>(m.nvar) - first;
    for (int k = 0; k < plan_chunk && k < left; k += lanes) {
        f64x4 code, a, w;
        load_variables(m, weights, vartype, first + k, code, a, w);
        const variable_plans p = plan_variables(code, a);
        store(c.take_a + k, p.take_a);
        store(c.take_b + k, p.take_b);
        store(c.other + k, p.other);
        store(c.a + k, a);
        store(c.w + k, w);
        store_mask(c.always + k, p.always);
        store_mask(c.quantitative + k, p.quantitative);
    }
}

// A band of observations keeps its weight and mismatch sums in registers
// across a chunk of variables, beside the seven values of the plan: more
// observations than band_registers vector registers hold a sum for are
// taken as several bands, one after the other over each chunk (the later
// ones read the chunk's columns from the first-level cache).
inline constexpr int few_band = band_registers / registers_per_lanes;

// One band of Width vectors of observations, from vector `first` on, over
// the planned chunk's variables j0 .. end - 1 (whole loads up to whole_end),
// its sums taken from and given back to ws and ms; the first band asks for
// the matrix ahead.
template <int Width, bool Default>
PLOVRIN_INLINE void sweep_band(const matrix_view& m, const planned_chunk& chunk, std::ptrdiff_t j0,
                               std::ptrdiff_t whole_end, std::ptrdiff_t end, int first,
                               read_ahead<>& ahead, f64x4* weight_sums, f64x4* mismatch_sums) {
    const std::ptrdiff_t stride = m.nobs;
    f64x4 ws[Width], ms[Width];
#pragma GCC unroll 8
    for (int v = 0; v < Width; ++v) {
        ws[v] = weight_sums[first + v];
        ms[v] = mismatch_sums[first + v];
    }
    const auto update = [&](std::ptrdiff_t j, auto whole) PLOVRIN_INLINE_LAMBDA {
        const double* column = m.data + j * stride;
        if (first == 0) ahead.step(column);
        const std::ptrdiff_t k = j - j0;
        variable_plans p;
        p.take_a = broadcast(chunk.take_a[k]);
        p.take_b = broadcast(chunk.take_b[k]);
        p.other = broadcast(chunk.other[k]);
        p.always = broadcast_mask(chunk.always[k]);
        p.quantitative = broadcast_mask(chunk.quantitative[k]);
        const f64x4 a = broadcast(chunk.a[k]);
        const f64x4 w = broadcast(chunk.w[k]);
#pragma GCC unroll 8
        for (int v = 0; v < Width; ++v) {
            const std::ptrdiff_t row = lanes * (first + v);
            const f64x4 x = decltype(whole)::value ? load(column + 1 + row)
                                                   : load_lanes(column + 1, row, m.nobs - 1);
            mask4 takes_part, mismatch;
            f64x4 term;
            variable_terms(p, a, w, x, takes_part, mismatch, term);
            ws[v] = add_counted<Default>(takes_part, ws[v], w);
            ms[v] = add_counted<Default>(mismatch, ms[v], term);
        }
    };
    for (std::ptrdiff_t j = j0; j < whole_end; ++j) update(j, std::true_type{});
    for (std::ptrdiff_t j = whole_end; j < end; ++j) update(j, std::false_type{});
#pragma GCC unroll 8
    for (int v = 0; v < Width; ++v) {
        weight_sums[first + v] = ws[v];
        mismatch_sums[first + v] = ms[v];
    }
}

// The register shape and the banded one share the sweep: the chunks of
// variables planned ahead, each swept band by band (bands(sweep) calls
// sweep(first vector, width) for each), then the results from the sums.
template <int Vectors, bool Default, class Bands>
PLOVRIN_INLINE void sweep_bands(const matrix_view& m, const double* weights,
                                const std::int32_t* vartype, double* dissim, int vectors,
                                Bands bands) {
    f64x4 weight_sums[Vectors] = {};
    f64x4 mismatch_sums[Vectors] = {};
    planned_chunk chunk;
    const std::ptrdiff_t in_place = columns_read_in_place(m, vectors);
    read_ahead<> ahead(m);
    for (std::ptrdiff_t j0 = 0; j0 < m.nvar; j0 += plan_chunk) {
        plan_chunk_from(m, weights, vartype, static_cast<std::int32_t>(j0), chunk);
        const std::ptrdiff_t end = m.nvar - j0 < plan_chunk ? m.nvar : j0 + plan_chunk;
        const std::ptrdiff_t whole_end = end < in_place ? end : in_place < j0 ? j0 : in_place;
        bands([&](int first, auto width) PLOVRIN_INLINE_LAMBDA {
            sweep_band<decltype(width)::value, Default>(m, chunk, j0, whole_end, end, first, ahead,
                                                        weight_sums, mismatch_sums);
        });
    }
    alignas(32) double results[lanes * Vectors];
    mask4 nan = {};
    for (int v = 0; v < vectors; ++v) {
        const f64x4 r = mixed_finish(weight_sums[v], mismatch_sums[v]);
        nan = nan | nan_lanes(r);
        store(results + lanes * v, r);
    }
    store_mixed_results(m, weights, vartype, 1, m.nobs - 1, results, any(nan), dissim);
}

template <int Vectors, bool Default>
void mixed_few(const matrix_view& m, const double* weights, const std::int32_t* vartype,
               double* dissim) {
    constexpr int bands = (Vectors + few_band - 1) / few_band;
    constexpr int band = (Vectors + bands - 1) / bands;
    sweep_bands<Vectors, Default>(m, weights, vartype, dissim, Vectors, [](auto sweep) {
        [&]<int... b>(std::integer_sequence<int, b...>) {
            (sweep(b * band, std::integral_constant < int,
                   Vectors - b * band < band ? Vectors - b * band : band > {}),
             ...);
        }
        (std::make_integer_sequence<int, bands>{});
    });
}

// Beyond the register shape, up to mixed_shapes::banded_up_to observations
// besides the reference: the same sweep in as many bands of few_band
// vectors as the observations need (lanes past the last observation compute
// results that are never stored). Tiles of short columns would meet a new
// sequence of kinds in every tile, too short for the branch predictor to
// learn (40 x 400,000: 2.4 times the floor against 3.4 in tiles of two
// columns; 65 x 240,000: 2.41 against 2.56; from 97 observations on the
// tiles win, 2.42 against 2.70, and on the paired lanes they always do).
template <bool Default>
void mixed_banded(const matrix_view& m, const double* weights, const std::int32_t* vartype,
                  double* dissim) {
    const int vectors = (m.nobs - 1 + few_band * lanes - 1) / (few_band * lanes) * few_band;
    sweep_bands<banded_registers / registers_per_lanes, Default>(
        m, weights, vartype, dissim, vectors, [vectors](auto sweep) {
            for (int first = 0; first < vectors; first += few_band) {
                sweep(first, std::integral_constant<int, few_band>{});
            }
        });
}

// Two observations besides the reference, in the default environment. With
// one vector of observations per variable the plan's values are broadcast
// for every variable, which is most of the work, and half the lanes are
// idle; so four variables at a time are turned across instead: each lane holds one variable and
// each vector one observation, the four variables' plan is used where it is made, and the terms are
// turned back and join each observation's sums in variable order. The turning costs shuffles, which
// pays only for two observations (in cache 2.13 against 2.59 times the floor; with three and four
// it measured 5% and 20% slower).
void mixed_across(const matrix_view& m, const double* weights, const std::int32_t* vartype,
                  double* dissim) {
    constexpr int observations = 2;
    f64x4 weight_sum = {}, mismatch_sum = {};
    read_ahead<> ahead(m);
    const std::ptrdiff_t stride = m.nobs;
    const std::ptrdiff_t in_place = columns_read_in_place(m, 1);
    const double* column = m.data;
    std::ptrdiff_t j = 0;
    for (; j + lanes <= in_place; j += lanes, column += lanes * stride) {
        ahead.step(column);
        f64x4 code, a, w;
        load_variables(m, weights, vartype, static_cast<std::int32_t>(j), code, a, w);
        const variable_plans p = plan_variables(code, a);
        f64x4 x[lanes];
#pragma GCC unroll 4
        for (int k = 0; k < lanes; ++k) x[k] = load(column + k * stride + 1);
        transpose(x);
        f64x4 w_terms[lanes] = {}, m_terms[lanes] = {};
#pragma GCC unroll 4
        for (int i = 0; i < observations; ++i) {
            mask4 takes_part, mismatch;
            f64x4 term;
            variable_terms(p, a, w, x[i], takes_part, mismatch, term);
            w_terms[i] = keep(takes_part, w);
            m_terms[i] = keep(mismatch, term);
        }
        transpose(w_terms);
        transpose(m_terms);
#pragma GCC unroll 4
        for (int k = 0; k < lanes; ++k) {
            weight_sum = add(weight_sum, w_terms[k]);
            mismatch_sum = add(mismatch_sum, m_terms[k]);
        }
    }
    for (; j < m.nvar; ++j, column += stride) {
        const f64x4 code = code_lanes(vartype[j]);
        const f64x4 a = broadcast(column[0]), w = quiet_weights(broadcast(weights[j]));
        const f64x4 x = load_lanes(column + 1, 0, observations);
        mask4 takes_part, mismatch;
        f64x4 term;
        variable_terms(plan_variables(code, a), a, w, x, takes_part, mismatch, term);
        weight_sum = add(weight_sum, keep(takes_part, w));
        mismatch_sum = add(mismatch_sum, keep(mismatch, term));
    }
    alignas(32) double results[lanes];
    const f64x4 r = mixed_finish(weight_sum, mismatch_sum);
    store(results, r);
    store_mixed_results(m, weights, vartype, 1, observations, results, any(nan_lanes(r)), dissim);
}

// The first n variables' terms join the sums, lane order[k] the k-th.
template <bool Default>
PLOVRIN_INLINE void join_sums(int n, const int* order, mask4 takes_part, mask4 mismatch, f64x4 w,
                              f64x4 term, f64x2& sums) {
    if constexpr (Default) {
        const f64x4 w_terms = keep(takes_part, w);
        const f64x4 m_terms = keep(mismatch, term);
#pragma GCC unroll 4
        for (int k = 0; k < n; ++k) sums = add(sums, pair_of(w_terms, m_terms, order[k]));
    } else {
        const f64x4 takes = mask_as_lanes(takes_part);
        const f64x4 counts = mask_as_lanes(mismatch);
        for (int k = 0; k < n; ++k) {
            const int l = order[k];
            sums = add_where(reinterpret_cast<i64x2>(pair_of(takes, counts, l)), sums,
                             pair_of(w, term, l));
        }
    }
}

// Two observations: one pair of sums, so the addition chains are the whole
// cost. Four variables at a time are decided across lanes, then their terms
// join the sums one by one, in variable order. The two sums travel as one
// pair, weight sum in lane 0 and mismatch sum in lane 1, so each variable
// costs one dependent two-lane addition and both stay in a register.
template <bool Default>
void mixed_pair(const matrix_view& m, const double* weights, const std::int32_t* vartype,
                double* dissim) {
    f64x2 sums = {0.0, 0.0};
    read_ahead<> ahead(m);
    std::ptrdiff_t j = 0;
    for (; j + lanes <= m.nvar; j += lanes) {
        ahead.step(m.data + 2 * j);
        const pair_lanes p = load_pairs(m.data + 2 * j);
        const f64x4 code = swap_middle(load_codes(vartype + j));
        const f64x4 w = swap_middle(quiet_weights(load(weights + j)));
        mask4 takes_part, mismatch;
        f64x4 term;
        decide_pair_lanes(code, p.a, p.x, w, takes_part, mismatch, term);
        join_sums<Default>(lanes, pair_order, takes_part, mismatch, w, term, sums);
    }
    if (j < m.nvar) {
        f64x4 code, a, w;
        load_variables(m, weights, vartype, static_cast<std::int32_t>(j), code, a, w);
        alignas(32) double xs[lanes] = {};
        for (std::ptrdiff_t k = 0; j + k < m.nvar; ++k) xs[k] = m.data[2 * (j + k) + 1];
        const f64x4 x = load(xs);
        mask4 takes_part, mismatch;
        f64x4 term;
        decide_pair_lanes(code, a, x, w, takes_part, mismatch, term);
        constexpr int in_order[lanes] = {0, 1, 2, 3};
        join_sums<Default>(static_cast<int>(m.nvar - j), in_order, takes_part, mismatch, w, term,
                           sums);
    }
    const double slot = lane(mixed_finish(broadcast(sums[0]), broadcast(sums[1])), 0);
    store_mixed_results(m, weights, vartype, 1, 1, &slot, slot != slot, dissim);
}

// The mixed walk in each shape (in_shape); Default: in the default
// environment, where three observations take the shape turned across.
template <bool Default>
struct mixed_shapes {
    static constexpr std::int32_t short_columns_up_to = mixed_short_columns_up_to;
    static constexpr int short_tile = mixed_short_tile;
    static constexpr int banded_up_to = banded_registers / registers_per_lanes * lanes;
    const matrix_view& m;
    const double* weights;
    const std::int32_t* vartype;
    double* dissim;
    PLOVRIN_INLINE void pair() const { mixed_pair<Default>(m, weights, vartype, dissim); }
    template <int Vectors>
    PLOVRIN_INLINE void few() const {
        if constexpr (Vectors == 1 && Default) {
            if (m.nobs == 3) return mixed_across(m, weights, vartype, dissim);
        }
        mixed_few<Vectors, Default>(m, weights, vartype, dissim);
    }
    PLOVRIN_INLINE void banded() const { mixed_banded<Default>(m, weights, vartype, dissim); }
    template <int Tile>
    PLOVRIN_INLINE void blocks() const {
        mixed_blocks<Tile, Default>(m, weights, vartype, dissim);
    }
};

template <bool Default>
void mixed_walk_in(const matrix_view& m, const double* weights, const std::int32_t* vartype,
                   double* dissim) {
    in_shape(m, mixed_shapes<Default>{m, weights, vartype, dissim});
}

}  // namespace
}  // namespace plovrin::PLOVRIN_FAST_NAMESPACE

#endif  // PLOVRIN_WALKS_MIXED_WALKS_H
