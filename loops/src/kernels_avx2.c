/* The kernels compiled for AVX2, chosen at run time where the processor has
 * it. Integer moves, shuffles and comparisons only: no value is touched as a
 * double.
 */
#include <immintrin.h>

#include "kernels.h"
#include "scan_body.h"

/* Four rows by four columns: rows a, b, c, d in, columns out. */
static inline void transpose_4x4(const uint64_t* row, int64_t row_step, uint64_t* column,
                                 int64_t height) {
    /* Reads exactly four values from each of four rows, so callers keep j + 4 within nvar; nothing
       here needs alignment. */
    const __m256i a = _mm256_loadu_si256((const __m256i*)row);
    const __m256i b = _mm256_loadu_si256((const __m256i*)(row + row_step));
    const __m256i c = _mm256_loadu_si256((const __m256i*)(row + 2 * row_step));
    const __m256i d = _mm256_loadu_si256((const __m256i*)(row + 3 * row_step));
    /* Pairs the rows' values by column: columns 0 and 2 of a and b end up in ab_even, columns 1
       and 3 in ab_odd. */
    const __m256i ab_even = _mm256_unpacklo_epi64(a, b), ab_odd = _mm256_unpackhi_epi64(a, b);
    const __m256i cd_even = _mm256_unpacklo_epi64(c, d), cd_odd = _mm256_unpackhi_epi64(c, d);
    /* The low halves of the even pairs make column 0, those of the odd pairs column 1; the high
       halves make columns 2 and 3. */
    _mm256_storeu_si256((__m256i*)column, _mm256_permute2x128_si256(ab_even, cd_even, 0x20));
    _mm256_storeu_si256((__m256i*)(column + height),
                        _mm256_permute2x128_si256(ab_odd, cd_odd, 0x20));
    _mm256_storeu_si256((__m256i*)(column + 2 * height),
                        _mm256_permute2x128_si256(ab_even, cd_even, 0x31));
    _mm256_storeu_si256((__m256i*)(column + 3 * height),
                        _mm256_permute2x128_si256(ab_odd, cd_odd, 0x31));
}

/* Takes eight rows at a time, each group of four columns as two 4x4 squares one above the other,
   so that eight values in a row are written to a column before the next group of columns. */
static void transpose(const uint64_t* source, int64_t row_step, int32_t nvar, int64_t count,
                      int64_t available, uint64_t* target, int64_t height) {
    int64_t k = 0;
    for (; k + 8 <= count; k += 8) {
        const uint64_t* rows = source + k * row_step;
        /* With nvar 4 a row is 32 bytes, so at k 0 this asks for rows 256 to 263, or for fewer
           where available ends sooner. */
        loops_read_ahead(source, row_step, nvar, k, available);
        int32_t j = 0;
        for (; j + 4 <= nvar; j += 4) {
            uint64_t* columns = target + j * height + k;
            transpose_4x4(rows + j, row_step, columns, height);
            transpose_4x4(rows + 4 * row_step + j, row_step, columns + 4, height);
        }
        for (; j < nvar; ++j) {
            uint64_t* column = target + j * height + k;
            for (int r = 0; r < 8; ++r) column[r] = rows[r * row_step + j];
        }
    }
    /* Fewer than eight rows are left, so the baseline goes straight to its row by row loop and
       asks for nothing ahead. */
    if (k < count) {
        loops_kernels_baseline.transpose(source + k * row_step, row_step, nvar, count - k,
                                         available - k, target + k, height);
    }
}

/* Four results at a time, without a branch, until four hold a candidate. */
static int64_t scan(const uint64_t* results, int64_t from, int64_t count, int64_t limit,
                    int64_t* undefined, int64_t* nan) {
    const __m256i marker = _mm256_set1_epi64x((int64_t)SCAN_MARKER);
    const __m256i magnitude = _mm256_set1_epi64x((int64_t)SCAN_MAGNITUDE);
    const __m256i infinity = _mm256_set1_epi64x((int64_t)SCAN_INFINITY);
    /* The limit is already an order key, so signed integer comparison with the results' keys
       orders them as doubles. */
    const __m256i most = _mm256_set1_epi64x(limit), zero = _mm256_setzero_si256();
    __m256i markers = zero, nans = zero;
    int64_t r = from;
    for (; r + 4 <= count; r += 4) {
        const __m256i u = _mm256_loadu_si256((const __m256i*)(results + r));
        const __m256i is_marker = _mm256_cmpeq_epi64(u, marker);
        /* Without its sign a NaN's pattern is larger than infinity's, and no longer negative, so
           the signed comparison holds. */
        const __m256i is_nan = _mm256_cmpgt_epi64(_mm256_and_si256(u, magnitude), infinity);
        /* loops_order_key: the bits but the sign flipped where it is set. */
        const __m256i key = _mm256_xor_si256(u, _mm256_srli_epi64(_mm256_cmpgt_epi64(zero, u), 1));
        /* NaN needs its own test: one with the sign set has a key below that of minus infinity and
           would pass for a near result. The comparison with the limit is strict, so a result equal
           to it stays a candidate. */
        const __m256i passed_over =
            _mm256_or_si256(_mm256_or_si256(is_marker, is_nan), _mm256_cmpgt_epi64(key, most));
        /* One sign bit per lane, 0xF when all four are passed over. Leaving before the counts are
           added keeps this group uncounted for scan_results: with from 0 and the first candidate
           at 6, it starts again at 4. */
        if (_mm256_movemask_pd(_mm256_castsi256_pd(passed_over)) != 0xF) break;
        /* A lane that matches is all ones, which is -1, so subtracting it adds one to that lane's
           count. */
        markers = _mm256_sub_epi64(markers, is_marker);
        nans = _mm256_sub_epi64(nans, is_nan);
    }
    int64_t lanes[4];
    _mm256_storeu_si256((__m256i*)lanes, markers);
    *undefined += lanes[0] + lanes[1] + lanes[2] + lanes[3];
    _mm256_storeu_si256((__m256i*)lanes, nans);
    *nan += lanes[0] + lanes[1] + lanes[2] + lanes[3];
    /* Finds the exact position within the group that ended the loop, or goes through the last
       results, fewer than four, adding to the same counts. */
    return scan_results(results, r, count, limit, undefined, nan);
}

const struct loops_kernels loops_kernels_avx2 = {transpose, scan};
