/* The two jobs of the loops that are compiled once per instruction set
 * (kernels_baseline.c, and kernels_avx2.c for x86-64 processors with AVX2):
 * the transposing copy of contiguous rows, and the scan of a piece's results
 * for the nearest rows. kernels.c chooses one set, once.
 */
#ifndef PLOVRIN_LOOPS_KERNELS_H
#define PLOVRIN_LOOPS_KERNELS_H

#include <stdint.h>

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

/* Asks for the eight rows that lie LOOPS_READ_AHEAD_BYTES ahead of row k of
   `source` (nvar contiguous values each, `available` rows in all), when the
   copy of rows k to k + 7 begins. */
static inline void loops_read_ahead(const uint64_t* source, int64_t row_step, int32_t nvar,
                                    int64_t k, int64_t available) {
    int64_t from = LOOPS_READ_AHEAD_BYTES / ((int64_t)nvar * 8);
    from = k + (from < 8 ? 8 : from);
    const int64_t to = from + 8 < available ? from + 8 : available;
    for (int64_t r = from; r < to; ++r) {
        /* Addresses as integers: they are only asked for, never read. */
        const uintptr_t first = (uintptr_t)source + (uintptr_t)(r * row_step * 8);
        for (uintptr_t at = first; at < first + (uintptr_t)nvar * 8; at += 64) {
            __builtin_prefetch((const void*)at, 0, 3);
        }
    }
}

/* The scan of results [from, count) of a piece (as 64-bit patterns): counts
   the undefined marker and NaN into *undefined and *nan up to the first
   result that may be among the nearest (neither of those, and no larger
   than the value whose order key is `limit`, see loops_order_key), and
   returns its position, or count when there is none. */
typedef int64_t loops_scan_fn(const uint64_t* results, int64_t from, int64_t count, int64_t limit,
                              int64_t* undefined, int64_t* nan);

/* The order of doubles that are not NaN as signed integers: larger values
   have larger keys (-0.0 comes just before +0.0). */
static inline int64_t loops_order_key(uint64_t bits) {
    return (int64_t)(bits ^ ((uint64_t)((int64_t)bits >> 63) >> 1));
}

struct loops_kernels {
    loops_transpose_fn* transpose;
    loops_scan_fn* scan;
};

/* The kernels for this processor. */
const struct loops_kernels* loops_kernels(void);

extern const struct loops_kernels loops_kernels_baseline;
#if defined(__x86_64__)
extern const struct loops_kernels loops_kernels_avx2;
#endif

#endif
