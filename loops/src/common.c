/*
 * Shared groundwork for the walks: it turns a host's table into a checked view, passes blocks to
 * the routine, decides how many threads and how many rows a piece gets, and hands out one memory
 * block per thread. A walk first makes its view, then asks for threads, then for the piece size,
 * since the cut depends on the thread count. The sizing functions read their limits from one
 * shared tuning structure.
 */
#include <errno.h>
#include <stdlib.h>

#include "loops.h"
#include "memory.h"
#include "platform.h"
#include "pool.h"

/* The routine's type is cldaisy_'s. */
_Static_assert(_Generic(&cldaisy_, plovrin_loops_routine* : 1, default : 0),
               "plovrin_loops_routine is not the type of cldaisy_");

/* Sizes count table values, not bytes: a block of 1 << 15 values takes 256 KiB. With
   direct_advantage 3, a direct call is given up for threads only from 3 * 2 * 2^20 = 6291456
   values of work. */
struct loops_tuning loops_tuning = {
    .block_elements = 1 << 15,
    .least_piece_elements = 1 << 12,
    .pieces_per_thread = 8,
    .work_per_thread = 1 << 20,
    .direct_advantage = 3,
    .least_group_queries = 16,
    .triangle_rows = 16,
    .part_bytes = 1 << 20,
    .direct_stoppable_elements = INT64_C(1) << 27,
};

int loops_view_of(const plovrin_loops_table* table, int32_t nvar, struct loops_view* view) {
    if (table == NULL || table->rows < 0) return PLOVRIN_LOOPS_INVALID;
    view->first = table->first;
    view->rows = table->rows;
    view->row_step = table->row_step;
    view->column_step = table->column_step;
    /* A negative count becomes 0 here, so sizes computed from the view cannot go negative. */
    view->nvar = nvar > 0 ? nvar : 0;
    if (view->rows > 0 && view->nvar > 0) {
        if (view->first == NULL || (uintptr_t)view->first % sizeof(uint64_t) != 0) {
            return PLOVRIN_LOOPS_INVALID;
        }
    }
    return PLOVRIN_LOOPS_OK;
}

struct loops_view loops_row_of(const struct loops_view* view, int64_t row) {
    struct loops_view one = *view;
    one.first = view->first + row * view->row_step;
    one.rows = 1;
    return one;
}

void loops_call(const plovrin_loops_measure* m, int64_t nobs, const uint64_t* block, double* out) {
    /* The narrowing needs nobs to fit in 32 bits; callers keep to that by block size or by their
       own check. */
    const int32_t n = (int32_t)nobs;
    m->routine(&n, &m->nvar, (const double*)block, NULL, m->weights, NULL, &m->mode, m->vartype,
               &m->metric, NULL, out);
}

int loops_threads_for(int64_t work, int32_t requested) {
    int64_t threads = requested < 1 ? 1 : requested;
    const int limit = loops_pool_thread_limit();
    if (threads > limit) threads = limit;
    /* Rounded down, so each thread has a full share: work of 5000000 feeds 4 threads, and less
       than one share still gives 1. */
    const int64_t fed = work / loops_tuning.work_per_thread;
    if (threads > fed) threads = fed;
    return threads < 1 ? 1 : (int)threads;
}

int64_t loops_block_rows(int32_t nvar) {
    /* One row is held back for the reference: 10 variables give 32768 / 10 - 1 = 3275 rows. */
    const int64_t rows = loops_tuning.block_elements / (nvar > 0 ? nvar : 1) - 1;
    return rows < 1 ? 1 : rows;
}

int64_t loops_least_rows(int32_t nvar) {
    const int64_t per_row = nvar > 0 ? nvar : 1;
    const int64_t rows = (loops_tuning.least_piece_elements + per_row - 1) / per_row;
    return rows < 1 ? 1 : rows;
}

/* For 10000 rows of 10 variables, one group and 2 threads, 16 pieces are wanted, so 3275 rows
   shrink to 625, above the least of 410. */
int64_t loops_piece_rows(int64_t total, int64_t rows, int64_t groups, int threads, int32_t nvar) {
    if (rows > total) rows = total;
    const int64_t least = loops_least_rows(nvar);
    if (threads <= 1 || rows <= least) return rows < 1 ? 1 : rows;
    const int64_t wanted = loops_tuning.pieces_per_thread * threads;
    const int64_t pieces = (wanted + groups - 1) / groups;
    int64_t shorter = (total + pieces - 1) / pieces;
    if (shorter < least) shorter = least;
    return shorter < rows ? shorter : rows;
}

/* Getting fewer blocks than asked is no failure: the count returned caps the threads. After 0 the
   pointer array may still be held, so loops_memory_put is due then too. */
int loops_memory_get(struct loops_memory* memory, int count, int64_t bytes) {
    memory->count = 0;
    memory->blocks = malloc((size_t)count * sizeof *memory->blocks);
    if (memory->blocks == NULL) return 0;
    while (memory->count < count) {
        void* block = loops_block_get(bytes);
        if (block == NULL) break;
        memory->blocks[memory->count++] = block;
    }
    return memory->count;
}

void loops_memory_put(struct loops_memory* memory) {
    for (int k = 0; k < memory->count; ++k) loops_block_put(memory->blocks[k]);
    free(memory->blocks);
    memory->blocks = NULL;
    memory->count = 0;
}

struct loops_errno loops_errno_keep(void) {
    struct loops_errno kept = {errno};
    return kept;
}

/* Undoes whatever the call's own work did to errno, unless EDOM must reach the caller. */
void loops_errno_restore(struct loops_errno kept, int edom) { errno = edom ? EDOM : kept.saved; }

const char* plovrin_loops_message(int code) {
    switch (code) {
        case PLOVRIN_LOOPS_OK:
            return "done";
        case PLOVRIN_LOOPS_STOPPED:
            return "stopped before the end";
        case PLOVRIN_LOOPS_NO_MEMORY:
            return "not enough memory";
        case PLOVRIN_LOOPS_INVALID:
            return "an argument is out of range";
        default:
            return "unknown return code";
    }
}

int64_t plovrin_loops_condensed_index(int64_t n, int64_t i, int64_t j) {
    return plovrin_loops_condensed_position(n, i, j);
}
