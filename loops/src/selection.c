#include "selection.h"

#include <stdlib.h>
#include <string.h>

#include "platform.h"

enum { SORTED_BY_INSERTION = 16 };

static const uint64_t MARKER_BITS = 0xBFF0000000000000u; /* PLOVRIN_UNDEFINED */
static const uint64_t PLUS_INFINITY_BITS = 0x7FF0000000000000u;
static const uint64_t SIGN_BIT = 0x8000000000000000u;
static const uint64_t QUIET_NAN_BITS = 0x7FF8000000000000u;

struct query {
    loops_mutex lock;
    _Atomic uint64_t threshold; /* bits of the largest value that may still enter */
    int64_t held;
    _Atomic int64_t undefined, nan;
};

/* Candidates hold their values as doubles: no NaN is ever among them, and
   every other double moves through a register unchanged. */
struct plovrin_loops_nearest {
    int64_t queries, k;
    int64_t capacity; /* candidates per query */
    int64_t rows_fed;
    int stopped;
    struct loops_candidate* held; /* queries x capacity */
    struct query* query;
};

static double double_of(uint64_t bits) {
    double value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

static uint64_t bits_of(double value) {
    uint64_t bits;
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

static int before(const struct loops_candidate* a, const struct loops_candidate* b) {
    return a->value < b->value || (a->value == b->value && a->row < b->row);
}

static int compare(const void* a, const void* b) {
    return before(a, b) ? -1 : before(b, a) ? 1 : 0;
}

static void swap(struct loops_candidate* a, struct loops_candidate* b) {
    const struct loops_candidate t = *a;
    *a = *b;
    *b = t;
}

/* Puts the k smallest of a[0..n) in a[0..k), in no particular order
   (0 < k < n): a quickselect whose pivots are drawn at random, so that no
   order of the results makes it quadratic. */
static void keep_smallest(struct loops_candidate* a, int64_t n, int64_t k) {
    int64_t lo = 0, hi = n;
    uint64_t state = 0x9E3779B97F4A7C15u ^ (uint64_t)n;
    /* Everything before lo is smaller than everything from lo on, everything
       from hi on larger than everything before hi; lo <= k <= hi. */
    while (hi - lo > SORTED_BY_INSERTION) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        swap(&a[lo + (int64_t)(state % (uint64_t)(hi - lo))], &a[hi - 1]);
        const struct loops_candidate pivot = a[hi - 1];
        int64_t store = lo;
        for (int64_t i = lo; i < hi - 1; ++i) {
            if (before(&a[i], &pivot)) swap(&a[i], &a[store++]);
        }
        swap(&a[store], &a[hi - 1]);
        if (store == k || store + 1 == k) return;
        if (store > k) {
            hi = store;
        } else {
            lo = store + 1;
        }
    }
    for (int64_t i = lo + 1; i < hi; ++i) {
        const struct loops_candidate c = a[i];
        int64_t j = i;
        for (; j > lo && before(&c, &a[j - 1]); --j) a[j] = a[j - 1];
        a[j] = c;
    }
}

static int64_t twice(int64_t k) { return k > INT64_MAX / 2 ? INT64_MAX : 2 * k; }

static struct loops_candidate* held_of(plovrin_loops_nearest* s, int64_t q) {
    return s->held + q * s->capacity;
}

/* Cuts query q's candidates back to its k best and lowers the threshold to
   the largest of them. */
static void cut_back(plovrin_loops_nearest* s, int64_t q) {
    struct query* query = &s->query[q];
    struct loops_candidate* held = held_of(s, q);
    keep_smallest(held, query->held, s->k);
    query->held = s->k;
    double largest = held[0].value;
    for (int64_t m = 1; m < s->k; ++m) {
        if (held[m].value > largest) largest = held[m].value;
    }
    atomic_store_explicit(&query->threshold, bits_of(largest), memory_order_relaxed);
}

int plovrin_loops_nearest_new(int64_t queries, int64_t k, plovrin_loops_nearest** selection) {
    if (selection == NULL) return PLOVRIN_LOOPS_INVALID;
    *selection = NULL;
    if (queries < 0 || k < 0) return PLOVRIN_LOOPS_INVALID;
    if ((uint64_t)queries > SIZE_MAX / sizeof(struct query)) return PLOVRIN_LOOPS_NO_MEMORY;
    plovrin_loops_nearest* s = calloc(1, sizeof *s);
    struct query* query = calloc(queries > 0 ? (size_t)queries : 1, sizeof *query);
    if (s == NULL || query == NULL) {
        free(s);
        free(query);
        return PLOVRIN_LOOPS_NO_MEMORY;
    }
    s->queries = queries;
    s->k = k;
    s->query = query;
    for (int64_t q = 0; q < queries; ++q) {
        loops_mutex_init(&query[q].lock);
        atomic_init(&query[q].threshold, PLUS_INFINITY_BITS);
        atomic_init(&query[q].undefined, 0);
        atomic_init(&query[q].nan, 0);
    }
    *selection = s;
    return PLOVRIN_LOOPS_OK;
}

void plovrin_loops_nearest_free(plovrin_loops_nearest* s) {
    if (s == NULL) return;
    for (int64_t q = 0; q < s->queries; ++q) loops_mutex_destroy(&s->query[q].lock);
    loops_release(s->held);
    free(s->query);
    free(s);
}

int64_t plovrin_loops_nearest_width(const plovrin_loops_nearest* s) {
    if (s == NULL) return 0;
    return s->rows_fed < s->k ? s->rows_fed : s->k;
}

int loops_selection_usable(const plovrin_loops_nearest* s) {
    if (s == NULL) return PLOVRIN_LOOPS_INVALID;
    return s->stopped ? PLOVRIN_LOOPS_STOPPED : PLOVRIN_LOOPS_OK;
}

int64_t loops_selection_queries(const plovrin_loops_nearest* s) { return s->queries; }

int loops_selection_reserve(plovrin_loops_nearest* s, int64_t rows) {
    /* A query holds at most 2k candidates, and never more than the rows. */
    const int64_t seen = rows > INT64_MAX - s->rows_fed ? INT64_MAX : s->rows_fed + rows;
    const int64_t needed = seen < twice(s->k) ? seen : twice(s->k);
    if (needed <= s->capacity || s->queries == 0) return PLOVRIN_LOOPS_OK;
    if ((uint64_t)needed > SIZE_MAX / sizeof(struct loops_candidate) / (uint64_t)s->queries) {
        return PLOVRIN_LOOPS_NO_MEMORY;
    }
    struct loops_candidate* held =
        loops_allocate((size_t)needed * (size_t)s->queries * sizeof *held);
    if (held == NULL) return PLOVRIN_LOOPS_NO_MEMORY;
    for (int64_t q = 0; q < s->queries; ++q) {
        memcpy(held + q * needed, held_of(s, q), (size_t)s->query[q].held * sizeof *held);
    }
    loops_release(s->held);
    s->held = held;
    s->capacity = needed;
    return PLOVRIN_LOOPS_OK;
}

void loops_selection_fed(plovrin_loops_nearest* s, int64_t rows, int stopped) {
    if (stopped) {
        s->stopped = 1;
        return;
    }
    s->rows_fed = rows > INT64_MAX - s->rows_fed ? INT64_MAX : s->rows_fed + rows;
}

void loops_selection_take(plovrin_loops_nearest* s, int64_t q, const double* values, int64_t count,
                          int64_t first_row, int64_t skip, struct loops_candidate* local) {
    struct query* query = &s->query[q];
    const double threshold =
        double_of(atomic_load_explicit(&query->threshold, memory_order_relaxed));
    const int choosing = s->k > 0;
    int64_t kept = 0, undefined = 0, nan = 0;
    const uint64_t* bits = (const uint64_t*)values;
    for (int64_t r = 0; r < count; ++r) {
        const uint64_t u = bits[r];
        if (u == MARKER_BITS) {
            ++undefined;
        } else if ((u & ~SIGN_BIT) > PLUS_INFINITY_BITS) {
            ++nan;
        } else if (choosing && values[r] <= threshold) {
            local[kept].value = values[r];
            local[kept].row = first_row + r + (r >= skip);
            ++kept;
        }
    }
    if (undefined > 0)
        atomic_fetch_add_explicit(&query->undefined, undefined, memory_order_relaxed);
    if (nan > 0) atomic_fetch_add_explicit(&query->nan, nan, memory_order_relaxed);
    if (kept == 0) return;
    if (kept > s->k) {
        keep_smallest(local, kept, s->k);
        kept = s->k;
    }
    loops_mutex_lock(&query->lock);
    if (query->held + kept > s->capacity) cut_back(s, q);
    memcpy(held_of(s, q) + query->held, local, (size_t)kept * sizeof *local);
    query->held += kept;
    loops_mutex_unlock(&query->lock);
}

int plovrin_loops_nearest_results(plovrin_loops_nearest* s, int64_t width, int64_t* rows,
                                  double* values, int64_t* counts, int64_t* undefined,
                                  int64_t* nan) {
    const int usable = loops_selection_usable(s);
    if (usable != PLOVRIN_LOOPS_OK) return usable;
    if ((rows != NULL || values != NULL) && width < plovrin_loops_nearest_width(s)) {
        return PLOVRIN_LOOPS_INVALID;
    }
    for (int64_t q = 0; q < s->queries; ++q) {
        struct query* query = &s->query[q];
        if (query->held > s->k) cut_back(s, q);
        struct loops_candidate* held = held_of(s, q);
        if (query->held > 1) qsort(held, (size_t)query->held, sizeof *held, compare);
        for (int64_t m = 0; m < width && (rows != NULL || values != NULL); ++m) {
            const int chosen = m < query->held;
            if (rows != NULL) rows[q * width + m] = chosen ? held[m].row : -1;
            if (values != NULL)
                values[q * width + m] = chosen ? held[m].value : double_of(QUIET_NAN_BITS);
        }
        if (counts != NULL) counts[q] = query->held;
        if (undefined != NULL) undefined[q] = atomic_load(&query->undefined);
        if (nan != NULL) nan[q] = atomic_load(&query->nan);
    }
    return PLOVRIN_LOOPS_OK;
}
