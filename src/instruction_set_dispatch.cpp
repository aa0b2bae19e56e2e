// The one place that chooses between the copies of the fast walks.
//
// On x86-64 ELF targets the choice is an indirect function: the dynamic
// loader runs the resolvers below once while it relocates the library and
// binds the walks to the copy they return. The resolvers ask the processor
// directly (cpuid, xgetbv), so the library has no data, no constructor and no
// dependency on a runtime's processor-model tables.
//
// A Windows DLL has no such binding and this one no writable data to keep a
// choice in, so every call asks again, cheaply: IsProcessorFeaturePresent
// reads flags the kernel keeps in memory shared with every process (no
// system call, and no cpuid, which is serialising and which a hypervisor
// may trap), and once the system says it enables XSAVE, xgetbv tells whether
// it saves the AVX register state.
//
// Elsewhere (other processors) the baseline copy is called directly.
//
// PLOVRIN_PIN_BASELINE builds the same resolvers with the choice fixed to the
// baseline copy, so that the tests can run every copy on one machine.
#include "instruction_set_dispatch.h"

#include "fast_walk.h"

#if defined(PLOVRIN_HAVE_AVX2_WALKS) && defined(_WIN32)

#include <windows.h>

namespace plovrin {
namespace {

bool avx2_usable() {
#if defined(PLOVRIN_PIN_BASELINE)
    return false;
#else
    // PF_AVX2_INSTRUCTIONS_AVAILABLE, which older SDK headers lack.
    constexpr DWORD avx2_instructions_available = 40;
    if (!IsProcessorFeaturePresent(PF_XSAVE_ENABLED) ||
        !IsProcessorFeaturePresent(avx2_instructions_available)) {
        return false;
    }
    unsigned xcr0_low, xcr0_high;
    __asm__("xgetbv" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0));
    return (xcr0_low & 0x6u) == 0x6u;
#endif
}

}  // namespace

void metric_walk(const matrix_view& m, bool euclidean, double* dissim) {
    if (avx2_usable()) {
        avx2::metric_walk(m, euclidean, dissim);
    } else {
        baseline::metric_walk(m, euclidean, dissim);
    }
}

void mixed_walk(const matrix_view& m, const double* weights, const std::int32_t* vartype,
                double* dissim) {
    if (avx2_usable()) {
        avx2::mixed_walk(m, weights, vartype, dissim);
    } else {
        baseline::mixed_walk(m, weights, vartype, dissim);
    }
}

}  // namespace plovrin

#elif defined(PLOVRIN_HAVE_AVX2_WALKS)

#include <cpuid.h>

namespace plovrin {
namespace {

using metric_walk_fn = void(const matrix_view&, bool, double*);
using mixed_walk_fn = void(const matrix_view&, const double*, const std::int32_t*, double*);

bool avx2_usable() {
#if defined(PLOVRIN_PIN_BASELINE)
    return false;
#else
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    const unsigned osxsave = 1u << 27, avx = 1u << 28;
    if ((ecx & (osxsave | avx)) != (osxsave | avx)) return false;
    // The operating system must save the SSE and AVX register state.
    unsigned xcr0_low, xcr0_high;
    __asm__("xgetbv" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0));
    if ((xcr0_low & 0x6u) != 0x6u) return false;
    if (__get_cpuid_max(0, nullptr) < 7) return false;
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    const unsigned avx2 = 1u << 5;
    return (ebx & avx2) != 0;
#endif
}

}  // namespace
}  // namespace plovrin

extern "C" {
plovrin::metric_walk_fn* plovrin_resolve_metric_walk() {
    return plovrin::avx2_usable() ? plovrin::avx2::metric_walk : plovrin::baseline::metric_walk;
}
plovrin::mixed_walk_fn* plovrin_resolve_mixed_walk() {
    return plovrin::avx2_usable() ? plovrin::avx2::mixed_walk : plovrin::baseline::mixed_walk;
}
}

namespace plovrin {

void metric_walk(const matrix_view& m, bool euclidean, double* dissim)
    __attribute__((ifunc("plovrin_resolve_metric_walk")));
void mixed_walk(const matrix_view& m, const double* weights, const std::int32_t* vartype,
                double* dissim) __attribute__((ifunc("plovrin_resolve_mixed_walk")));

}  // namespace plovrin

#else

namespace plovrin {

void metric_walk(const matrix_view& m, bool euclidean, double* dissim) {
    baseline::metric_walk(m, euclidean, dissim);
}

void mixed_walk(const matrix_view& m, const double* weights, const std::int32_t* vartype,
                double* dissim) {
    baseline::mixed_walk(m, weights, vartype, dissim);
}

}  // namespace plovrin

#endif
