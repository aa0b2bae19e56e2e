/* What the loops share: a table as the copies read it, the call of the
 * routine, the rules that cut work into pieces and choose the threads, and
 * the memory each thread of a call works in.
 */
#ifndef PLOVRIN_LOOPS_LOOPS_H
#define PLOVRIN_LOOPS_LOOPS_H

#include <stdatomic.h>
#include <stddef.h>
#include <stdint.h>

/* The interface is what the shared library exports; all else is hidden. */
#if !defined(_WIN32)
#pragma GCC visibility push(default)
#endif
#include "plovrin_loops.h"
#if !defined(_WIN32)
#pragma GCC visibility pop
#endif
#include "tuning.h"

/* A table checked and seen as 64-bit patterns, with its column count. */
struct loops_view {
    const uint64_t* first;
    int64_t rows, row_step, column_step;
    int32_t nvar; /* the measure's, 0 when it is negative: no value is read */
};

/* PLOVRIN_LOOPS_OK, or PLOVRIN_LOOPS_INVALID for a table that cannot be one. */
int loops_view_of(const plovrin_loops_table* table, int32_t nvar, struct loops_view* view);

/* The one-row view of row `row` of `view`. */
struct loops_view loops_row_of(const struct loops_view* view, int64_t row);

/* One call of the routine on `nobs` rows of `block` (column-major, leading
   dimension nobs), nobs - 1 results at `out`. */
void loops_call(const plovrin_loops_measure* measure, int64_t nobs, const uint64_t* block,
                double* out);

/* The threads for `work` (values the routine reads) when the host allows
   `requested`. */
int loops_threads_for(int64_t work, int32_t requested);

/* Pieces of at most `rows` rows each over `total` rows, shortened (down to
   loops_least_rows) so that `groups` * pieces reaches the pieces wanted for
   `threads`. */
int64_t loops_piece_rows(int64_t total, int64_t rows, int64_t groups, int threads, int32_t nvar);

/* The rows of the shortest piece of `nvar` columns worth a call. */
int64_t loops_least_rows(int32_t nvar);

/* Rows of a copy block of `nvar` columns within the block budget. */
int64_t loops_block_rows(int32_t nvar);

/* Adds `results` to the host's progress counter, if it gave one. */
static inline void loops_count_done(volatile int64_t* done, int64_t results) {
    if (done != NULL) __atomic_fetch_add(done, results, __ATOMIC_RELAXED);
}

static inline int loops_stop_seen(const volatile int32_t* stop) {
    return stop != NULL && __atomic_load_n(stop, __ATOMIC_RELAXED) != 0;
}

/* Whether the host's stop is seen; if so the call's `stopped` is set, so that
   every thread of the call ends after the piece it is on. */
static inline int loops_stopping(atomic_int* stopped, const volatile int32_t* stop) {
    if (!loops_stop_seen(stop)) return 0;
    atomic_store_explicit(stopped, 1, memory_order_relaxed);
    return 1;
}

/* Per thread working memory of a call, in one allocation each: `count`
   blocks of `bytes`. Fewer than asked when memory runs short (at least 1,
   or 0 when not even one could be had). */
struct loops_memory {
    void** blocks;
    int count;
};
int loops_memory_get(struct loops_memory* memory, int count, int64_t bytes);
void loops_memory_put(struct loops_memory* memory);

/* errno as one routine call leaves it: the caller's own, or EDOM. */
struct loops_errno {
    int saved;
};
struct loops_errno loops_errno_keep(void);
void loops_errno_restore(struct loops_errno kept, int edom);

#endif
