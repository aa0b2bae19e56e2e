// What every shape of the fast walks shares: block and tile sizes, lane
// loads at the end of a column, and the register sweep for few observations.
// Part of fast_walk_body.h, once per instruction set.
#ifndef PLOVRIN_FAST_WALK_COMMON_H
#define PLOVRIN_FAST_WALK_COMMON_H

#include <cstddef>
#include <cstdint>

#include "exact_handoff.h"
#include "lane_arithmetic.h"
#include "lanes.h"
#include "read_ahead.h"

namespace plovrin::PLOVRIN_FAST_NAMESPACE {
namespace {

// Observations per block: the block's sums take 32 KiB of stack (two
// buffers in mixed mode), which the first- and second-level caches hold,
// and each column segment is long enough for the hardware prefetchers to
// reach full speed (measured at 20,001 x 800 Euclidean: 0.40 ns per value
// with 1,024 observations, 0.33 with 4,096). Variables per tile: the column streams read side by
// side, which saves loading and storing the sums once per variable while
// the segments are long. Short columns are read one at a time instead: the
// matrix is then read in exactly its own order, asked for ahead in several
// streams, which reads faster than many short runs side by side even with
// the sums going through memory.
inline constexpr std::ptrdiff_t sums_bytes = 32 * 1024;
inline constexpr std::ptrdiff_t metric_block = sums_bytes / sizeof(double);
inline constexpr std::ptrdiff_t mixed_block = sums_bytes / (2 * sizeof(double));
inline constexpr int tile = 8;
inline constexpr std::int32_t single_column_tiles_up_to = 256;  // observations

// Up to this many observations besides the reference take the register shape.
inline constexpr int few_limit = 32;

// The lanes of one block of observations: rows first .. first + count - 1 of
// one column. Lanes past count read zeros; their results are never stored.
PLOVRIN_INLINE f64x4 load_lanes(const double* x, std::ptrdiff_t i, std::ptrdiff_t count) {
    if (i + lanes <= count) return load(x + i);
    return load_first(x + i, count - i);
}

// One tile of one block: observations first .. first + count - 1 and the
// width variables from j on, whose column starts at column (row 1).
struct block_tile {
    std::ptrdiff_t first;
    std::ptrdiff_t count;
    std::ptrdiff_t j;
    int width;
    const double* column;
    bool opening;  // the block's first tile: its sums start from +0.0
    bool closing;  // the block's last tile: it finishes the results
};

// Walks the blocks of observations in order and, within each, the tiles of
// variables in order: visit(tile) for every tile, then done(first, count)
// once the block's results are finished. Single-column tiles read the
// matrix as one stream, in its own order (they only serve columns short
// enough for one block), so they ask for it ahead in several streams
// (read_ahead.h); wider tiles read as many streams side by side as they
// have columns.
template <int Tile, std::ptrdiff_t Block, class Visit, class Done>
PLOVRIN_INLINE void sweep_blocks(const matrix_view& m, Visit visit, Done done) {
    const std::ptrdiff_t stride = m.nobs;
    read_ahead<> ahead(m, static_cast<std::uintptr_t>(stride) * sizeof(double));
    for (std::ptrdiff_t first = 1; first < m.nobs; first += Block) {
        const std::ptrdiff_t count = m.nobs - first < Block ? m.nobs - first : Block;
        const double* column = m.data;
        for (std::ptrdiff_t j = 0; j < m.nvar; j += Tile, column += Tile * stride) {
            if constexpr (Tile == 1) ahead.step(column);
            const int width = m.nvar - j < Tile ? static_cast<int>(m.nvar - j) : Tile;
            visit(block_tile{first, count, j, width, column, j == 0, j + width == m.nvar});
        }
        done(first, count);
    }
}

// The columns whose full-width lane loads (rows 1 .. 4 * vectors) stay inside
// the matrix; the rest are read lane by lane.
inline std::int32_t columns_read_in_place(const matrix_view& m, int vectors) {
    const std::ptrdiff_t total = static_cast<std::ptrdiff_t>(m.nobs) * m.nvar;
    std::int32_t j = m.nvar;
    while (j > 0 && static_cast<std::ptrdiff_t>(j - 1) * m.nobs + 1 + lanes * vectors > total) --j;
    return j;
}

// Doubles ahead of the sweep for a prefetch of the lines just ahead.
inline constexpr std::ptrdiff_t near_ahead = 1024;

// Sweeps every variable in order, in chunks of Chunk variables: before(j0)
// runs ahead of each chunk, update(j, reference value, lanes) for each
// variable of it. The matrix is asked for ahead in several streams
// (read_ahead.h); Near: by a prefetch of the lines just ahead instead, for
// updates whose own work rather than the stream is the limit.
template <int Vectors, std::ptrdiff_t Chunk, bool Near, class Before, class Update>
PLOVRIN_INLINE void sweep_few(const matrix_view& m, Before before, Update update) {
    const std::ptrdiff_t stride = m.nobs;
    const std::ptrdiff_t in_place = columns_read_in_place(m, Vectors);
    read_ahead<> ahead(m, static_cast<std::uintptr_t>(stride) * sizeof(double));
    for (std::ptrdiff_t j0 = 0; j0 < m.nvar; j0 += Chunk) {
        before(j0);
        const std::ptrdiff_t end = m.nvar - j0 < Chunk ? m.nvar : j0 + Chunk;
        const std::ptrdiff_t whole_end = end < in_place ? end : in_place;
        const double* column = m.data + j0 * stride;
        std::ptrdiff_t j = j0;
        for (; j < whole_end; ++j, column += stride) {
            if constexpr (Near) {
                __builtin_prefetch(column + near_ahead);
            } else {
                ahead.step(column);
            }
            f64x4 x[Vectors];
#pragma GCC unroll 8
            for (int v = 0; v < Vectors; ++v) x[v] = load(column + 1 + lanes * v);
            update(j, column[0], x);
        }
        for (; j < end; ++j, column += stride) {
            f64x4 x[Vectors];
#pragma GCC unroll 8
            for (int v = 0; v < Vectors; ++v) x[v] = load_lanes(column + 1, lanes * v, m.nobs - 1);
            update(j, column[0], x);
        }
    }
}

}  // namespace
}  // namespace plovrin::PLOVRIN_FAST_NAMESPACE

#endif  // PLOVRIN_FAST_WALK_COMMON_H
