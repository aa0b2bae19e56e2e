/* The transposing copy with AVX2, compiled for AVX2 alone and chosen at run
 * time. Integer moves and shuffles only: no value is touched as a double.
 */
#include <immintrin.h>

#include "copy.h"

/* Four rows by four columns: rows a, b, c, d in, columns out. */
static inline void transpose_4x4(const uint64_t* row, int64_t row_step, uint64_t* column,
                                 int64_t height) {
    /* Unaligned loads, since neither the table's start nor row_step has to be a multiple of 32
       bytes. Each load reads four values, so the caller must have four columns left in the row. */
    const __m256i a = _mm256_loadu_si256((const __m256i*)row);
    const __m256i b = _mm256_loadu_si256((const __m256i*)(row + row_step));
    const __m256i c = _mm256_loadu_si256((const __m256i*)(row + 2 * row_step));
    const __m256i d = _mm256_loadu_si256((const __m256i*)(row + 3 * row_step));
    /* The unpacks work within each 128-bit half: ab_even becomes a0 b0 a2 b2 and ab_odd a1 b1 a3
       b3. */
    const __m256i ab_even = _mm256_unpacklo_epi64(a, b), ab_odd = _mm256_unpackhi_epi64(a, b);
    const __m256i cd_even = _mm256_unpacklo_epi64(c, d), cd_odd = _mm256_unpackhi_epi64(c, d);
    /* 0x20 joins the two low halves, giving column 0 as a0 b0 c0 d0; 0x31 below joins the high
       halves, giving column 2 as a2 b2 c2 d2. */
    _mm256_storeu_si256((__m256i*)column, _mm256_permute2x128_si256(ab_even, cd_even, 0x20));
    _mm256_storeu_si256((__m256i*)(column + height),
                        _mm256_permute2x128_si256(ab_odd, cd_odd, 0x20));
    _mm256_storeu_si256((__m256i*)(column + 2 * height),
                        _mm256_permute2x128_si256(ab_even, cd_even, 0x31));
    _mm256_storeu_si256((__m256i*)(column + 3 * height),
                        _mm256_permute2x128_si256(ab_odd, cd_odd, 0x31));
}

void loops_transpose_avx2(const uint64_t* source, int64_t row_step, int32_t nvar, int64_t count,
                          int64_t available, uint64_t* target, int64_t height) {
    const int64_t ahead = loops_rows_ahead(nvar);
    int64_t k = 0;
    for (; k + 8 <= count; k += 8) {
        const uint64_t* rows = source + k * row_step;
        loops_read_ahead(source, row_step, nvar, k + ahead,
                         k + ahead + 8 < available ? k + ahead + 8 : available);
        int32_t j = 0;
        for (; j + 4 <= nvar; j += 4) {
            uint64_t* columns = target + j * height + k;
            transpose_4x4(rows + j, row_step, columns, height);
            /* Rows k + 4 to k + 7 continue the same four columns, four values further down. */
            transpose_4x4(rows + 4 * row_step + j, row_step, columns + 4, height);
        }
        /* The columns that do not fill a group of four: with nvar 6, columns 4 and 5. */
        for (; j < nvar; ++j) {
            uint64_t* column = target + j * height + k;
            for (int r = 0; r < 8; ++r) column[r] = rows[r * row_step + j];
        }
    }
    /* Source, target and both row counts move on by k together, so with count 19 the last three
       rows land at rows 16 to 18 of the target. */
    if (k < count) {
        loops_transpose_baseline(source + k * row_step, row_step, nvar, count - k, available - k,
                                 target + k, height);
    }
}
