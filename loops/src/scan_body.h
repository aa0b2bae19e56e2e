/* The scan of a piece's results one at a time: the whole scan for any
 * processor, and the tail of the AVX2 one.
 */
#ifndef PLOVRIN_LOOPS_SCAN_BODY_H
#define PLOVRIN_LOOPS_SCAN_BODY_H

#include <stdint.h>

#include "kernels.h"

static const uint64_t SCAN_MARKER = 0xBFF0000000000000u; /* PLOVRIN_UNDEFINED */
static const uint64_t SCAN_MAGNITUDE = 0x7FFFFFFFFFFFFFFFu;
static const uint64_t SCAN_INFINITY = 0x7FF0000000000000u;

static inline int64_t scan_results(const uint64_t* results, int64_t from, int64_t count,
                                   int64_t limit, int64_t* undefined, int64_t* nan) {
    int64_t r = from, markers = 0, nans = 0;
    for (; r < count; ++r) {
        const uint64_t u = results[r];
        if (u == SCAN_MARKER) {
            ++markers;
        } else if ((u & SCAN_MAGNITUDE) > SCAN_INFINITY) {
            ++nans;
        } else if (loops_order_key(u) <= limit) {
            break;
        }
    }
    *undefined += markers;
    *nan += nans;
    return r;
}

#endif
