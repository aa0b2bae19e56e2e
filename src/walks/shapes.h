// The shapes of the fast walks, defined once. The walks choose their shape
// from these constants (walks/sweeps.h, in_shape); the tests derive the
// observation and variable counts at which a shape changes from them
// (tests/support/walk_shape_edges.h), and the bench its add-chain floor, so
// that a change here moves what is tested and measured with it.
//
// Measured reasons for the sizes are in docs/design.md, "The walks' shapes".
#ifndef PLOVRIN_WALKS_SHAPES_H
#define PLOVRIN_WALKS_SHAPES_H

#include <cstddef>
#include <cstdint>

#include "lanes/width.h"

namespace plovrin {
namespace {

// The register shape: up to few_limit observations besides the reference,
// in up to few_vectors vectors of lanes, all sums kept in registers for the
// whole pass. Two observations (one besides the reference) take the pair
// shape, and in mixed mode, in the default environment, three take the
// shape turned across (one variable per lane).
inline constexpr int few_vectors = 8;
inline constexpr int few_limit = few_vectors * lanes;

// Blocks of observations, beyond the register shape: the block's sums take
// sums_bytes of stack (two buffers in mixed mode), swept a tile of `tile`
// variables at a time; up to single_column_tiles_up_to observations (nobs,
// the reference included) the tiles are a single column.
inline constexpr std::ptrdiff_t sums_bytes = 32 * 1024;
inline constexpr std::ptrdiff_t metric_block = sums_bytes / sizeof(double);
inline constexpr std::ptrdiff_t mixed_block = sums_bytes / (2 * sizeof(double));
inline constexpr int tile = 8;
inline constexpr std::int32_t single_column_tiles_up_to = 256;

// The mixed blocks apply a tile's columns to a run of observations whose two
// sums take run_registers vector registers each, however many registers a
// vector of lanes takes (one or two).
inline constexpr int run_registers = 4;

// The register shape in mixed mode plans its variables ahead, plan_chunk at
// a time.
inline constexpr int plan_chunk = 64;

}  // namespace
}  // namespace plovrin

#endif  // PLOVRIN_WALKS_SHAPES_H
