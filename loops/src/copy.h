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
   apart, into `target` whose columns are `height` apart; `available` rows
   (count or more) may be read from `source`. */
typedef void loops_transpose_fn(const uint64_t* source, int64_t row_step, int32_t nvar,
                                int64_t count, int64_t available, uint64_t* target, int64_t height);

/* One stream of reads keeps too few cache lines in flight to read at the
   memory's pace: the transposing copies ask for the rows this far ahead of
   the ones they copy (in bytes of values), past the end of the piece too,
   so that the next piece's first rows arrive while the routine works on
   this one. */
enum { LOOPS_READ_AHEAD_BYTES = 8192 };

/* Rows ahead of the one copied that loops_read_ahead asks for. */
static inline int64_t loops_rows_ahead(int32_t nvar) {
    const int64_t rows = LOOPS_READ_AHEAD_BYTES / ((int64_t)nvar * 8);
    return rows < 8 ? 8 : rows;
}

/* Asks for rows [from, to) of `source` (nvar contiguous values each) ahead
   of their copy. */
static inline void loops_read_ahead(const uint64_t* source, int64_t row_step, int32_t nvar,
                                    int64_t from, int64_t to) {
    for (int64_t r = from; r < to; ++r) {
        /* Addresses as integers: they are only asked for, never read. */
        const uintptr_t first = (uintptr_t)source + (uintptr_t)(r * row_step * 8);
        for (uintptr_t at = first; at < first + (uintptr_t)nvar * 8; at += 64) {
            __builtin_prefetch((const void*)at, 0, 3);
        }
    }
}
loops_transpose_fn loops_transpose_baseline;
#if defined(__x86_64__)
loops_transpose_fn loops_transpose_avx2;
#endif

#endif
