/* Loops of library calls for the Python package's threads.
 *
 * A thread of the package hands one of these a whole share of its work, so
 * it gives up the interpreter lock once for the share instead of once per
 * call: the copies behind the reference row and the calls all run here. The
 * routine is reached through the address the package loaded it at, so any
 * build of the library will do. Values are moved as 64-bit patterns, never
 * as doubles, so no bit of a NaN changes on the way.
 *
 * A matrix is given by its first element and the steps, in elements, from
 * one row and from one column to the next: any numpy layout of float64.
 */
#include <stdint.h>
#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "plovrin.h"

typedef __typeof__(cldaisy_) routine_t;

#define EXPORTED __attribute__((visibility("default")))

/* The eleven arguments of every call, as the package gives them; the
 * number of observations (the first), the data (the third) and the results
 * (the last) are set here for each call. */
enum { ARGUMENTS = 11 };

struct matrix {
    const uint64_t* first;
    int64_t row_step, column_step;
    int32_t nvar;
};

/* Rows [row, row + count) of `m` into rows [at, at + count) of `block`,
 * column-major with `height` rows. */
static void copy_rows(const struct matrix* m, int64_t row, int64_t count, uint64_t* block,
                      int64_t height, int64_t at) {
    if (count == 0) return;
    if (m->row_step == 1) {
        for (int32_t j = 0; j < m->nvar; ++j)
            memcpy(block + j * height + at, m->first + row + j * m->column_step,
                   (size_t)count * sizeof *block);
        return;
    }
    /* Eight rows at a time, read side by side, so that each column of the
     * block is written a cache line at once; where a row's values are
     * contiguous, two columns at a time. */
    int64_t k = 0;
    for (; k + 8 <= count; k += 8) {
        const uint64_t* source = m->first + (row + k) * m->row_step;
        int32_t j = 0;
#if defined(__SSE2__)
        if (m->column_step == 1) {
            for (; j + 2 <= m->nvar; j += 2) {
                uint64_t *left = block + j * height + at + k, *right = left + height;
                for (int r = 0; r < 8; r += 2) {
                    __m128i upper = _mm_loadu_si128((const __m128i*)(source + r * m->row_step + j));
                    __m128i lower =
                        _mm_loadu_si128((const __m128i*)(source + (r + 1) * m->row_step + j));
                    _mm_storeu_si128((__m128i*)(left + r), _mm_unpacklo_epi64(upper, lower));
                    _mm_storeu_si128((__m128i*)(right + r), _mm_unpackhi_epi64(upper, lower));
                }
            }
        }
#endif
        for (; j < m->nvar; ++j) {
            const uint64_t* cell = source + j * m->column_step;
            uint64_t* target = block + j * height + at + k;
            for (int r = 0; r < 8; ++r) target[r] = cell[r * m->row_step];
        }
    }
    for (; k < count; ++k) {
        const uint64_t* source = m->first + (row + k) * m->row_step;
        for (int32_t j = 0; j < m->nvar; ++j)
            block[j * height + at + k] = source[j * m->column_step];
    }
}

static void call(routine_t* routine, void* const fixed[ARGUMENTS], int32_t nobs,
                 const uint64_t* block, double* results) {
    const void* a[ARGUMENTS];
    memcpy(a, fixed, sizeof a);
    routine(&nobs, a[1], (const double*)block, a[3], a[4], a[5], a[6], a[7], a[8], a[9], results);
}

/* Results of one row against all, in `results` at their own positions:
 * slot k is row k before the reference row and row k + 1 after it. The
 * `others` slots are cut into pieces of `piece` rows, which go behind the
 * reference row in `buffer`, (piece + 1) * nvar doubles, one call each.
 * Every thread that shares the work calls this once with a buffer of its
 * own and the same `next`, the number of the next piece to take (0 at the
 * start): threads that start late or run slow take fewer pieces. */
EXPORTED void plovrin_against_rows(routine_t* routine, void* const fixed[ARGUMENTS],
                                   const void* first, int64_t row_step, int64_t column_step,
                                   int32_t nvar, int64_t reference, int64_t others, int64_t piece,
                                   int64_t* next, void* buffer, double* results) {
    const struct matrix m = {first, row_step, column_step, nvar};
    uint64_t* block = buffer;
    for (;;) {
        int64_t a = __atomic_fetch_add(next, 1, __ATOMIC_RELAXED) * piece;
        if (a >= others) return;
        int64_t b = others - a < piece ? others : a + piece;
        int64_t height = b - a + 1;
        copy_rows(&m, reference, 1, block, height, 0);
        int64_t before = reference < b ? (reference > a ? reference - a : 0) : b - a;
        copy_rows(&m, a, before, block, height, 1);
        copy_rows(&m, a + before + 1, b - a - before, block, height, 1 + before);
        call(routine, fixed, (int32_t)height, block, results + a);
    }
}

/* Reference rows [a, b) of every pair, each against the rows after a: the
 * rows after a go a tile of up to `tile` rows at a time (tile >= b - a) into
 * `buffer`, (tile + 1) * nvar doubles, behind a free row that takes each
 * reference row in turn. Entry (i, i + 1) is at starts[i] in `results`, and
 * entries (i, j..) follow it, in either of the package's layouts, which own
 * the positions.
 *
 * In the first tile, row i's call also covers rows a + 1 to i, whose results
 * land where entries of rows a to i - 1 go (or below the diagonal of a
 * square): taking rows i downwards lets every entry be written last by its
 * own call. */
EXPORTED void plovrin_pairwise_rows(routine_t* routine, void* const fixed[ARGUMENTS],
                                    const void* first, int64_t row_step, int64_t column_step,
                                    int32_t nvar, int64_t nobs, int64_t a, int64_t b, int64_t tile,
                                    const int64_t* starts, void* buffer, double* results) {
    const struct matrix m = {first, row_step, column_step, nvar};
    uint64_t* block = buffer;
    for (int64_t c = a + 1; c < nobs; c += tile) {
        int64_t d = nobs - c < tile ? nobs : c + tile;
        int64_t height = d - c + 1;
        copy_rows(&m, c, d - c, block, height, 1);
        for (int64_t i = b - 1; i >= a; --i) {
            copy_rows(&m, i, 1, block, height, 0);
            call(routine, fixed, (int32_t)height, block, results + starts[i] + (c - i - 1));
        }
    }
}
