/* The caller's floating-point environment on the threads that help it.
 *
 * The routine computes in the floating-point environment of the thread that
 * calls it: the rounding mode and, on x86-64, whether denormals are flushed
 * to zero or read as zero (MXCSR); on aarch64 the same in FPCR. A helper
 * makes the caller's results, so it takes the caller's control bits for its
 * share of the work, and the exception flags its calls raise go back to the
 * caller's thread, as one call of the routine would have raised them there.
 * On other processors helpers compute in their own environment.
 */
#ifndef PLOVRIN_LOOPS_FP_ENVIRONMENT_H
#define PLOVRIN_LOOPS_FP_ENVIRONMENT_H

#include <stdint.h>

#if defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

#if defined(__x86_64__) || defined(_M_X64)
/* MXCSR: exception flags in bits 0 to 5, the controls above them. */
static const uint32_t LOOPS_FP_FLAGS = 0x3F;
static inline uint32_t loops_fp_read(void) { return _mm_getcsr(); }
static inline void loops_fp_write(uint32_t state) { _mm_setcsr(state); }
#elif defined(__aarch64__)
/* FPCR holds the controls, FPSR the flags (its low bits and QC). */
static const uint32_t LOOPS_FP_FLAGS = 0x9F;
static inline uint32_t loops_fp_read(void) { return __builtin_aarch64_get_fpcr(); }
static inline void loops_fp_write(uint32_t state) { __builtin_aarch64_set_fpcr(state); }
#endif

/* The calling thread's controls, for its helpers. */
static inline uint32_t loops_fp_controls(void) {
#if defined(__x86_64__) || defined(_M_X64)
    return loops_fp_read() & ~LOOPS_FP_FLAGS;
#elif defined(__aarch64__)
    return loops_fp_read();
#else
    return 0;
#endif
}

/* A helper takes the caller's controls, with no flag raised; returns its own
   state, for loops_fp_leave. */
static inline uint32_t loops_fp_enter(uint32_t controls) {
#if defined(__x86_64__) || defined(_M_X64)
    const uint32_t own = loops_fp_read();
    loops_fp_write(controls);
    return own;
#elif defined(__aarch64__)
    const uint32_t own = loops_fp_read();
    loops_fp_write(controls);
    __builtin_aarch64_set_fpsr(__builtin_aarch64_get_fpsr() & ~LOOPS_FP_FLAGS);
    return own;
#else
    (void)controls;
    return 0;
#endif
}

/* A helper goes back to its own state; returns the flags its work raised. */
static inline uint32_t loops_fp_leave(uint32_t own) {
#if defined(__x86_64__) || defined(_M_X64)
    const uint32_t flags = loops_fp_read() & LOOPS_FP_FLAGS;
    loops_fp_write(own);
    return flags;
#elif defined(__aarch64__)
    const uint32_t flags = __builtin_aarch64_get_fpsr() & LOOPS_FP_FLAGS;
    loops_fp_write(own);
    return flags;
#else
    (void)own;
    return 0;
#endif
}

/* The helpers' flags raised on the calling thread. */
static inline void loops_fp_raise(uint32_t flags) {
#if defined(__x86_64__) || defined(_M_X64)
    if (flags != 0) loops_fp_write(loops_fp_read() | flags);
#elif defined(__aarch64__)
    if (flags != 0) __builtin_aarch64_set_fpsr(__builtin_aarch64_get_fpsr() | flags);
#else
    (void)flags;
#endif
}

#endif
