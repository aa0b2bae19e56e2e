/* The k nearest rows of each query, chosen while the results are walked.
 *
 * Each query keeps up to 2k candidates and a threshold: the largest of the k
 * best once 2k have been held and cut back to k, +infinity before. A piece's
 * results are walked once by the thread that made them: the marker and NaN
 * are counted, values above the threshold (read without a lock: it only
 * falls, so a stale one lets more through, never fewer) are passed over, and
 * the rest go to a list of the thread's own, cut to the piece's k best. Only
 * that list is merged under the query's lock. The order is the value, then
 * the row number: a total order, so the rows chosen do not depend on which
 * thread walked which piece, nor in which order the chunks came.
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

/* The walk over `count` results of query q: result s is for row number
   first_row + s, or first_row + s + 1 from s = skip on (the row left out
   of the results). `local` has room for `count` candidates. */
void loops_selection_take(plovrin_loops_nearest* selection, int64_t q, const double* values,
                          int64_t count, int64_t first_row, int64_t skip,
                          struct loops_candidate* local);

int64_t loops_selection_queries(const plovrin_loops_nearest* selection);

#endif
