/*
 * Implements the platform layer on Win32 slim locks, condition variables and one-time
 * initialization, with threads from the C runtime. Locks and condition variables own nothing that
 * needs releasing, so their destroy functions do nothing. A started thread enters through
 * thread_main, which calls the caller's body. Memory from loops_allocate must go back through
 * loops_release, since plain free cannot take an aligned block.
 */
#include <malloc.h>
#include <process.h>
#include <stdlib.h>

#include "platform.h"

enum { STACK_BYTES = 1 << 20, CACHE_LINE = 64 };

void loops_mutex_init(loops_mutex* m) { InitializeSRWLock(m); }
void loops_mutex_destroy(loops_mutex* m) { (void)m; }
void loops_mutex_lock(loops_mutex* m) { AcquireSRWLockExclusive(m); }
void loops_mutex_unlock(loops_mutex* m) { ReleaseSRWLockExclusive(m); }

void loops_cond_init(loops_cond* c) { InitializeConditionVariable(c); }
void loops_cond_destroy(loops_cond* c) { (void)c; }
/* The last argument, 0, says the lock is held exclusively, the only way loops_mutex_lock takes it. */
void loops_cond_wait(loops_cond* c, loops_mutex* m) {
    SleepConditionVariableSRW(c, m, INFINITE, 0);
}
void loops_cond_signal(loops_cond* c) { WakeConditionVariable(c); }

static unsigned __stdcall thread_main(void* body) {
    const struct loops_thread_body* b = body;
    b->run(b->argument);
    return 0;
}

/* With the reservation flag the size limits reserved address space, not memory committed at the
   start. */
int loops_thread_start(const struct loops_thread_body* body) {
    /* _beginthreadex rather than CreateThread: the C runtime's per-thread
       state (errno among it) is set up for the new thread. */
    const uintptr_t thread = _beginthreadex(NULL, STACK_BYTES, thread_main, (void*)body,
                                            STACK_SIZE_PARAM_IS_A_RESERVATION, NULL);
    if (thread == 0) return 1;
    /* Closing the handle does not end the thread; it only gives up the means to join it. */
    CloseHandle((HANDLE)thread);
    return 0;
}

int loops_processors(void) {
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
        int count = 0;
        /* Each step clears the lowest set bit: 1011 becomes 1010, 1000, then 0, giving 3. */
        for (; process != 0; process &= process - 1) ++count;
        return count;
    }
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? (int)info.dwNumberOfProcessors : 1;
}

struct once_call {
    void (*once)(void);
};

static BOOL CALLBACK call_once(PINIT_ONCE flag, PVOID call, PVOID* unused) {
    (void)flag;
    (void)unused;
    ((struct once_call*)call)->once();
    /* TRUE marks the flag as done; FALSE would let a later call run the function again. */
    return TRUE;
}

void loops_once(loops_once_flag* flag, void (*once)(void)) {
    /* It can live on the stack because the callback runs before InitOnceExecuteOnce returns. */
    struct once_call call = {once};
    InitOnceExecuteOnce(flag, call_once, &call, NULL);
}

void loops_at_fork(void (*prepare)(void), void (*parent)(void), void (*child)(void)) {
    (void)prepare;
    (void)parent;
    (void)child;
}

void* loops_allocate(size_t bytes) { return _aligned_malloc(bytes == 0 ? 1 : bytes, CACHE_LINE); }

void loops_release(void* memory) { _aligned_free(memory); }
