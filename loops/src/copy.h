/* Rows of a table into a column-major block, moved as 64-bit patterns.
 *
 * Which copy runs depends on the layout alone: contiguous columns are copied
 * a column at a time; contiguous rows are transposed eight rows by four
 * columns at a time (AVX2 where the processor has it, two by two with SSE2
 * otherwise), so that every column of the block is written a cache line at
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

/* Contiguous rows (column step 1), `count` of them from `source`, `row_step`
   apart, into `target` whose columns are `height` apart. */
typedef void loops_transpose_fn(const uint64_t* source, int64_t row_step, int32_t nvar,
                                int64_t count, uint64_t* target, int64_t height);
loops_transpose_fn loops_transpose_baseline;
#if defined(__x86_64__)
loops_transpose_fn loops_transpose_avx2;
#endif

#endif
