/* sched_getaffinity and CPU_COUNT are GNU extensions. */
#define _GNU_SOURCE

#include <errno.h>
#include <stdlib.h>

#if defined(__linux__)
#include <sched.h>
#endif
#include <unistd.h>

#include "platform.h"

/* One mebibyte of stack per thread. posix_memalign accepts an alignment only if it is a power of
   two and a multiple of sizeof(void*), and 64 is both. */
enum { STACK_BYTES = 1 << 20, CACHE_LINE = 64 };

void loops_mutex_init(loops_mutex* m) { pthread_mutex_init(m, NULL); }
void loops_mutex_destroy(loops_mutex* m) { pthread_mutex_destroy(m); }
void loops_mutex_lock(loops_mutex* m) { pthread_mutex_lock(m); }
void loops_mutex_unlock(loops_mutex* m) { pthread_mutex_unlock(m); }

void loops_cond_init(loops_cond* c) { pthread_cond_init(c, NULL); }
void loops_cond_destroy(loops_cond* c) { pthread_cond_destroy(c); }
/* The mutex must be held: it is released during the sleep and held again on return. Wake-ups can
   be spurious, so callers test their condition again. */
void loops_cond_wait(loops_cond* c, loops_mutex* m) { pthread_cond_wait(c, m); }
void loops_cond_signal(loops_cond* c) { pthread_cond_signal(c); }

/* Reads the body on the new thread, perhaps after loops_thread_start has returned, so the body
   must outlive that call. */
static void* thread_main(void* body) {
    const struct loops_thread_body* b = body;
    b->run(b->argument);
    return NULL;
}

int loops_thread_start(const struct loops_thread_body* body) {
    pthread_attr_t attributes;
    int failed = pthread_attr_init(&attributes);
    if (failed != 0) return failed;
    pthread_attr_setstacksize(&attributes, STACK_BYTES);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    failed = pthread_create(&thread, &attributes, thread_main, (void*)body);
    pthread_attr_destroy(&attributes);
    return failed;
}

int loops_processors(void) {
#if defined(__linux__)
    cpu_set_t set;
    /* Pid 0 asks for the calling thread's own mask. The call fails where the kernel's mask is
       larger than cpu_set_t, and the count of online processors then serves instead. */
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return count;
    }
#endif
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? (int)online : 1;
}

void loops_once(loops_once_flag* flag, void (*once)(void)) { pthread_once(flag, once); }

void loops_at_fork(void (*prepare)(void), void (*parent)(void), void (*child)(void)) {
    pthread_atfork(prepare, parent, child);
}

void* loops_allocate(size_t bytes) {
    void* memory = NULL;
    /* A request for zero bytes may yield NULL, which callers would take for failure, so one byte
       is asked for. */
    if (posix_memalign(&memory, CACHE_LINE, bytes == 0 ? 1 : bytes) != 0) return NULL;
    return memory;
}

void loops_release(void* memory) { free(memory); }
