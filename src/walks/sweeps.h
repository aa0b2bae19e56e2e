// What every shape of the fast walks shares: the choice of shape, lane
// loads at the end of a column, the sweep over blocks and tiles, and the
// register sweep for few observations. Part of walk_body.h, once per
// instruction set.
#ifndef PLOVRIN_WALKS_SWEEPS_H
#define PLOVRIN_WALKS_SWEEPS_H

#include <cstddef>
#include <cstdint>

#include "lanes/lanes.h"
#include "matrix_view.h"
#include "walks/read_ahead.h"
#include "walks/shapes.h"

namespace plovrin::PLOVRIN_FAST_NAMESPACE {
namespace {

// Runs `walk` in the shape m calls for (walks/shapes.h): walk.pair() for
// one observation besides the reference, walk.few<Vectors>() for up to
// few_limit in Vectors vectors of lanes, walk.blocks<Tile>() beyond, with
// tiles of a single column up to single_column_tiles_up_to observations.
template <class Walk>
PLOVRIN_INLINE auto in_shape(const matrix_view& m, Walk&& walk) {
    static_assert(few_vectors == 8,
                  "the cases below cover every vector count of the register shape");
    switch ((m.nobs - 1 + lanes - 1) / lanes) {
        case 1:
            if (m.nobs == 2) return walk.pair();
            return walk.template few<1>();
        case 2:
            return walk.template few<2>();
        case 3:
            return walk.template few<3>();
        case 4:
            return walk.template few<4>();
        case 5:
            return walk.template few<5>();
        case 6:
            return walk.template few<6>();
        case 7:
            return walk.template few<7>();
        case 8:
            return walk.template few<8>();
        default:
            if (m.nobs <= single_column_tiles_up_to) return walk.template blocks<1>();
            return walk.template blocks<tile>();
    }
}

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
// (read_ahead); wider tiles read as many streams side by side as they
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

// Sweeps every variable in order, in chunks of Chunk variables: before(j0)
// runs ahead of each chunk, update(j, reference value, lanes) for each
// variable of it. The matrix is asked for ahead in several streams
// (read_ahead); Near: the lines just ahead instead (ask_near), for updates
// whose own work rather than the stream is the limit.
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
                ask_near(column);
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

#endif  // PLOVRIN_WALKS_SWEEPS_H
