#include "pool.h"

#include <errno.h>
#include <stdatomic.h>
#include <stddef.h>
#include <stdint.h>

#include "fp_environment.h"
#include "platform.h"

/* Helpers are started up to the demand of the jobs running at once, never
   more than this many in all. */
enum { MOST_HELPERS = 1024 };

/* A job's `taken`: the helpers that joined, and this bit once the caller
   has closed it to them. */
enum { CLOSED = 1 << 30 };

/* A caller spins this many times for its joined helpers to finish their
   last pieces before it sleeps. */
enum { SPINS = 1 << 12 };

struct job {
    void (*work)(void* context, int slot);
    void* context;
    int wanted;           /* helpers it may take */
    atomic_int taken;     /* helpers that joined, and CLOSED */
    atomic_int finished;  /* helpers out of work() */
    atomic_int edom;      /* errno was EDOM on a helper */
    uint32_t fp_controls; /* the caller's, for the helpers */
    atomic_uint fp_flags; /* raised by the helpers' work */
    atomic_int caller_asleep;
    atomic_int listed; /* in the pool's list (changed under the lock) */
    loops_cond all_finished;
    struct job* next;
};

static struct {
    loops_mutex lock;
    loops_cond work_ready;
    int helpers; /* started and not yet gone */
    int busy;    /* in a job's work, from joining to counting themselves finished */
    int idle;    /* waiting for work */
    struct job* open;
} pool;

static loops_once_flag pool_started = LOOPS_ONCE_INIT;
static atomic_int thread_limit;

static void pool_reset(void) {
    loops_mutex_init(&pool.lock);
    loops_cond_init(&pool.work_ready);
    pool.helpers = pool.busy = pool.idle = 0;
    pool.open = NULL;
}

/* A child of fork has none of its parent's helpers, and may have been forked
   while another thread held the lock: the prepare handler takes the lock so
   that the state is whole when the child starts over. */
static void before_fork(void) { loops_mutex_lock(&pool.lock); }
static void after_fork_in_parent(void) { loops_mutex_unlock(&pool.lock); }
static void after_fork_in_child(void) { pool_reset(); }

static void pool_start(void) {
    pool_reset();
    loops_at_fork(before_fork, after_fork_in_parent, after_fork_in_child);
}

int loops_pool_thread_limit(void) {
    int limit = atomic_load_explicit(&thread_limit, memory_order_relaxed);
    if (limit == 0) {
        limit = loops_processors();
        atomic_store_explicit(&thread_limit, limit, memory_order_relaxed);
    }
    return limit;
}

/* Under the lock. */
static void unlist(struct job* job) {
    if (!atomic_load(&job->listed)) return;
    struct job** link = &pool.open;
    while (*link != job) link = &(*link)->next;
    *link = job->next;
    atomic_store(&job->listed, 0);
}

/* Under the lock: a slot of the first job that still takes helpers, or 0.
   Jobs that are closed or full leave the list as they are met. */
static int join(struct job** joined) {
    while (pool.open != NULL) {
        struct job* job = pool.open;
        int taken = atomic_load(&job->taken);
        while (!(taken & CLOSED) && taken < job->wanted) {
            if (atomic_compare_exchange_weak(&job->taken, &taken, taken + 1)) {
                if (taken + 1 == job->wanted) unlist(job);
                *joined = job;
                return taken + 1;
            }
        }
        unlist(job);
    }
    return 0;
}

static void helper_main(void* unused) {
    (void)unused;
    loops_mutex_lock(&pool.lock);
    for (;;) {
        struct job* job = NULL;
        const int slot = join(&job);
        if (slot == 0) {
            ++pool.idle;
            loops_cond_wait(&pool.work_ready, &pool.lock);
            --pool.idle;
            continue;
        }
        ++pool.busy;
        /* Helpers wake one another in a chain: a caller wakes one, and pays
           for one wake-up only. The wake-up is outside the lock, which the
           woken helper wants at once. */
        const int wake_another = pool.open != NULL && pool.idle > 0;
        loops_mutex_unlock(&pool.lock);
        if (wake_another) loops_cond_signal(&pool.work_ready);

        const uint32_t own_fp = loops_fp_enter(job->fp_controls);
        errno = 0;
        job->work(job->context, slot);
        if (errno == EDOM) atomic_store(&job->edom, 1);
        atomic_fetch_or(&job->fp_flags, loops_fp_leave(own_fp));

        /* Once `finished` counts this helper its caller may return, unless
           it sleeps: then it waits for the signal, under the lock. */
        loops_mutex_lock(&pool.lock);
        --pool.busy;
        const int caller_asleep = atomic_load(&job->caller_asleep);
        atomic_fetch_add(&job->finished, 1);
        if (caller_asleep) loops_cond_signal(&job->all_finished);
    }
}

static const struct loops_thread_body helper = {helper_main, NULL};

int loops_pool_run(void (*work)(void* context, int slot), void* context, int participants,
                   int* edom) {
    if (participants <= 1) {
        errno = 0;
        work(context, 0);
        *edom = errno == EDOM;
        return 1;
    }
    loops_once(&pool_started, pool_start);
    struct job job = {.work = work, .context = context, .fp_controls = loops_fp_controls()};
    loops_cond_init(&job.all_finished);

    loops_mutex_lock(&pool.lock);
    /* Helpers free for a new job: those not in a job's work, less those the
       open jobs will still take. A helper just started counts as free though
       it has not yet come to wait: counting only the waiting ones would start
       more threads on every call while the last call's helpers are still on
       their way. */
    int free_helpers = pool.helpers - pool.busy;
    for (const struct job* j = pool.open; j != NULL; j = j->next) {
        free_helpers -= j->wanted - (atomic_load(&j->taken) & ~CLOSED);
    }
    const int wanted = participants - 1;
    /* A thread that cannot be started (no memory for its stack, a limit on
       threads) leaves the job to fewer. */
    while (free_helpers < wanted && pool.helpers < MOST_HELPERS) {
        if (loops_thread_start(&helper) != 0) break;
        ++pool.helpers;
        ++free_helpers;
    }
    job.wanted = free_helpers < wanted ? (free_helpers > 0 ? free_helpers : 0) : wanted;
    if (job.wanted > 0) {
        atomic_store(&job.listed, 1);
        job.next = pool.open;
        pool.open = &job;
    }
    loops_mutex_unlock(&pool.lock);
    if (job.wanted > 0) loops_cond_signal(&pool.work_ready);

    errno = 0;
    work(context, 0);
    const int own_edom = errno == EDOM;

    /* Closed: no helper joins from now on; those that joined finish the
       pieces they are on. */
    const int joined = atomic_fetch_or(&job.taken, CLOSED) & ~CLOSED;
    for (int spin = 0; spin < SPINS && atomic_load(&job.finished) < joined; ++spin) {
    }
    /* No helper touches a job that is out of the list once it has counted
       itself finished: then the lock is not needed. */
    if (atomic_load(&job.listed) || atomic_load(&job.finished) < joined) {
        loops_mutex_lock(&pool.lock);
        unlist(&job);
        if (atomic_load(&job.finished) < joined) {
            atomic_store(&job.caller_asleep, 1);
            while (atomic_load(&job.finished) < joined) {
                loops_cond_wait(&job.all_finished, &pool.lock);
            }
        }
        loops_mutex_unlock(&pool.lock);
    }
    loops_cond_destroy(&job.all_finished);
    loops_fp_raise(atomic_load(&job.fp_flags));
    *edom = own_edom | atomic_load(&job.edom);
    return 1 + joined;
}
