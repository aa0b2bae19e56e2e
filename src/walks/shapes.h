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
// variables at a time, each column segment asked for ahead as a stream of
// its own (walks/read_ahead.h). Short columns, which fit one block, are
// swept in tiles of metric_short_tile or mixed_short_tile columns instead,
// up to metric_short_columns_up_to and mixed_short_columns_up_to
// observations (nobs, the reference included).
inline constexpr std::ptrdiff_t sums_bytes = 32 * 1024;
inline constexpr std::ptrdiff_t metric_block = sums_bytes / sizeof(double);
inline constexpr std::ptrdiff_t mixed_block = sums_bytes / (2 * sizeof(double));
inline constexpr int tile = 16;
inline constexpr std::int32_t metric_short_columns_up_to = 512;
inline constexpr std::int32_t mixed_short_columns_up_to = 320;
inline constexpr int metric_short_tile = 1;
inline constexpr int mixed_short_tile = 2;
static_assert(metric_short_columns_up_to - 1 <= metric_block &&
                  mixed_short_columns_up_to - 1 <= mixed_block,
              "short columns fit one block");

// The mixed blocks apply a tile's columns to a run of observations whose two
// sums take run_registers vector registers each, however many registers a
// vector of lanes takes (one or two).
inline constexpr int run_registers = 4;

// The register shape in mixed mode plans its variables ahead, plan_chunk at
// a time, and sweeps its observations in bands whose two sums take at most
// band_registers vector registers each. Mixed mode sweeps more
// observations that way too, band after band, as long as their sums take
// at most banded_registers vector registers each (64 observations besides
// the reference where a vector of lanes takes one register; where it takes
// two, no more than the register shape), before the blocks take over.
inline constexpr int plan_chunk = 32;
inline constexpr int band_registers = 4;
inline constexpr int banded_registers = 16;

}  // namespace
}  // namespace plovrin

#endif  // PLOVRIN_WALKS_SHAPES_H
