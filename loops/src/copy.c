#include "copy.h"

#include <stdatomic.h>
#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

/* Any layout: eight rows at a time, so that each column of the block gets a
   cache line of values at once. */
static void gather(const struct loops_view* t, int64_t row, int64_t count, uint64_t* block,
                   int64_t height) {
    int64_t k = 0;
    for (; k + 8 <= count; k += 8) {
        const uint64_t* source = t->first + (row + k) * t->row_step;
        for (int32_t j = 0; j < t->nvar; ++j) {
            const uint64_t* cell = source + j * t->column_step;
            uint64_t* target = block + j * height + k;
            for (int r = 0; r < 8; ++r) target[r] = cell[r * t->row_step];
        }
    }
    for (; k < count; ++k) {
        const uint64_t* source = t->first + (row + k) * t->row_step;
        for (int32_t j = 0; j < t->nvar; ++j) block[j * height + k] = source[j * t->column_step];
    }
}

void loops_transpose_baseline(const uint64_t* source, int64_t row_step, int32_t nvar, int64_t count,
                              int64_t available, uint64_t* target, int64_t height) {
    const int64_t ahead = loops_rows_ahead(nvar);
    int64_t k = 0;
    for (; k + 8 <= count; k += 8) {
        const uint64_t* rows = source + k * row_step;
        loops_read_ahead(source, row_step, nvar, k + ahead,
                         k + ahead + 8 < available ? k + ahead + 8 : available);
        int32_t j = 0;
#if defined(__SSE2__)
        /* Two rows by two columns per step. */
        for (; j + 2 <= nvar; j += 2) {
            uint64_t *left = target + j * height + k, *right = left + height;
            for (int r = 0; r < 8; r += 2) {
                const __m128i upper = _mm_loadu_si128((const __m128i*)(rows + r * row_step + j));
                const __m128i lower =
                    _mm_loadu_si128((const __m128i*)(rows + (r + 1) * row_step + j));
                _mm_storeu_si128((__m128i*)(left + r), _mm_unpacklo_epi64(upper, lower));
                _mm_storeu_si128((__m128i*)(right + r), _mm_unpackhi_epi64(upper, lower));
            }
        }
#endif
        for (; j < nvar; ++j) {
            uint64_t* column = target + j * height + k;
            for (int r = 0; r < 8; ++r) column[r] = rows[r * row_step + j];
        }
    }
    for (; k < count; ++k) {
        const uint64_t* row = source + k * row_step;
        for (int32_t j = 0; j < nvar; ++j) target[j * height + k] = row[j];
    }
}

static loops_transpose_fn* _Atomic transpose;

static loops_transpose_fn* choose_transpose(void) {
    loops_transpose_fn* chosen = loops_transpose_baseline;
#if defined(__x86_64__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) chosen = loops_transpose_avx2;
#endif
    atomic_store_explicit(&transpose, chosen, memory_order_relaxed);
    return chosen;
}

void loops_copy_rows(const struct loops_view* t, int64_t row, int64_t count, uint64_t* block,
                     int64_t height, int64_t at) {
    if (count <= 0 || t->nvar == 0) return;
    block += at;
    if (t->row_step == 1) {
        for (int32_t j = 0; j < t->nvar; ++j) {
            memcpy(block + j * height, t->first + row + j * t->column_step,
                   (size_t)count * sizeof *block);
        }
    } else if (t->column_step == 1 && count > 1) {
        loops_transpose_fn* chosen = atomic_load_explicit(&transpose, memory_order_relaxed);
        if (chosen == NULL) chosen = choose_transpose();
        chosen(t->first + row * t->row_step, t->row_step, t->nvar, count, t->rows - row, block,
               height);
    } else {
        gather(t, row, count, block, height);
    }
}
