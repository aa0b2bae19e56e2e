#include "selection.h"

#include <stdlib.h>
#include <string.h>

#include "kernels.h"
#include "platform.h"

enum { SORTED_BY_INSERTION = 16 };

static const uint64_t PLUS_INFINITY_BITS = 0x7FF0000000000000u;
static const uint64_t SIGN_BIT = 0x8000000000000000u;
static const uint64_t QUIET_NAN_BITS = 0x7FF8000000000000u;

/* The candidates of one query: the selection's own, or a thread's part. */
struct store {
    struct loops_candidate* held;
    int64_t count;
    _Atomic uint64_t threshold; /* bits of the largest value that may still enter */
};

struct query {
    loops_mutex lock;
    struct store store;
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

/* A thread's part: a store per query, then queries x capacity candidates. */
struct loops_part {
    int64_t capacity;
    struct store store[];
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

static void swap(struct loops_candidate* a, struct loops_candidate* b) {
    const struct loops_candidate t = *a;
    *a = *b;
    *b = t;
}

/* Pivots drawn at random, so that no order of the results makes a
   quickselect or a quicksort quadratic. */
static int64_t draw(uint64_t* state, int64_t n) {
    *state ^= *state << 13;
    *state ^= *state >> 7;
    *state ^= *state << 17;
    return (int64_t)(*state % (uint64_t)n);
}

/* Partitions a[lo..hi) around a random pivot; returns its place: all before
   it come before it, all after it after it. */
static int64_t partition(struct loops_candidate* a, int64_t lo, int64_t hi, uint64_t* state) {
    swap(&a[lo + draw(state, hi - lo)], &a[hi - 1]);
    const struct loops_candidate pivot = a[hi - 1];
    int64_t place = lo;
    for (int64_t i = lo; i < hi - 1; ++i) {
        if (before(&a[i], &pivot)) swap(&a[i], &a[place++]);
    }
    swap(&a[place], &a[hi - 1]);
    return place;
}

static void insertion_sort(struct loops_candidate* a, int64_t lo, int64_t hi) {
    for (int64_t i = lo + 1; i < hi; ++i) {
        const struct loops_candidate c = a[i];
        int64_t j = i;
        for (; j > lo && before(&c, &a[j - 1]); --j) a[j] = a[j - 1];
        a[j] = c;
    }
}

/* Puts the k smallest of a[0..n) in a[0..k), in no particular order
   (0 < k < n). */
static void keep_smallest(struct loops_candidate* a, int64_t n, int64_t k) {
    int64_t lo = 0, hi = n;
    uint64_t state = 0x9E3779B97F4A7C15u ^ (uint64_t)n;
    /* Everything before lo is smaller than everything from lo on, everything
       from hi on larger than everything before hi; lo <= k <= hi. */
    while (hi - lo > SORTED_BY_INSERTION) {
        const int64_t place = partition(a, lo, hi, &state);
        if (place == k || place + 1 == k) return;
        if (place > k) {
            hi = place;
        } else {
            lo = place + 1;
        }
    }
    insertion_sort(a, lo, hi);
}

/* Sorts a[lo..hi): the smaller side of each partition first, so that the
   depth stays within log2 of the count. */
static void sort(struct loops_candidate* a, int64_t lo, int64_t hi, uint64_t* state) {
    while (hi - lo > SORTED_BY_INSERTION) {
        const int64_t place = partition(a, lo, hi, state);
        if (place - lo < hi - place) {
            sort(a, lo, place, state);
            lo = place + 1;
        } else {
            sort(a, place + 1, hi, state);
            hi = place;
        }
    }
    insertion_sort(a, lo, hi);
}

static int64_t twice(int64_t k) { return k > INT64_MAX / 2 ? INT64_MAX : 2 * k; }

static double largest_of(const struct loops_candidate* c, int64_t count) {
    double largest = c[0].value;
    for (int64_t m = 1; m < count; ++m) {
        if (c[m].value > largest) largest = c[m].value;
    }
    return largest;
}

/* The scan's limit for a threshold: its order key, -0.0 taken as +0.0 (the
   two tie, so a threshold of -0.0 lets both through). */
static int64_t limit_of(uint64_t threshold) {
    return loops_order_key(threshold == SIGN_BIT ? 0 : threshold);
}

static double threshold_of(const struct store* store) {
    return double_of(atomic_load_explicit(&store->threshold, memory_order_relaxed));
}

/* Lowers a threshold to `value` where that is lower; other threads may lower
   it at the same time. */
static void lower(_Atomic uint64_t* threshold, double value) {
    uint64_t now = atomic_load_explicit(threshold, memory_order_relaxed);
    while (value < double_of(now) &&
           !atomic_compare_exchange_weak_explicit(threshold, &now, bits_of(value),
                                                  memory_order_relaxed, memory_order_relaxed)) {
    }
}

/* Cuts a store back to its k best and lowers its threshold to the largest. */
static void cut_back(struct store* store, int64_t k) {
    struct loops_candidate* held = store->held;
    keep_smallest(held, store->count, k);
    store->count = k;
    lower(&store->threshold, largest_of(held, k));
}

/* Adds `kept` candidates (at most k) to a store of `capacity`; `largest`
   is the largest of them. */
static void add(struct store* store, int64_t capacity, int64_t k,
                const struct loops_candidate* local, int64_t kept, double largest) {
    /* k candidates bound the k best of all by their largest. */
    if (kept == k) lower(&store->threshold, largest);
    if (store->count + kept > capacity) cut_back(store, k);
    memcpy(store->held + store->count, local, (size_t)kept * sizeof *local);
    store->count += kept;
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
        atomic_init(&query[q].store.threshold, PLUS_INFINITY_BITS);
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

/* A query holds at most 2k candidates, and never more than its rows. */
static int64_t capacity_for(const plovrin_loops_nearest* s, int64_t rows) {
    return rows < twice(s->k) ? rows : twice(s->k);
}

int loops_selection_reserve(plovrin_loops_nearest* s, int64_t rows) {
    const int64_t seen = rows > INT64_MAX - s->rows_fed ? INT64_MAX : s->rows_fed + rows;
    const int64_t needed = capacity_for(s, seen);
    if (needed <= s->capacity || s->queries == 0) return PLOVRIN_LOOPS_OK;
    if ((uint64_t)needed > SIZE_MAX / sizeof(struct loops_candidate) / (uint64_t)s->queries) {
        return PLOVRIN_LOOPS_NO_MEMORY;
    }
    struct loops_candidate* held =
        loops_allocate((size_t)needed * (size_t)s->queries * sizeof *held);
    if (held == NULL) return PLOVRIN_LOOPS_NO_MEMORY;
    for (int64_t q = 0; q < s->queries; ++q) {
        struct store* store = &s->query[q].store;
        if (store->count > 0) {
            memcpy(held + q * needed, store->held, (size_t)store->count * sizeof *held);
        }
        store->held = held + q * needed;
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

int64_t loops_part_bytes(const plovrin_loops_nearest* s, int64_t rows) {
    const int64_t capacity = capacity_for(s, rows);
    const int64_t per_query =
        (int64_t)sizeof(struct store) + capacity * (int64_t)sizeof(struct loops_candidate);
    if (s->k == 0 || s->queries > loops_tuning.part_bytes / per_query) return 0;
    return (int64_t)sizeof(struct loops_part) + s->queries * per_query;
}

struct loops_part* loops_part_start(const plovrin_loops_nearest* s, int64_t rows, void* memory) {
    struct loops_part* part = memory;
    part->capacity = capacity_for(s, rows);
    struct loops_candidate* held = (struct loops_candidate*)(part->store + s->queries);
    for (int64_t q = 0; q < s->queries; ++q) {
        part->store[q].held = held + q * part->capacity;
        part->store[q].count = 0;
        atomic_init(&part->store[q].threshold,
                    atomic_load_explicit(&s->query[q].store.threshold, memory_order_relaxed));
    }
    return part;
}

void loops_part_merge(plovrin_loops_nearest* s, const struct loops_part* part) {
    for (int64_t q = 0; q < s->queries; ++q) {
        const struct store* from = &part->store[q];
        struct store* into = &s->query[q].store;
        /* A part's candidates above the threshold that the parts merged
           before set cannot be among the k best: each part adds fewer. */
        for (int64_t m = 0; m < from->count; ++m) {
            if (from->held[m].value > threshold_of(into)) continue;
            if (into->count == s->capacity) cut_back(into, s->k);
            into->held[into->count++] = from->held[m];
        }
    }
}

void loops_selection_take(plovrin_loops_nearest* s, struct loops_part* part, int64_t q,
                          const double* values, int64_t count, int64_t first_row, int64_t skip,
                          struct loops_candidate* local) {
    struct query* query = &s->query[q];
    struct store* store = part != NULL ? &part->store[q] : &query->store;
    /* A part's threshold and the selection's both bound the k best of all:
       the lower one is taken. With k of 0 no key is that small: only the
       counts are made. */
    const double threshold = part != NULL && threshold_of(&query->store) < threshold_of(store)
                                 ? threshold_of(&query->store)
                                 : threshold_of(store);
    int64_t limit = s->k > 0 ? limit_of(bits_of(threshold)) : INT64_MIN;
    const uint64_t* bits = (const uint64_t*)values;
    loops_scan_fn* scan = loops_kernels()->scan;
    int64_t kept = 0, undefined = 0, nan = 0;
    for (int64_t r = scan(bits, 0, count, limit, &undefined, &nan); r < count;
         r = scan(bits, r + 1, count, limit, &undefined, &nan)) {
        local[kept].value = values[r];
        local[kept].row = first_row + r + (r >= skip);
        /* 2k candidates are cut to their k best, whose largest bounds the
           rest of the piece: a piece costs one pass, whatever the
           threshold it started with. */
        if (++kept == twice(s->k)) {
            keep_smallest(local, kept, s->k);
            kept = s->k;
            limit = limit_of(bits_of(largest_of(local, kept)));
        }
    }
    if (undefined > 0) {
        atomic_fetch_add_explicit(&query->undefined, undefined, memory_order_relaxed);
    }
    if (nan > 0) atomic_fetch_add_explicit(&query->nan, nan, memory_order_relaxed);
    if (kept == 0) return;
    if (kept > s->k) {
        keep_smallest(local, kept, s->k);
        kept = s->k;
    }
    const double largest = largest_of(local, kept);
    if (part != NULL) {
        add(store, part->capacity, s->k, local, kept, largest);
        /* The other threads' parts gain by this part's bound at once. */
        lower(&query->store.threshold, threshold_of(store));
        return;
    }
    loops_mutex_lock(&query->lock);
    add(store, s->capacity, s->k, local, kept, largest);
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
        struct store* store = &query->store;
        if (store->count > s->k) cut_back(store, s->k);
        struct loops_candidate* held = store->held;
        uint64_t state = 0x2545F4914F6CDD1Du;
        sort(held, 0, store->count, &state);
        for (int64_t m = 0; m < width && (rows != NULL || values != NULL); ++m) {
            const int chosen = m < store->count;
            if (rows != NULL) rows[q * width + m] = chosen ? held[m].row : -1;
            if (values != NULL) {
                values[q * width + m] = chosen ? held[m].value : double_of(QUIET_NAN_BITS);
            }
        }
        if (counts != NULL) counts[q] = store->count;
        if (undefined != NULL) undefined[q] = atomic_load(&query->undefined);
        if (nan != NULL) nan[q] = atomic_load(&query->nan);
    }
    return PLOVRIN_LOOPS_OK;
}
