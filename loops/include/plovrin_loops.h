/* plovrin_loops: the loops of library calls that every host needs.
 *
 * The plovrin routine measures one reference row against the rows that follow
 * it in one column-major matrix. Hosts want more: one row against the others
 * of a table in any layout, a row from outside the table, every pair of rows,
 * many query rows against a table, and the nearest rows, on several threads.
 * These loops make the copies and the calls for them. Every value they hand
 * back has exactly the bits of ONE call of the routine on the reference row
 * followed by the other rows: each result depends only on the reference row
 * and its own row, so cutting the rows into pieces changes no bit. The loops
 * compute nothing themselves; values are moved as 64-bit patterns, so every
 * NaN payload arrives as the routine wrote it.
 *
 * The routine is reached through the address the host gives (any build of the
 * plovrin library will do). Tables are given by their first element and the
 * steps between rows and between columns, in elements: column-major (F
 * order), row-major (C order), strided and backwards layouts all work.
 *
 * Threads: the library keeps a pool of threads of its own, started when a
 * call first needs them and kept for later calls (a child of fork starts a
 * pool of its own). A call uses at most the threads it is given, the caller's
 * own among them, and fewer where the work is small; if a thread cannot be
 * started the call goes on with fewer, down to the caller's thread alone.
 *
 * Errors are return codes (below); nothing is ever thrown or printed. A call
 * that returns PLOVRIN_LOOPS_NO_MEMORY or PLOVRIN_LOOPS_INVALID has written
 * nothing. Where the routine sets errno to EDOM (a NaN Euclidean result) on
 * any thread of a call, the call leaves the caller's errno set to EDOM, as
 * one call of the routine would; otherwise the caller's errno is unchanged.
 */
#ifndef PLOVRIN_LOOPS_H
#define PLOVRIN_LOOPS_H

#include <stdint.h>

#include "plovrin.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Return codes ---------------------------------------------------- */

/* Every result is written. */
#define PLOVRIN_LOOPS_OK 0
/* The host's stop flag was seen: the call ended early and its results are
   only partly written (which ones is unspecified). A selection fed by a
   stopped call answers PLOVRIN_LOOPS_STOPPED from then on. */
#define PLOVRIN_LOOPS_STOPPED 1
/* Working memory could not be had; nothing was written. */
#define PLOVRIN_LOOPS_NO_MEMORY 2
/* An argument is out of range (a null pointer where one is needed, a
   negative count, a reference row outside the table, a misaligned table,
   sizes whose results cannot be addressed); nothing was written. */
#define PLOVRIN_LOOPS_INVALID 3

/* A short English description of a return code, e.g. for a host's error
   message; never NULL. */
const char* plovrin_loops_message(int code);

/* ---- What every call is given ---------------------------------------- */

/* The routine's type: cldaisy_ as the host found it. */
typedef void plovrin_loops_routine(const int32_t* nobs, const int32_t* nvar, const double* data,
                                   const void* ignored4, const double* weights,
                                   const void* ignored6, const int32_t* mode,
                                   const int32_t* vartype, const int32_t* metric,
                                   const void* ignored10, double* dissim);

/* How to measure: the routine and its fixed arguments. The loops only pass
   them on; the routine reads them as its own contract says. */
typedef struct plovrin_loops_measure {
    plovrin_loops_routine* routine; /* never NULL */
    int32_t nvar;                   /* columns of every table; 0 or less: every result is
                                       PLOVRIN_UNDEFINED and no table value is read */
    int32_t mode;                   /* PLOVRIN_MIXED_MODE, or any other value for metric mode */
    int32_t metric;                 /* metric mode: PLOVRIN_EUCLIDEAN, or any other value for
                                       the Manhattan distance */
    const double* weights;          /* mixed mode: nvar weights */
    const int32_t* vartype;         /* mixed mode: nvar type codes */
} plovrin_loops_measure;

/* A table of doubles in any layout: the value of row i, column j (both from
   0) is element i * row_step + j * column_step of `first`. F order is
   row_step 1, column_step rows; C order is row_step nvar, column_step 1;
   either step may be larger (a view into a larger array) or negative (a
   reversed view, `first` then being the first row's first column as seen).
   `first` is aligned to 8 bytes; it may be NULL when rows or nvar is 0. */
typedef struct plovrin_loops_table {
    const void* first;
    int64_t rows;
    int64_t row_step;
    int64_t column_step;
} plovrin_loops_table;

/* Threads, the stop flag and the progress counter of one call. A NULL run
   means one thread, no stop flag and no counter. */
typedef struct plovrin_loops_run {
    /* in: at most this many threads, the caller's included (below 1 counts
       as 1). A call uses fewer when its work is too small to gain from more,
       and never more than the processors the process may run on. */
    int32_t threads;
    /* in: NULL, or a flag that the host sets to nonzero (from any thread, or
       a signal handler) to stop the call; it is read between pieces of work,
       so a call stops within about a millisecond. */
    const volatile int32_t* stop;
    /* out: the threads that took part, the caller's included. */
    int32_t threads_used;
    /* in: NULL, or a counter to which the call adds the results it has
       made, piece by piece (with atomic additions), for a host that shows
       progress from another thread; the host sets it to 0 first. */
    volatile int64_t* done;
} plovrin_loops_run;

/* ---- One row against the others --------------------------------------- */

/* Row `reference` of `table` against every other row: results[k] receives
   the result for row k if k < reference, for row k + 1 otherwise (the
   others in row order, table->rows - 1 values). Each has the bits of one
   call of the routine on the reference row followed by the other rows. A
   table already column-major with no gaps (row_step 1, column_step rows)
   whose reference is row 0 goes to the routine as it is when the call runs
   on one thread. */
int plovrin_loops_against_row(const plovrin_loops_measure* measure,
                              const plovrin_loops_table* table, int64_t reference, double* results,
                              plovrin_loops_run* run);

/* Every row of `queries` against every row of `table`: the result for query
   q and table row i goes to results[q * results_step + i] (results_step at
   least table->rows; table->rows for scipy's cdist layout). Each has the
   bits of one call on query q followed by the table's rows. One query row
   from outside a table is the case queries->rows == 1 (its row_step is then
   not read). */
int plovrin_loops_against_queries(const plovrin_loops_measure* measure,
                                  const plovrin_loops_table* queries,
                                  const plovrin_loops_table* table, double* results,
                                  int64_t results_step, plovrin_loops_run* run);

/* ---- Every pair -------------------------------------------------------- */

/* The result for the pair of rows (i, j), i < j, of n rows: in the condensed
   layout (scipy's pdist) at plovrin_loops_condensed_index(n, i, j), in the
   square layout at i * n + j and j * n + i, with 0.0 on the diagonal. */
#define PLOVRIN_LOOPS_CONDENSED 0
#define PLOVRIN_LOOPS_SQUARE 1

/* Where entry (i, j), 0 <= i < j < n, lies in the condensed layout. */
static inline int64_t plovrin_loops_condensed_position(int64_t n, int64_t i, int64_t j) {
    return n * i - i * (i + 1) / 2 + (j - i - 1);
}
/* The same as an exported function, for hosts that cannot use the inline
   one (ctypes). */
int64_t plovrin_loops_condensed_index(int64_t n, int64_t i, int64_t j);

/* Every pair of rows of `table`: n * (n - 1) / 2 results in the condensed
   layout, or n * n in the square one. Entry (i, j), i < j, has the bits of
   one call on row i (the earlier row) followed by row j, so where both rows
   hold a NaN in the variable that decides, it carries row i's NaN; in the
   square layout (j, i) holds the same bits. */
int plovrin_loops_pairs(const plovrin_loops_measure* measure, const plovrin_loops_table* table,
                        int layout, double* results, plovrin_loops_run* run);

/* ---- The nearest rows -------------------------------------------------- */

/* A selection keeps, for each of `queries` reference rows, the k rows with
   the smallest results seen so far, in ascending order with ties in row
   order (rows are numbered by the host, see first_row below). Results that
   are the undefined marker PLOVRIN_UNDEFINED or NaN are never nearest; they
   are counted instead. A selection is fed by the calls below, once or
   chunk by chunk for a table that arrives in pieces; the results of a table
   fed in chunks are those of the whole table. The selection is chosen as
   the walk over each piece's results goes, so no vector of all results is
   ever made. One selection is fed by one call at a time. */
typedef struct plovrin_loops_nearest plovrin_loops_nearest;

/* A selection of the k nearest rows for `queries` reference rows (k may
   exceed the rows there will be; k of 0 keeps only the counts). */
int plovrin_loops_nearest_new(int64_t queries, int64_t k, plovrin_loops_nearest** selection);
void plovrin_loops_nearest_free(plovrin_loops_nearest* selection);

/* Feeds a one-query selection with row `reference` of `table` against the
   table's other rows. The table's row i is row number first_row + i (the
   reference row's own number is never chosen). */
int plovrin_loops_nearest_row(plovrin_loops_nearest* selection,
                              const plovrin_loops_measure* measure,
                              const plovrin_loops_table* table, int64_t reference,
                              int64_t first_row, plovrin_loops_run* run);

/* Feeds a selection of queries->rows queries with every query row against
   every row of `table`, row i being row number first_row + i. A streamed
   table is fed chunk by chunk with the chunk's first row number each time;
   a reference row kept from an earlier chunk is a one-row `queries`. */
int plovrin_loops_nearest_queries(plovrin_loops_nearest* selection,
                                  const plovrin_loops_measure* measure,
                                  const plovrin_loops_table* queries,
                                  const plovrin_loops_table* table, int64_t first_row,
                                  plovrin_loops_run* run);

/* The most rows any query can have now: the smaller of k and the rows fed. */
int64_t plovrin_loops_nearest_width(const plovrin_loops_nearest* selection);

/* The selection as it stands, for query q in row q of each output (every
   output may be NULL): rows[q * width + m] and values[q * width + m], m <
   counts[q], the row numbers and results of the nearest rows in ascending
   order (ties in row order); the rest of each output row holds -1 and a
   quiet NaN. undefined[q] and nan[q] count the results left out for being
   PLOVRIN_UNDEFINED or NaN. `width` is at least
   plovrin_loops_nearest_width(). The selection may be fed further after. */
int plovrin_loops_nearest_results(plovrin_loops_nearest* selection, int64_t width, int64_t* rows,
                                  double* values, int64_t* counts, int64_t* undefined,
                                  int64_t* nan);

#ifdef __cplusplus
}
#endif

#endif /* PLOVRIN_LOOPS_H */
