// The fast metric walks: blocks, few observations and the two-observation
// chain. Part of walk_body.h, once per instruction set.
#ifndef PLOVRIN_WALKS_METRIC_WALKS_H
#define PLOVRIN_WALKS_METRIC_WALKS_H

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "exact/handoff.h"
#include "lanes/lane_arithmetic.h"
#include "lanes/lanes.h"
#include "matrix_view.h"
#include "walks/read_ahead.h"
#include "walks/shapes.h"
#include "walks/sweeps.h"

namespace plovrin::PLOVRIN_FAST_NAMESPACE {
namespace {

template <bool Euclidean>
PLOVRIN_INLINE f64x4 metric_term(f64x4 a, f64x4 x) {
    const f64x4 d = sub_from_reference(a, x);
    if constexpr (Euclidean) {
        return mul(d, d);
    } else {
        return abs(d);
    }
}

template <bool Euclidean>
PLOVRIN_INLINE f64x4 metric_finish(f64x4 sum) {
    if constexpr (Euclidean) {
        return sqrt_lanes(sum);
    } else {
        return sum;
    }
}

// One stretch of a tile: Width segments (x + k * stride) from row from to
// row to, a multiple of eight rows on from `from`, two groups of four at a
// time, with the lines segment_ahead rows further asked for as they go
// (asking::own) or, in the tile's last stretch, the next tile's (tail).
template <bool Euclidean, int Width, asking Ask>
PLOVRIN_INLINE mask4 metric_rows(const double* x, std::ptrdiff_t stride, const f64x4* a,
                                 double* sums, std::ptrdiff_t from, std::ptrdiff_t to,
                                 const double* const* tail, std::ptrdiff_t tail_from, bool opening,
                                 bool closing) {
    mask4 nan = {};
    for (std::ptrdiff_t i = from; i < to; i += 2 * lanes) {
#pragma GCC unroll 16
        for (int k = 0; k < Width; ++k) {
            if constexpr (Ask == asking::own) ask_line(x + k * stride + i + segment_ahead);
            if constexpr (Ask == asking::tail) ask_line(tail[k] + (i - tail_from));
        }
        f64x4 s0 = opening ? f64x4{} : load(sums + i);
        f64x4 s1 = opening ? f64x4{} : load(sums + i + lanes);
#pragma GCC unroll 16
        for (int k = 0; k < Width; ++k) {
            s0 = add(s0, metric_term<Euclidean>(a[k], load(x + k * stride + i)));
            s1 = add(s1, metric_term<Euclidean>(a[k], load(x + k * stride + i + lanes)));
        }
        if (closing) {
            s0 = metric_finish<Euclidean>(s0);
            s1 = metric_finish<Euclidean>(s1);
            nan = nan | nan_lanes(s0) | nan_lanes(s1);
        }
        store(sums + i, s0);
        store(sums + i + lanes, s1);
    }
    return nan;
}

static_assert(tail_step % (2 * lanes) == 0, "a tile's last stretch starts at a step");

// Width segments of a tile, from its column c on: whole steps with their
// requests ahead (ask: the matrix is asked for ahead at all), then any last
// rows lane by lane.
template <bool Euclidean, int Width>
PLOVRIN_INLINE mask4 metric_span(const matrix_view& m, const block_tile& t, int c,
                                 const double* const* tail, double* sums, bool ask, bool opening,
                                 bool closing) {
    const std::ptrdiff_t stride = m.nobs;
    const double* column = t.column + c * stride;
    f64x4 a[Width];
#pragma GCC unroll 16
    for (int k = 0; k < Width; ++k) a[k] = broadcast(column[k * stride]);
    const double* x = column + t.first;
    const std::ptrdiff_t whole = whole_rows(t, 2 * lanes);
    const std::ptrdiff_t tail_from = ahead_tail_from(t.count);
    const std::ptrdiff_t own_to = tail_from < whole ? tail_from : whole;
    mask4 nan = {};
    if (ask) {
        nan = metric_rows<Euclidean, Width, asking::own>(x, stride, a, sums, 0, own_to, tail + c,
                                                         tail_from, opening, closing);
        nan = nan | metric_rows<Euclidean, Width, asking::tail>(
                        x, stride, a, sums, own_to, whole, tail + c, tail_from, opening, closing);
    } else {
        nan = metric_rows<Euclidean, Width, asking::none>(x, stride, a, sums, 0, whole, tail + c,
                                                          tail_from, opening, closing);
    }
    for (std::ptrdiff_t i = whole; i < t.count; i += lanes) {
        f64x4 sum = opening ? f64x4{} : load(sums + i);
#pragma GCC unroll 16
        for (int k = 0; k < Width; ++k) {
            sum = add(sum, metric_term<Euclidean>(a[k], load_lanes(x + k * stride, i, t.count)));
        }
        if (closing) {
            sum = metric_finish<Euclidean>(sum);
            nan = nan | nan_lanes(sum);
        }
        store(sums + i, sum);
    }
    return nan;
}

// The blocks, a tile of Tile columns at a time; a narrower last tile goes
// as spans of 8, 4, 2 and 1 columns, each with the code for its width.
template <bool Euclidean, int Tile>
bool metric_blocks(const matrix_view& m, double* dissim) {
    alignas(32) double sums[metric_block];
    const bool ask = asks_ahead(m);
    bool maybe_nan = false;
    const auto visit = [&](const block_tile& t) PLOVRIN_INLINE_LAMBDA {
        const double* tail[Tile];
        plan_ahead_tail<Tile>(m, t, tail);
        mask4 nan = {};
        int c = 0;
        const auto span = [&](auto width) PLOVRIN_INLINE_LAMBDA {
            constexpr int w = decltype(width)::value;
            if (t.width - c < w) return;
            const bool opening = t.opening && c == 0, closing = t.closing && c + w == t.width;
            nan = nan | metric_span<Euclidean, w>(m, t, c, tail, sums, ask, opening, closing);
            c += w;
        };
        span(std::integral_constant<int, Tile>{});
        if constexpr (Tile > 8) span(std::integral_constant<int, 8>{});
        if constexpr (Tile > 4) span(std::integral_constant<int, 4>{});
        if constexpr (Tile > 2) span(std::integral_constant<int, 2>{});
        if constexpr (Tile > 1) span(std::integral_constant<int, 1>{});
        if (t.closing) maybe_nan = any(nan);
    };
    bool nan = false;
    sweep_blocks<Tile, metric_block>(
        m, visit, [&](std::ptrdiff_t first, std::ptrdiff_t count) PLOVRIN_INLINE_LAMBDA {
            nan |= store_metric_results(m, Euclidean, first, count, sums, maybe_nan, dissim);
        });
    return nan;
}

template <int Vectors, bool Euclidean>
bool metric_few(const matrix_view& m, double* dissim) {
    f64x4 sums[Vectors] = {};
    const auto nothing_before = [](std::ptrdiff_t) {};
    sweep_few<Vectors, INT32_MAX>(
        m, nothing_before,
        [&](std::ptrdiff_t, double reference, const f64x4* x) PLOVRIN_INLINE_LAMBDA {
            const f64x4 a = broadcast(reference);
#pragma GCC unroll 8
            for (int v = 0; v < Vectors; ++v)
                sums[v] = add(sums[v], metric_term<Euclidean>(a, x[v]));
        });
    alignas(32) double results[lanes * Vectors];
    mask4 nan = {};
#pragma GCC unroll 8
    for (int v = 0; v < Vectors; ++v) {
        const f64x4 r = metric_finish<Euclidean>(sums[v]);
        nan = nan | nan_lanes(r);
        store(results + lanes * v, r);
    }
    return store_metric_results(m, Euclidean, 1, m.nobs - 1, results, any(nan), dissim);
}

// Two observations: the one sum's addition chain is the whole cost. Four
// variables' terms are formed across lanes and then added one by one, in
// variable order. The chain leaves no time to wait for memory, so the
// matrix is asked for ahead.
template <bool Euclidean>
bool metric_pair(const matrix_view& m, double* dissim) {
    double sum = 0.0;
    read_ahead<> ahead(m);
    std::ptrdiff_t j = 0;
    for (; j + lanes <= m.nvar; j += lanes) {
        ahead.step(m.data + 2 * j);
        const pair_lanes p = load_pairs(m.data + 2 * j);
        const f64x4 terms = metric_term<Euclidean>(p.a, p.x);
#pragma GCC unroll 4
        for (const int k : pair_order) sum = add(sum, lane(terms, k));
    }
    for (; j < m.nvar; ++j) {
        const f64x4 terms =
            metric_term<Euclidean>(broadcast(m.data[2 * j]), broadcast(m.data[2 * j + 1]));
        sum = add(sum, lane(terms, 0));
    }
    const double slot = lane(metric_finish<Euclidean>(broadcast(sum)), 0);
    return store_metric_results(m, Euclidean, 1, 1, &slot, slot != slot, dissim);
}

// The metric walk in each shape (in_shape). True when a result is NaN.
template <bool Euclidean>
struct metric_shapes {
    static constexpr std::int32_t short_columns_up_to = metric_short_columns_up_to;
    static constexpr int short_tile = metric_short_tile;
    static constexpr int banded_up_to = few_limit;  // no banded shape
    const matrix_view& m;
    double* dissim;
    PLOVRIN_INLINE bool pair() const { return metric_pair<Euclidean>(m, dissim); }
    template <int Vectors>
    PLOVRIN_INLINE bool few() const {
        return metric_few<Vectors, Euclidean>(m, dissim);
    }
    template <int Tile>
    PLOVRIN_INLINE bool blocks() const {
        return metric_blocks<Euclidean, Tile>(m, dissim);
    }
};

template <bool Euclidean>
bool metric_walk_as(const matrix_view& m, double* dissim) {
    return in_shape(m, metric_shapes<Euclidean>{m, dissim});
}

}  // namespace
}  // namespace plovrin::PLOVRIN_FAST_NAMESPACE

#endif  // PLOVRIN_WALKS_METRIC_WALKS_H
