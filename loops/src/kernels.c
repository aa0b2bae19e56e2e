/*
 * Picks the kernel set on first use, AVX2 where the processor has it and the baseline otherwise,
 * and remembers the pointer.
 */
#include "kernels.h"

#include <stdatomic.h>
#include <stddef.h>

static const struct loops_kernels* _Atomic chosen;

const struct loops_kernels* loops_kernels(void) {
    const struct loops_kernels* kernels = atomic_load_explicit(&chosen, memory_order_relaxed);
    if (kernels != NULL) return kernels;
    /* Any thread may get here first; they all choose alike. */
    kernels = &loops_kernels_baseline;
#if defined(__x86_64__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) kernels = &loops_kernels_avx2;
#endif
    /* Relaxed order is enough, as the pointer leads only to constant tables. */
    atomic_store_explicit(&chosen, kernels, memory_order_relaxed);
    return kernels;
}
