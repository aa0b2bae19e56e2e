/* The library's pool of threads: started when a call first needs them, kept
 * for later calls, started afresh in a child of fork.
 *
 * A job is work(context, slot), run by the calling thread as slot 0 and by
 * every helper that joins it as slots 1, 2, ...; the work shares itself out
 * (each participant takes pieces from a counter of its own until none is
 * left). So the caller never waits for a helper that has not joined: when it
 * runs out of pieces it closes the job and waits only for the helpers inside
 * it, each finishing its last piece. A helper that is slow to wake, busy with
 * another caller's job, or that could not be started costs nothing but its
 * share of the work.
 */
#ifndef PLOVRIN_LOOPS_POOL_H
#define PLOVRIN_LOOPS_POOL_H

/* Runs the job on up to `participants` threads, the caller's among them.
   Returns how many took part (at least 1). Helpers work in the caller's
   floating-point controls, and the exception flags they raise are raised
   on the caller's thread (fp_environment.h). `edom` is set when errno was
   EDOM on any participant after its work (the routine's sign of a NaN
   Euclidean result); the caller's errno is left as its own work left it. */
int loops_pool_run(void (*work)(void* context, int slot), void* context, int participants,
                   int* edom);

/* The most threads a call may use: the processors the process may run on. */
int loops_pool_thread_limit(void);

#endif
