/* The k nearest rows of each query, chosen while the results are walked.
 *
 * Each query keeps up to 2k candidates and a threshold that only falls: the
 * largest of the k best when 2k are cut back to k, or the largest of any k
 * candidates of one piece; +infinity at first. A piece's results are walked
 * once by the thread that made them: the marker and NaN are counted, values
 * above the threshold are passed over (read without a lock: a stale one lets
 * more through, never fewer), and the rest go to a list of the thread's
 * own, cut to the piece's k best, then into the query's candidates: into
 * the thread's own part of the selection where that is small enough, merged
 * when the call ends, else under the query's lock. The order is the value,
 * then the row number: a total order, so the rows chosen do not depend on
 * which thread walked which piece, nor in which order the chunks came.
 */
#ifndef PLOVRIN_LOOPS_SELECTION_H
#define PLOVRIN_LOOPS_SELECTION_H

#include <stdint.h>

#include "loops.h"

struct loops_candidate {
    double value;
    int64_t row;
};

/* Makes room for `rows` more rows per query before a call feeds them;
   PLOVRIN_LOOPS_NO_MEMORY leaves the selection as it was. */
int loops_selection_reserve(plovrin_loops_nearest* selection, int64_t rows);

/* Counts the rows a finished call fed, or marks a stopped one. */
void loops_selection_fed(plovrin_loops_nearest* selection, int64_t rows, int stopped);

/* Whether a call may feed the selection: PLOVRIN_LOOPS_OK, or the code it
   answers (PLOVRIN_LOOPS_STOPPED once a feed was stopped). */
int loops_selection_usable(const plovrin_loops_nearest* selection);

/* A thread's own part of a selection during one call: its candidates for
   each query, kept apart from the other threads' (no lock, no waiting for
   one) and merged into the selection when the call has ended. Worth its
   memory where it is small: loops_part_bytes says how large it would be
   for a call of `rows` rows, or 0 where the threads take into the
   selection itself, under each query's lock. */
struct loops_part;
int64_t loops_part_bytes(const plovrin_loops_nearest* selection, int64_t rows);
struct loops_part* loops_part_start(const plovrin_loops_nearest* selection, int64_t rows,
                                    void* memory);
void loops_part_merge(plovrin_loops_nearest* selection, const struct loops_part* part);

/* The walk over `count` results of query q, into the thread's part or (when
   NULL) into the selection: result s is for row number first_row + s, or
   first_row + s + 1 from s = skip on (the row left out of the results).
   `local` has room for `count` candidates. */
void loops_selection_take(plovrin_loops_nearest* selection, struct loops_part* part, int64_t q,
                          const double* values, int64_t count, int64_t first_row, int64_t skip,
                          struct loops_candidate* local);

int64_t loops_selection_queries(const plovrin_loops_nearest* selection);

#endif
