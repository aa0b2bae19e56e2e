#include "pool.h"

#include <errno.h>
#include <stdatomic.h>
#include <stddef.h>

#include "platform.h"

/* Helpers are started up to the demand of the jobs running at once, never
   more than this many in all. */
enum { MOST_HELPERS = 1024 };

struct job {
    void (*work)(void* context, int slot);
    void* context;
    int wanted;  /* helpers it may still take, counted in `pending` */
    int joined;  /* helpers that took a slot */
    int running; /* helpers inside work() */
    int open;    /* in the list of jobs taking helpers */
    int edom;
    loops_cond finished;
    struct job* next;
};

static struct {
    loops_mutex lock;
    loops_cond work_ready;
    int helpers; /* started and not yet gone */
    int busy;    /* inside a job */
    int pending; /* slots open jobs still offer */
    struct job* open;
} pool;

static loops_once_flag pool_started = LOOPS_ONCE_INIT;
static atomic_int thread_limit;

static void pool_reset(void) {
    loops_mutex_init(&pool.lock);
    loops_cond_init(&pool.work_ready);
    pool.helpers = pool.busy = pool.pending = 0;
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

static void close_job(struct job* job) {
    if (!job->open) return;
    struct job** link = &pool.open;
    while (*link != job) link = &(*link)->next;
    *link = job->next;
    job->open = 0;
    pool.pending -= job->wanted;
    job->wanted = 0;
}

static void helper_main(void* unused) {
    (void)unused;
    loops_mutex_lock(&pool.lock);
    for (;;) {
        while (pool.open == NULL) loops_cond_wait(&pool.work_ready, &pool.lock);
        struct job* job = pool.open;
        const int slot = ++job->joined;
        ++job->running;
        ++pool.busy;
        --pool.pending;
        if (--job->wanted == 0) close_job(job);
        loops_mutex_unlock(&pool.lock);

        errno = 0;
        job->work(job->context, slot);
        const int edom = errno == EDOM;

        loops_mutex_lock(&pool.lock);
        job->edom |= edom;
        --pool.busy;
        if (--job->running == 0 && !job->open) loops_cond_signal(&job->finished);
    }
}

/* Helpers free for a new job: those not inside a job nor promised to one. */
static int free_helpers(void) { return pool.helpers - pool.busy - pool.pending; }

int loops_pool_run(void (*work)(void* context, int slot), void* context, int participants,
                   int* edom) {
    if (participants <= 1) {
        errno = 0;
        work(context, 0);
        *edom = errno == EDOM;
        return 1;
    }
    loops_once(&pool_started, pool_start);
    struct job job = {.work = work, .context = context};
    loops_cond_init(&job.finished);

    loops_mutex_lock(&pool.lock);
    const int wanted = participants - 1;
    /* A thread that cannot be started (no memory for its stack, a limit on
       threads) leaves the job to fewer. */
    while (free_helpers() < wanted && pool.helpers < MOST_HELPERS) {
        if (loops_thread_start(helper_main, NULL) != 0) break;
        ++pool.helpers;
    }
    const int available = free_helpers();
    job.wanted = available < wanted ? available : wanted;
    if (job.wanted > 0) {
        job.open = 1;
        job.next = pool.open;
        pool.open = &job;
        pool.pending += job.wanted;
        loops_cond_broadcast(&pool.work_ready);
    }
    loops_mutex_unlock(&pool.lock);

    errno = 0;
    work(context, 0);
    const int own_edom = errno == EDOM;

    loops_mutex_lock(&pool.lock);
    close_job(&job);
    while (job.running > 0) loops_cond_wait(&job.finished, &pool.lock);
    const int joined = job.joined;
    *edom = own_edom | job.edom;
    loops_mutex_unlock(&pool.lock);
    loops_cond_destroy(&job.finished);
    return 1 + joined;
}
