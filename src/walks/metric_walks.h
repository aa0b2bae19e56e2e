// The fast metric walks: blocks, few observations and the two-observation
// chain. Part of walk_body.h, once per instruction set.
#ifndef PLOVRIN_WALKS_METRIC_WALKS_H
#define PLOVRIN_WALKS_METRIC_WALKS_H

#include <cstddef>
#include <cstdint>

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

template <bool Euclidean, int Tile>
bool metric_blocks(const matrix_view& m, double* dissim) {
    alignas(32) double sums[metric_block];
    const std::ptrdiff_t stride = m.nobs;
    bool maybe_nan = false;
    const auto visit = [&](const block_tile& t) PLOVRIN_INLINE_LAMBDA {
        f64x4 a[Tile] = {};
        mask4 nan = {};
        for (int k = 0; k < t.width; ++k) a[k] = broadcast(t.column[k * stride]);
        const double* x = t.column + t.first;
        for (std::ptrdiff_t i = 0; i < t.count; i += lanes) {
            f64x4 sum = t.opening ? f64x4{} : load(sums + i);
            if (t.width == Tile) {
#pragma GCC unroll 8
                for (int k = 0; k < Tile; ++k) {
                    sum = add(sum,
                              metric_term<Euclidean>(a[k], load_lanes(x + k * stride, i, t.count)));
                }
            } else {
                for (int k = 0; k < t.width; ++k) {
                    sum = add(sum,
                              metric_term<Euclidean>(a[k], load_lanes(x + k * stride, i, t.count)));
                }
            }
            if (t.closing) {
                const f64x4 r = metric_finish<Euclidean>(sum);
                nan = nan | nan_lanes(r);
                store(sums + i, r);
            } else {
                store(sums + i, sum);
            }
        }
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
    sweep_few<Vectors, INT32_MAX, false>(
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
    read_ahead<> ahead(m, 2 * lanes * sizeof(double));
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
