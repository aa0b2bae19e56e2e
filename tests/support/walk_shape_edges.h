// The sizes at which the library's fast walks change shape, derived from the
// walks' own constants (src/walks/shapes.h): a change of a block size, the
// tile width or the register shape's limit moves the sizes every test
// probes with it. The tests that walk the shapes take their sizes from here.
#ifndef PLOVRIN_TESTS_WALK_SHAPE_EDGES_H
#define PLOVRIN_TESTS_WALK_SHAPE_EDGES_H

#include <cstdint>
#include <vector>

namespace plovrin_test {

// Observation counts (nobs, the reference included), ascending: two and
// three observations, each vector count of the register shape full and with
// one lane more or less, its limit, the banded shape's limit, the
// short-column tiles' limits, the first run of the mixed blocks ending early
// or late, and every block edge of both modes with the lanes after it.
std::vector<std::int32_t> shape_edge_observations();

// One count on each side of every change of shape, for tests that run many
// cases at each count.
std::vector<std::int32_t> shape_change_observations();

// Variable counts for the shapes: one variable, a partial vector, a whole
// tile, and a tile followed by a partial vector that is not a whole one.
std::vector<std::int32_t> shape_edge_variables();

// The same, denser: every count up to a vector and one more, and each side
// of one and two tiles.
std::vector<std::int32_t> shape_edge_variables_dense();

// Rows (counted from 0, row 0 being the reference) at which a block of
// observations starts after the first, in either mode.
std::vector<std::int32_t> second_block_rows();

// The largest mixed-mode block plus the reference: beyond it the blocks of
// both modes are long, and tests take fewer variable counts.
std::int32_t one_mixed_block_observations();

// Observations besides the reference up to which the register shape runs.
std::int32_t register_shape_limit();

// The most observations whose tiles are short columns (one or two columns
// wide), in each mode, ascending.
std::vector<std::int32_t> short_column_limits();

// The fewest values of a matrix whose blocked walks ask for their tiles'
// lines ahead (smaller ones the second-level cache holds).
std::int64_t asked_ahead_elements();

// Matrix shapes whose last reads reach the matrix's last element, for the
// memory-contract test to end at a no-access page: every observation count
// of the register shape (each vector count with each number of lanes in its
// last vector, two and three observations among them) with variable counts
// around a vector and past a chunk of mixed plans, every count of the banded
// sweep, and for the blocks every remainder of the longest run of
// observations a block is swept in (of either copy of the walks and either
// mode) at the end of the matrix: in a first block of short-column tiles,
// past each short-column limit with whole tiles, and after a whole block of
// each mode.
struct MatrixShape {
    std::int32_t nobs;
    std::int32_t nvar;
};
std::vector<MatrixShape> guard_page_shapes();

// Variables per tile of the blocked walks, and doubles per vector.
int tile_width();
int lane_count();

}  // namespace plovrin_test

#endif
