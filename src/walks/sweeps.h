// What every shape of the fast walks shares: the choice of shape, lane
// loads at the end of a column, the sweep over blocks and tiles, and the
// register sweep for few observations. Part of walk_body.h, once per
// instruction set.
#ifndef PLOVRIN_WALKS_SWEEPS_H
#define PLOVRIN_WALKS_SWEEPS_H

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "lanes/lanes.h"
#include "matrix_view.h"
#include "walks/read_ahead.h"
#include "walks/shapes.h"

namespace plovrin::PLOVRIN_FAST_NAMESPACE {
namespace {

// Runs `walk` in the shape m calls for (walks/shapes.h): walk.pair() for
// one observation besides the reference, walk.few<Vectors>() for up to
// few_limit in Vectors vectors of lanes, walk.banded() beyond up to the
// walk's banded_up_to (mixed mode), walk.blocks<Tile>() beyond, with tiles
// of the walk's short_tile columns up to its short_columns_up_to
// observations.
template <class Walk>
PLOVRIN_INLINE auto in_shape(const matrix_view& m, Walk&& walk) {
    using shapes = std::remove_reference_t<Walk>;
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
            if constexpr (shapes::banded_up_to > few_limit) {
                if (m.nobs - 1 <= shapes::banded_up_to) return walk.banded();
            }
            if (m.nobs <= shapes::short_columns_up_to) {
                return walk.template blocks<shapes::short_tile>();
            }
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
    // The tile's columns are not the matrix's last, so a full vector past row
    // count - 1 reads the next column's first rows, inside the matrix: the
    // last rows can be read as whole vectors (those lanes' results are never
    // stored).
    bool reads_past_rows;
    // The segments the walk reads after this tile's (the same rows of the
    // next columns, or the next block's rows of the first ones), and how many
    // there are; none after the last tile.
    const double* next;
    int next_width;
};

// Walks the blocks of observations in order and, within each, the tiles of
// variables in order: visit(tile) for every tile, then done(first, count)
// once the block's results are finished. Tiles narrower than `tile` only
// serve columns short enough for one block and read the matrix nearly in
// its own order, so they ask for it ahead as one stream (read_ahead); full
// tiles read as many streams side by side as they have columns, and ask for
// each one ahead themselves (segment_ahead, plan_ahead_tail).
template <int Tile, std::ptrdiff_t Block, class Visit, class Done>
PLOVRIN_INLINE void sweep_blocks(const matrix_view& m, Visit visit, Done done) {
    const std::ptrdiff_t stride = m.nobs;
    read_ahead<> ahead(m);
    for (std::ptrdiff_t first = 1; first < m.nobs; first += Block) {
        const std::ptrdiff_t count = m.nobs - first < Block ? m.nobs - first : Block;
        const double* column = m.data;
        for (std::ptrdiff_t j = 0; j < m.nvar; j += Tile, column += Tile * stride) {
            if constexpr (Tile < tile) ahead.step(column);
            const int width = m.nvar - j < Tile ? static_cast<int>(m.nvar - j) : Tile;
            block_tile t{
                first,   count, j, width, column, j == 0, j + width == m.nvar, j + width < m.nvar,
                nullptr, 0};
            if (!t.closing) {
                t.next = column + Tile * stride + first;
                t.next_width =
                    m.nvar - j - Tile < Tile ? static_cast<int>(m.nvar - j - Tile) : Tile;
            } else if (first + Block < m.nobs) {
                t.next = m.data + first + Block;
                t.next_width = m.nvar < Tile ? static_cast<int>(m.nvar) : Tile;
            }
            visit(t);
        }
        done(first, count);
    }
}

// Which lines a stretch of a tile asks for ahead of the sweep: segment_ahead
// rows further in its own segments, the tail's (the next tile's), or none.
enum class asking { own, tail, none };

// The rows from which a tile asks for its next tile's lines instead of its
// own: the last segment_ahead or so, from a multiple of tail_step rows (the
// tiles' steps divide it).
inline constexpr std::ptrdiff_t tail_step = 16;
PLOVRIN_INLINE std::ptrdiff_t ahead_tail_from(std::ptrdiff_t count) {
    return count > segment_ahead ? (count - segment_ahead) & ~(tail_step - 1) : 0;
}

// The rows a tile reads as whole steps of `step` rows: past count, up to a
// whole step, where the tile may read past its rows.
PLOVRIN_INLINE std::ptrdiff_t whole_rows(const block_tile& t, std::ptrdiff_t step) {
    return t.reads_past_rows ? (t.count + step - 1) & ~(step - 1) : t.count & ~(step - 1);
}

// Where the lines asked for from the tail of segment k lie, as tail[k] + (i
// - ahead_tail_from(count)) for row i: in the next tile's segments,
// segment_ahead rows further than where the walk is in its own; after the
// last tile, in its own segments (already read). Every address lies inside
// the matrix, rows read past count included.
template <int Width>
PLOVRIN_INLINE void plan_ahead_tail(const matrix_view& m, const block_tile& t,
                                    const double** tail) {
    const std::ptrdiff_t stride = m.nobs;
    const std::ptrdiff_t from = ahead_tail_from(t.count);
    const std::ptrdiff_t span = t.count + tail_step - from;
    const std::ptrdiff_t total = static_cast<std::ptrdiff_t>(m.nobs) * m.nvar;
#pragma GCC unroll 16
    for (int k = 0; k < Width; ++k) {
        std::ptrdiff_t at = t.next != nullptr
                                ? (t.next - m.data) +
                                      (k < t.next_width ? k : t.next_width - 1) * stride + from +
                                      segment_ahead - t.count
                                : (t.column - m.data) + t.first + k * stride;
        if (at > total - span) at = total - span;
        if (at < 0) at = 0;
        tail[k] = m.data + at;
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
// variable of it. The matrix is asked for ahead as one stream (read_ahead).
template <int Vectors, std::ptrdiff_t Chunk, class Before, class Update>
PLOVRIN_INLINE void sweep_few(const matrix_view& m, Before before, Update update) {
    const std::ptrdiff_t stride = m.nobs;
    const std::ptrdiff_t in_place = columns_read_in_place(m, Vectors);
    read_ahead<> ahead(m);
    for (std::ptrdiff_t j0 = 0; j0 < m.nvar; j0 += Chunk) {
        before(j0);
        const std::ptrdiff_t end = m.nvar - j0 < Chunk ? m.nvar : j0 + Chunk;
        const std::ptrdiff_t whole_end = end < in_place ? end : in_place;
        const double* column = m.data + j0 * stride;
        std::ptrdiff_t j = j0;
        for (; j < whole_end; ++j, column += stride) {
            ahead.step(column);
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
