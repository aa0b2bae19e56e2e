/* What the loops need from the system, one way on every platform: threads
 * started detached, a mutex and a condition variable, the number of
 * processors the process may run on, fork handlers, and aligned memory.
 * platform_posix.c and platform_windows.c hold the two implementations.
 */
#ifndef PLOVRIN_LOOPS_PLATFORM_H
#define PLOVRIN_LOOPS_PLATFORM_H

#include <stddef.h>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
typedef SRWLOCK loops_mutex;
typedef CONDITION_VARIABLE loops_cond;
typedef INIT_ONCE loops_once_flag;
#define LOOPS_ONCE_INIT INIT_ONCE_STATIC_INIT
#else
#include <pthread.h>
typedef pthread_mutex_t loops_mutex;
typedef pthread_cond_t loops_cond;
typedef pthread_once_t loops_once_flag;
#define LOOPS_ONCE_INIT PTHREAD_ONCE_INIT
#endif

void loops_mutex_init(loops_mutex* m);
void loops_mutex_destroy(loops_mutex* m);
void loops_mutex_lock(loops_mutex* m);
void loops_mutex_unlock(loops_mutex* m);

void loops_cond_init(loops_cond* c);
void loops_cond_destroy(loops_cond* c);
void loops_cond_wait(loops_cond* c, loops_mutex* m);
void loops_cond_signal(loops_cond* c);

/* What a new thread runs: `run(argument)`. The caller keeps it for as long
   as the thread may start (the pool's is static), so that starting a thread
   allocates nothing. */
struct loops_thread_body {
    void (*run)(void* argument);
    void* argument;
};

/* Starts `body` on a new thread that nobody joins; 0 when it started. The
   thread's stack is small: the loops and the routine need little, and a host
   under an address-space limit can then have more threads. */
int loops_thread_start(const struct loops_thread_body* body);

/* The processors this process may run on (at least 1). */
int loops_processors(void);

/* Calls `once` exactly once per `flag` (LOOPS_ONCE_INIT at first), whichever
   thread comes first; the others wait for it to finish. */
void loops_once(loops_once_flag* flag, void (*once)(void));

/* Registers fork handlers (nothing where there is no fork). */
void loops_at_fork(void (*prepare)(void), void (*parent)(void), void (*child)(void));

/* Memory aligned to a cache line, or NULL. */
void* loops_allocate(size_t bytes);
void loops_release(void* memory);

#endif
