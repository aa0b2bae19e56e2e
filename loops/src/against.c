/* One reference row, or many query rows, against the rows of a table: the
 * results in place, or walked into a selection of the nearest.
 *
 * The table's rows that get results (all of them, or all but the reference
 * row) are cut into pieces; a piece is copied into a thread's block behind
 * one free row, and each query in turn is put in that row for one call over
 * the whole piece. Queries share a copy in groups, so a piece is read from
 * the table once per group. Work items are (piece, group of queries) pairs,
 * taken in turn by the threads from one counter.
 */
#include <errno.h>
#include <string.h>

#include "copy.h"
#include "memory.h"
#include "pool.h"
#include "selection.h"

struct walk {
    const plovrin_loops_measure* measure;
    struct loops_view table, queries;
    int64_t skip;   /* the table row left out of the results, or INT64_MAX */
    int64_t others; /* results per query */
    /* Results in place, or into a selection. */
    double* results;
    int64_t results_step;
    plovrin_loops_nearest* selection;
    int64_t first_row;
    /* The cut. */
    int64_t piece_rows, group_queries, groups, items;
    atomic_int_fast64_t next;
    atomic_int stopped;
    const volatile int32_t* stop;
    volatile int64_t* done;
    struct loops_memory memory;
};

/* A thread's memory: the block, then (for a selection) the piece's results,
   the piece's candidates and the thread's part of the selection. */
struct slot {
    uint64_t* block;
    double* results;
    struct loops_candidate* candidates;
    struct loops_part* part;
};

/* Values the routine reads: one per variable of every result. */
static int64_t work_of(const struct walk* w) {
    const int64_t q = w->queries.rows, nvar = w->table.nvar > 0 ? w->table.nvar : 1;
    if (q == 0 || w->others == 0) return 0;
    return q > INT64_MAX / w->others / nvar ? INT64_MAX : q * w->others * nvar;
}

static int64_t block_bytes(const struct walk* w) {
    return (w->piece_rows + 1) * w->table.nvar * (int64_t)sizeof(uint64_t);
}

static int64_t rounded(int64_t bytes) { return (bytes + 63) / 64 * 64; }

static int64_t part_offset(const struct walk* w) {
    return rounded(block_bytes(w)) + rounded(w->piece_rows * 8) +
           rounded(w->piece_rows * (int64_t)sizeof(struct loops_candidate));
}

static int64_t slot_bytes(const struct walk* w) {
    if (w->selection == NULL) return rounded(block_bytes(w));
    return part_offset(w) + loops_part_bytes(w->selection, w->others);
}

/* Thread k's memory, its part of a selection started. */
static struct slot slot_of(const struct walk* w, int k) {
    char* memory = w->memory.blocks[k];
    struct slot s = {(uint64_t*)memory, NULL, NULL, NULL};
    if (w->selection != NULL) {
        s.results = (double*)(memory + rounded(block_bytes(w)));
        s.candidates = (struct loops_candidate*)(memory + rounded(block_bytes(w)) +
                                                 rounded(w->piece_rows * 8));
        if (loops_part_bytes(w->selection, w->others) > 0) {
            s.part = loops_part_start(w->selection, w->others, memory + part_offset(w));
        }
    }
    return s;
}

/* Result slots [a, b) into rows 1.. of the block: slot s is table row s, or
   s + 1 from the left-out row on. */
static void copy_piece(const struct walk* w, int64_t a, int64_t b, uint64_t* block,
                       int64_t height) {
    const int64_t before = w->skip <= a ? 0 : w->skip >= b ? b - a : w->skip - a;
    loops_copy_rows(&w->table, a, before, block, height, 1);
    loops_copy_rows(&w->table, a + before + 1, b - a - before, block, height, 1 + before);
}

static void walk_item(struct walk* w, const struct slot* s, int64_t item) {
    const int64_t piece = item / w->groups, group = item % w->groups;
    const int64_t a = piece * w->piece_rows;
    const int64_t b = a + w->piece_rows < w->others ? a + w->piece_rows : w->others;
    const int64_t height = b - a + 1;
    copy_piece(w, a, b, s->block, height);
    const int64_t first = group * w->group_queries;
    const int64_t end =
        first + w->group_queries < w->queries.rows ? first + w->group_queries : w->queries.rows;
    for (int64_t q = first; q < end; ++q) {
        /* An item of many queries is many calls: the stop is seen between
           them too. */
        if (q > first && loops_stopping(&w->stopped, w->stop)) return;
        loops_copy_rows(&w->queries, q, 1, s->block, height, 0);
        if (w->selection == NULL) {
            loops_call(w->measure, height, s->block, w->results + q * w->results_step + a);
        } else {
            loops_call(w->measure, height, s->block, s->results);
            const int64_t skip = w->skip == INT64_MAX ? INT64_MAX : w->skip - a;
            loops_selection_take(w->selection, s->part, q, s->results, b - a, w->first_row + a,
                                 skip, s->candidates);
        }
        loops_count_done(w->done, b - a);
    }
}

static void walk_work(void* context, int k) {
    struct walk* w = context;
    const struct slot s = slot_of(w, k);
    /* The stop is looked at once a piece is taken: a call stopped is one
       that left work undone. */
    while (!atomic_load_explicit(&w->stopped, memory_order_relaxed)) {
        const int64_t item = atomic_fetch_add_explicit(&w->next, 1, memory_order_relaxed);
        if (item >= w->items) return;
        if (loops_stopping(&w->stopped, w->stop)) return;
        walk_item(w, &s, item);
    }
}

/* Cuts the work and runs it: PLOVRIN_LOOPS_OK, STOPPED or NO_MEMORY;
   `edom` tells whether a call left errno EDOM. */
static int run_walk(struct walk* w, plovrin_loops_run* run, int* edom) {
    const int64_t q = w->queries.rows;
    w->stop = run != NULL ? run->stop : NULL;
    w->done = run != NULL ? run->done : NULL;
    *edom = 0;
    if (run != NULL) run->threads_used = 1;
    if (loops_stop_seen(w->stop)) return PLOVRIN_LOOPS_STOPPED;
    if (q == 0 || w->others == 0) return PLOVRIN_LOOPS_OK;

    int threads = loops_threads_for(work_of(w), run != NULL ? run->threads : 1);
    const int64_t block_rows = loops_block_rows(w->table.nvar);
    int64_t pieces = (w->others + block_rows - 1) / block_rows;
    /* Queries split into groups where there are too few pieces for the
       threads, each group large enough to share its copy well. */
    w->groups = 1;
    if (threads > 1 && pieces < loops_tuning.pieces_per_thread * threads) {
        const int64_t wanted = (loops_tuning.pieces_per_thread * threads + pieces - 1) / pieces;
        const int64_t most =
            (q + loops_tuning.least_group_queries - 1) / loops_tuning.least_group_queries;
        w->groups = wanted < most ? wanted : most;
    }
    w->group_queries = (q + w->groups - 1) / w->groups;
    w->groups = (q + w->group_queries - 1) / w->group_queries;
    w->piece_rows = loops_piece_rows(w->others, block_rows, w->groups, threads, w->table.nvar);
    pieces = (w->others + w->piece_rows - 1) / w->piece_rows;
    w->items = pieces * w->groups;
    if (threads > w->items) threads = (int)w->items;

    if (loops_memory_get(&w->memory, threads, slot_bytes(w)) == 0) {
        loops_memory_put(&w->memory);
        return PLOVRIN_LOOPS_NO_MEMORY;
    }
    atomic_init(&w->next, 0);
    atomic_init(&w->stopped, 0);
    const int used = loops_pool_run(walk_work, w, w->memory.count, edom);
    const int stopped = atomic_load(&w->stopped);
    /* The threads that took part started their parts of the selection. */
    if (!stopped && w->selection != NULL && loops_part_bytes(w->selection, w->others) > 0) {
        for (int k = 0; k < used; ++k) {
            loops_part_merge(w->selection, (const struct loops_part*)((char*)w->memory.blocks[k] +
                                                                      part_offset(w)));
        }
    }
    loops_memory_put(&w->memory);
    if (run != NULL) run->threads_used = used;
    return stopped ? PLOVRIN_LOOPS_STOPPED : PLOVRIN_LOOPS_OK;
}

/* A column-major table with no gaps whose reference is its first row goes
   to the routine as it is, when one thread is to make the call and the call
   is short enough for a host that may stop it. */
static int direct(const struct walk* w, const plovrin_loops_run* run) {
    const struct loops_view* t = &w->table;
    if (w->skip != 0 || t->rows > INT32_MAX) return 0;
    if (t->nvar > 0 && t->row_step != 1) return 0;
    if (t->nvar > 1 && t->column_step != t->rows) return 0;
    const int64_t elements = w->others * (t->nvar > 0 ? t->nvar : 1);
    if (run != NULL && run->stop != NULL && elements > loops_tuning.direct_stoppable_elements) {
        return 0;
    }
    return loops_threads_for(work_of(w) / loops_tuning.direct_advantage,
                             run != NULL ? run->threads : 1) == 1;
}

/* The routine's own matrix walked into a selection: one direct call, whose
   results are then walked a block at a time. */
static int direct_walk(struct walk* w, plovrin_loops_run* run, int* edom) {
    enum { TAKEN = 4096 };
    *edom = 0;
    if (run != NULL) run->threads_used = 1;
    if (loops_stop_seen(run != NULL ? run->stop : NULL)) return PLOVRIN_LOOPS_STOPPED;
    double* results = loops_block_get(w->others * (int64_t)sizeof *results);
    struct loops_candidate* local = loops_block_get(TAKEN * (int64_t)sizeof *local);
    if (results == NULL || local == NULL) {
        loops_block_put(results);
        loops_block_put(local);
        return PLOVRIN_LOOPS_NO_MEMORY;
    }
    errno = 0;
    loops_call(w->measure, w->table.rows, w->table.first, results);
    *edom = errno == EDOM;
    for (int64_t a = 0; a < w->others; a += TAKEN) {
        const int64_t count = w->others - a < TAKEN ? w->others - a : TAKEN;
        loops_selection_take(w->selection, NULL, 0, results + a, count, w->first_row + a + 1,
                             INT64_MAX, local);
    }
    loops_count_done(run != NULL ? run->done : NULL, w->others);
    loops_block_put(results);
    loops_block_put(local);
    return PLOVRIN_LOOPS_OK;
}

static int valid_measure(const plovrin_loops_measure* m) { return m != NULL && m->routine != NULL; }

/* A walk of one reference row, row `reference` of `table`, over the others. */
static int row_walk(struct walk* w, const plovrin_loops_measure* m,
                    const plovrin_loops_table* table, int64_t reference) {
    if (!valid_measure(m) || loops_view_of(table, m->nvar, &w->table) != PLOVRIN_LOOPS_OK ||
        reference < 0 || reference >= w->table.rows) {
        return PLOVRIN_LOOPS_INVALID;
    }
    w->measure = m;
    w->queries = loops_row_of(&w->table, reference);
    w->skip = reference;
    w->others = w->table.rows - 1;
    return PLOVRIN_LOOPS_OK;
}

/* A walk of every row of `queries` over every row of `table`. */
static int queries_walk(struct walk* w, const plovrin_loops_measure* m,
                        const plovrin_loops_table* queries, const plovrin_loops_table* table) {
    if (!valid_measure(m) || loops_view_of(table, m->nvar, &w->table) != PLOVRIN_LOOPS_OK ||
        loops_view_of(queries, m->nvar, &w->queries) != PLOVRIN_LOOPS_OK) {
        return PLOVRIN_LOOPS_INVALID;
    }
    w->measure = m;
    w->skip = INT64_MAX;
    w->others = w->table.rows;
    return PLOVRIN_LOOPS_OK;
}

int plovrin_loops_against_row(const plovrin_loops_measure* measure,
                              const plovrin_loops_table* table, int64_t reference, double* results,
                              plovrin_loops_run* run) {
    struct walk w = {0};
    if (row_walk(&w, measure, table, reference) != PLOVRIN_LOOPS_OK ||
        (w.others > 0 && results == NULL)) {
        return PLOVRIN_LOOPS_INVALID;
    }
    w.results = results;
    const struct loops_errno kept = loops_errno_keep();
    if (w.others > 0 && direct(&w, run)) {
        if (run != NULL) run->threads_used = 1;
        if (loops_stop_seen(run != NULL ? run->stop : NULL)) return PLOVRIN_LOOPS_STOPPED;
        loops_call(measure, w.table.rows, w.table.first, results);
        loops_count_done(run != NULL ? run->done : NULL, w.others);
        return PLOVRIN_LOOPS_OK;
    }
    int edom;
    const int code = run_walk(&w, run, &edom);
    loops_errno_restore(kept, edom);
    return code;
}

int plovrin_loops_against_queries(const plovrin_loops_measure* measure,
                                  const plovrin_loops_table* queries,
                                  const plovrin_loops_table* table, double* results,
                                  int64_t results_step, plovrin_loops_run* run) {
    struct walk w = {0};
    if (queries_walk(&w, measure, queries, table) != PLOVRIN_LOOPS_OK) return PLOVRIN_LOOPS_INVALID;
    const int64_t q = w.queries.rows, n = w.others;
    if (q > 0 && n > 0) {
        if (results == NULL || (q > 1 && results_step < n)) return PLOVRIN_LOOPS_INVALID;
        if (q > 1 && results_step > (INT64_MAX - n) / (q - 1)) return PLOVRIN_LOOPS_INVALID;
    }
    w.results = results;
    w.results_step = results_step;
    const struct loops_errno kept = loops_errno_keep();
    int edom;
    const int code = run_walk(&w, run, &edom);
    loops_errno_restore(kept, edom);
    return code;
}

/* Feeds a selection: room first, so that a call without memory leaves it as
   it was. */
static int feed(struct walk* w, plovrin_loops_nearest* selection, int64_t first_row,
                plovrin_loops_run* run) {
    if (w->queries.rows != loops_selection_queries(selection)) return PLOVRIN_LOOPS_INVALID;
    if (w->others > 0 && first_row > INT64_MAX - w->table.rows) return PLOVRIN_LOOPS_INVALID;
    const struct loops_errno kept = loops_errno_keep();
    if (loops_selection_reserve(selection, w->others) != PLOVRIN_LOOPS_OK) {
        loops_errno_restore(kept, 0);
        return PLOVRIN_LOOPS_NO_MEMORY;
    }
    w->selection = selection;
    w->first_row = first_row;
    int edom;
    /* The direct call's results are a block of their own: where they would
       not be kept for the next call, or cannot be had, the walk goes in
       pieces. */
    int code = PLOVRIN_LOOPS_NO_MEMORY;
    if (direct(w, run) && w->others * (int64_t)sizeof(double) <= LOOPS_KEPT_BYTES) {
        code = direct_walk(w, run, &edom);
    }
    if (code == PLOVRIN_LOOPS_NO_MEMORY) code = run_walk(w, run, &edom);
    loops_errno_restore(kept, edom);
    if (code != PLOVRIN_LOOPS_NO_MEMORY) {
        loops_selection_fed(selection, w->others, code == PLOVRIN_LOOPS_STOPPED);
    }
    return code;
}

int plovrin_loops_nearest_row(plovrin_loops_nearest* selection,
                              const plovrin_loops_measure* measure,
                              const plovrin_loops_table* table, int64_t reference,
                              int64_t first_row, plovrin_loops_run* run) {
    const int usable = loops_selection_usable(selection);
    if (usable != PLOVRIN_LOOPS_OK) return usable;
    struct walk w = {0};
    if (row_walk(&w, measure, table, reference) != PLOVRIN_LOOPS_OK) return PLOVRIN_LOOPS_INVALID;
    return feed(&w, selection, first_row, run);
}

int plovrin_loops_nearest_queries(plovrin_loops_nearest* selection,
                                  const plovrin_loops_measure* measure,
                                  const plovrin_loops_table* queries,
                                  const plovrin_loops_table* table, int64_t first_row,
                                  plovrin_loops_run* run) {
    const int usable = loops_selection_usable(selection);
    if (usable != PLOVRIN_LOOPS_OK) return usable;
    struct walk w = {0};
    if (queries_walk(&w, measure, queries, table) != PLOVRIN_LOOPS_OK) return PLOVRIN_LOOPS_INVALID;
    return feed(&w, selection, first_row, run);
}
