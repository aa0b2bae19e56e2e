/*
 * Moves table rows into a block whose columns are contiguous, choosing by the view's steps between
 * memcpy, the processor's transposing kernel and gather. A single row of a row-contiguous table
 * also goes to gather, whose last loop handles it.
 */
#include "copy.h"

#include <string.h>

#include "kernels.h"

/* Any layout: eight rows at a time, so that each column of the block gets a
   cache line of values at once. */
static void gather(const struct loops_view* t, int64_t row, int64_t count, uint64_t* block,
                   int64_t height) {
    int64_t k = 0;
    for (; k + 8 <= count; k += 8) {
        const uint64_t* source = t->first + (row + k) * t->row_step;
        for (int32_t j = 0; j < t->nvar; ++j) {
            const uint64_t* cell = source + j * t->column_step;
            /* With height 100, j 2 and k 8 this is block + 208, row 8 of column 2. */
            uint64_t* target = block + j * height + k;
            for (int r = 0; r < 8; ++r) target[r] = cell[r * t->row_step];
        }
    }
    for (; k < count; ++k) {
        const uint64_t* source = t->first + (row + k) * t->row_step;
        for (int32_t j = 0; j < t->nvar; ++j) block[j * height + k] = source[j * t->column_step];
    }
}

void loops_copy_rows(const struct loops_view* t, int64_t row, int64_t count, uint64_t* block,
                     int64_t height, int64_t at) {
    /* A negative count would turn into a huge memcpy size, and the kernels' read-ahead divides by
       nvar. */
    if (count <= 0 || t->nvar == 0) return;
    block += at;
    if (t->row_step == 1) {
        for (int32_t j = 0; j < t->nvar; ++j) {
            memcpy(block + j * height, t->first + row + j * t->column_step,
                   (size_t)count * sizeof *block);
        }
    } else if (t->column_step == 1 && count > 1) {
        /* The rows left in the table, not just count, bound the read-ahead, so it may run past
           this copy but not past the table. */
        loops_kernels()->transpose(t->first + row * t->row_step, t->row_step, t->nvar, count,
                                   t->rows - row, block, height);
    } else {
        gather(t, row, count, block, height);
    }
}
