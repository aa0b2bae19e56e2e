/* Rows of a table into a column-major block, moved as 64-bit patterns.
 *
 * Which copy runs depends on the layout alone: contiguous columns are copied
 * a column at a time; contiguous rows are transposed (the kernel of
 * kernels.h), so that every column of the block is written a cache line at
 * once; any other layout is gathered eight rows at a time.
 */
#ifndef PLOVRIN_LOOPS_COPY_H
#define PLOVRIN_LOOPS_COPY_H

#include <stdint.h>

#include "loops.h"

/* Rows [row, row + count) of `table` into rows [at, at + count) of `block`,
   whose columns are `height` rows apart. */
void loops_copy_rows(const struct loops_view* table, int64_t row, int64_t count, uint64_t* block,
                     int64_t height, int64_t at);

#endif
