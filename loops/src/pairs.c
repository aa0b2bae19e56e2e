/* Every pair of rows, (i, j) with i < j, each from one call on row i
 * followed by a run of later rows, so every entry has the bits of the call
 * with the earlier row as the reference.
 *
 * Reference rows go in groups [a, b). A group's pairs with the rows after it
 * are cut into tiles of columns [c, d): the tile's rows are copied once into
 * a thread's block behind one free row, and each reference row of the group
 * in turn is put there for one call over the whole tile, whose results are
 * one contiguous run of the output in either layout. The group's pairs among
 * its own rows (its triangle) are made in blocks of a few reference rows
 * against the rows after the block's first: the first row's call covers
 * exactly its pairs, each later row's call also covers a few earlier rows,
 * whose results go to a scratch run and are dropped. Work items (a group's
 * triangle or one of its tiles) are taken in turn by the threads from one
 * counter; the groups are sized so that there are enough items to finish
 * together.
 */
#include <stdlib.h>
#include <string.h>

#include "copy.h"
#include "pool.h"

struct pairs {
    const plovrin_loops_measure* measure;
    struct loops_view table;
    int64_t n;
    int square;
    double* results;
    int64_t group_rows, tile_rows, groups;
    int64_t* first_item; /* of each group, and the item count after the last */
    atomic_int_fast64_t next;
    atomic_int stopped;
    const volatile int32_t* stop;
    volatile int64_t* done;
    struct loops_memory memory;
};

static int64_t tiles_after(int64_t n, int64_t b, int64_t tile_rows) {
    return (n - b + tile_rows - 1) / tile_rows;
}

static int64_t item_count(int64_t n, int64_t group_rows, int64_t tile_rows) {
    int64_t items = 0;
    for (int64_t a = 0; a < n; a += group_rows) {
        const int64_t b = a + group_rows < n ? a + group_rows : n;
        items += 1 + tiles_after(n, b, tile_rows);
    }
    return items;
}

static double* entry(const struct pairs* p, int64_t i, int64_t j) {
    return p->results + (p->square ? i * p->n + j : plovrin_loops_condensed_position(p->n, i, j));
}

/* The block, then a scratch run of tile_rows results. */
static int64_t block_bytes(const struct pairs* p) {
    return ((p->tile_rows + 1) * p->table.nvar * 8 + 63) / 64 * 64;
}

/* Square layout: entries (j, i) from (i, j) for the pairs of reference rows
   [a, b) with rows [c, d), i < j. */
static void mirror(const struct pairs* p, int64_t a, int64_t b, int64_t c, int64_t d) {
    const int64_t n = p->n;
    for (int64_t j = c; j < d; ++j) {
        uint64_t* row = (uint64_t*)p->results + j * n;
        const uint64_t* column = (const uint64_t*)p->results + j;
        const int64_t end = b < j ? b : j;
        for (int64_t i = a; i < end; ++i) row[i] = column[i * n];
    }
}

/* The stop, looked at between the calls of an item too: an item of many
   reference rows is many calls. */
static int stopping(struct pairs* p) { return loops_stopping(&p->stopped, p->stop); }

/* Reference rows [a, b) against rows [c, d), c >= b. */
static void tile(struct pairs* p, uint64_t* block, int64_t a, int64_t b, int64_t c, int64_t d) {
    const int64_t height = d - c + 1;
    loops_copy_rows(&p->table, c, d - c, block, height, 1);
    for (int64_t i = a; i < b; ++i) {
        if (i > a && stopping(p)) return;
        loops_copy_rows(&p->table, i, 1, block, height, 0);
        loops_call(p->measure, height, block, entry(p, i, c));
        loops_count_done(p->done, d - c);
    }
    if (p->square) mirror(p, a, b, c, d);
}

/* The pairs among rows [a, b), in blocks of triangle_rows reference rows. */
static void triangle(struct pairs* p, uint64_t* block, double* scratch, int64_t a, int64_t b) {
    for (int64_t s = a; s + 1 < b; s += loops_tuning.triangle_rows) {
        const int64_t e = s + loops_tuning.triangle_rows < b ? s + loops_tuning.triangle_rows : b;
        const int64_t c = s + 1, height = b - c + 1;
        loops_copy_rows(&p->table, c, b - c, block, height, 1);
        for (int64_t i = s; i < e && i + 1 < b; ++i) {
            if (i > a && stopping(p)) return;
            loops_copy_rows(&p->table, i, 1, block, height, 0);
            if (i == s) {
                loops_call(p->measure, height, block, entry(p, i, c));
            } else {
                loops_call(p->measure, height, block, scratch);
                memcpy(entry(p, i, i + 1), scratch + (i + 1 - c), (size_t)(b - i - 1) * 8);
            }
            loops_count_done(p->done, b - i - 1);
        }
    }
    if (p->square) {
        mirror(p, a, b, a + 1, b);
        for (int64_t i = a; i < b; ++i) memset(entry(p, i, i), 0, 8);
    }
}

static void pairs_item(struct pairs* p, char* memory, int64_t item) {
    /* The group of the item: the last whose first item is not after it. */
    int64_t lo = 0, hi = p->groups;
    while (hi - lo > 1) {
        const int64_t mid = lo + (hi - lo) / 2;
        if (p->first_item[mid] <= item) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    const int64_t a = lo * p->group_rows;
    const int64_t b = a + p->group_rows < p->n ? a + p->group_rows : p->n;
    const int64_t t = item - p->first_item[lo];
    uint64_t* block = (uint64_t*)memory;
    if (t == 0) {
        triangle(p, block, (double*)(memory + block_bytes(p)), a, b);
    } else {
        const int64_t c = b + (t - 1) * p->tile_rows;
        tile(p, block, a, b, c, c + p->tile_rows < p->n ? c + p->tile_rows : p->n);
    }
}

static void pairs_work(void* context, int k) {
    struct pairs* p = context;
    char* memory = p->memory.blocks[k];
    const int64_t items = p->first_item[p->groups];
    /* The stop is looked at once a piece is taken: a call stopped is one
       that left work undone. */
    while (!atomic_load_explicit(&p->stopped, memory_order_relaxed)) {
        const int64_t item = atomic_fetch_add_explicit(&p->next, 1, memory_order_relaxed);
        if (item >= items) return;
        if (stopping(p)) return;
        pairs_item(p, memory, item);
    }
}

/* Tiles of a block's rows; groups as tall as tiles, or shorter where the
   threads need more items. */
static void cut(struct pairs* p, int threads) {
    const int64_t n = p->n;
    p->tile_rows = loops_block_rows(p->table.nvar);
    if (p->tile_rows > n - 1) p->tile_rows = n - 1 > 0 ? n - 1 : 1;
    p->group_rows = p->tile_rows;
    if (threads > 1) {
        const int64_t wanted = loops_tuning.pieces_per_thread * threads;
        const int64_t least = loops_tuning.triangle_rows;
        while (p->group_rows > least && item_count(n, p->group_rows, p->tile_rows) < wanted) {
            p->group_rows = p->group_rows / 2 > least ? p->group_rows / 2 : least;
        }
        const int64_t least_tile = loops_least_rows(p->table.nvar);
        while (p->tile_rows > least_tile && item_count(n, p->group_rows, p->tile_rows) < wanted) {
            p->tile_rows = p->tile_rows / 2 > least_tile ? p->tile_rows / 2 : least_tile;
        }
        if (p->group_rows > p->tile_rows) p->group_rows = p->tile_rows;
    }
    p->groups = (n + p->group_rows - 1) / p->group_rows;
}

int plovrin_loops_pairs(const plovrin_loops_measure* measure, const plovrin_loops_table* table,
                        int layout, double* results, plovrin_loops_run* run) {
    const struct loops_errno kept = loops_errno_keep();
    struct pairs p = {0};
    if (measure == NULL || measure->routine == NULL ||
        loops_view_of(table, measure->nvar, &p.table) != PLOVRIN_LOOPS_OK ||
        (layout != PLOVRIN_LOOPS_CONDENSED && layout != PLOVRIN_LOOPS_SQUARE)) {
        return PLOVRIN_LOOPS_INVALID;
    }
    const int64_t n = p.table.rows;
    /* n * n results must be addressable in either layout. */
    if (n > INT64_C(3037000499) || (n > 0 && results == NULL && (layout || n > 1))) {
        return PLOVRIN_LOOPS_INVALID;
    }
    p.measure = measure;
    p.n = n;
    p.square = layout == PLOVRIN_LOOPS_SQUARE;
    p.results = results;
    p.stop = run != NULL ? run->stop : NULL;
    p.done = run != NULL ? run->done : NULL;
    if (run != NULL) run->threads_used = 1;
    if (loops_stop_seen(p.stop)) return PLOVRIN_LOOPS_STOPPED;
    if (n == 0) return PLOVRIN_LOOPS_OK;
    if (n == 1) {
        if (p.square) memset(results, 0, 8);
        return PLOVRIN_LOOPS_OK;
    }

    const int64_t nvar = p.table.nvar > 0 ? p.table.nvar : 1;
    const int64_t pairs = n * (n - 1) / 2;
    const int64_t work = pairs > INT64_MAX / nvar ? INT64_MAX : pairs * nvar;
    int threads = loops_threads_for(work, run != NULL ? run->threads : 1);
    cut(&p, threads);
    p.first_item = malloc((size_t)(p.groups + 1) * sizeof *p.first_item);
    if (p.first_item == NULL) return PLOVRIN_LOOPS_NO_MEMORY;
    p.first_item[0] = 0;
    for (int64_t g = 0; g < p.groups; ++g) {
        const int64_t b = (g + 1) * p.group_rows < n ? (g + 1) * p.group_rows : n;
        p.first_item[g + 1] = p.first_item[g] + 1 + tiles_after(n, b, p.tile_rows);
    }
    if (threads > p.first_item[p.groups]) threads = (int)p.first_item[p.groups];
    if (loops_memory_get(&p.memory, threads, block_bytes(&p) + p.tile_rows * 8) == 0) {
        loops_memory_put(&p.memory);
        free(p.first_item);
        return PLOVRIN_LOOPS_NO_MEMORY;
    }
    atomic_init(&p.next, 0);
    atomic_init(&p.stopped, 0);
    int edom;
    const int used = loops_pool_run(pairs_work, &p, p.memory.count, &edom);
    loops_errno_restore(kept, edom);
    loops_memory_put(&p.memory);
    free(p.first_item);
    if (run != NULL) run->threads_used = used;
    return atomic_load(&p.stopped) ? PLOVRIN_LOOPS_STOPPED : PLOVRIN_LOOPS_OK;
}
