/* The kernels for any processor of the platform (SSE2 on x86-64). */
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "kernels.h"
#include "scan_body.h"

/* Once count reaches 8, nvar must not be 0, because loops_read_ahead divides by it;
   loops_copy_rows returns early in that case. */
static void transpose(const uint64_t* source, int64_t row_step, int32_t nvar, int64_t count,
                      int64_t available, uint64_t* target, int64_t height) {
    int64_t k = 0;
    for (; k + 8 <= count; k += 8) {
        const uint64_t* rows = source + k * row_step;
        loops_read_ahead(source, row_step, nvar, k, available);
        int32_t j = 0;
#if defined(__SSE2__)
        /* Two rows by two columns per step. */
        for (; j + 2 <= nvar; j += 2) {
            uint64_t *left = target + j * height + k, *right = left + height;
            for (int r = 0; r < 8; r += 2) {
                const __m128i upper = _mm_loadu_si128((const __m128i*)(rows + r * row_step + j));
                const __m128i lower =
                    _mm_loadu_si128((const __m128i*)(rows + (r + 1) * row_step + j));
                /* upper holds columns j and j + 1 of row r, lower those of row r + 1, so the low
                   halves belong to the left column and the high halves to the right. */
                _mm_storeu_si128((__m128i*)(left + r), _mm_unpacklo_epi64(upper, lower));
                _mm_storeu_si128((__m128i*)(right + r), _mm_unpackhi_epi64(upper, lower));
            }
        }
#endif
        /* With SSE2 only the last column of an odd nvar is left; without it j is still 0 and every
           column is copied here. */
        for (; j < nvar; ++j) {
            uint64_t* column = target + j * height + k;
            for (int r = 0; r < 8; ++r) column[r] = rows[r * row_step + j];
        }
    }
    /* Up to seven last rows, including those the AVX2 transpose hands over. */
    for (; k < count; ++k) {
        const uint64_t* row = source + k * row_step;
        for (int32_t j = 0; j < nvar; ++j) target[j * height + k] = row[j];
    }
}

static int64_t scan(const uint64_t* results, int64_t from, int64_t count, int64_t limit,
                    int64_t* undefined, int64_t* nan) {
    /* The AVX2 scan ends in the same scan_results, so both settle the final position by one rule. */
    return scan_results(results, from, count, limit, undefined, nan);
}

const struct loops_kernels loops_kernels_baseline = {transpose, scan};
