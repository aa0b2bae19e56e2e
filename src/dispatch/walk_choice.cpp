// The one place that chooses between the copies of the fast walks, built
// where the library carries more than one (x86-64: baseline and AVX2).
//
// On ELF targets the choice is an indirect function: the dynamic loader runs
// the resolvers below once while it relocates the library and binds the
// walks to the copy they return. The resolvers ask the processor directly
// (cpuid, xgetbv), so the library has no data, no constructor and no
// dependency on a runtime's processor-model tables.
//
// A Windows DLL has no such binding and this one no writable data to keep a
// choice in, so every call asks again, cheaply: IsProcessorFeaturePresent
// reads flags the kernel keeps in memory shared with every process (no
// system call, and no cpuid, which is serialising and which a hypervisor
// may trap), and once the system says it enables XSAVE, xgetbv tells whether
// it saves the AVX register state.
//
// PLOVRIN_PIN_BASELINE builds the same choice fixed to the baseline copy, so
// that the tests can run every copy on one machine.
#include "dispatch/walk_choice.h"

#if !defined(PLOVRIN_HAVE_AVX2_WALKS)
#error "walk_choice.cpp is built where the library carries the AVX2 copy of the walks"
#endif

#include <cstdint>

#if defined(_WIN32)
#include <windows.h>
#else
#include <cpuid.h>
#endif

#include "matrix_view.h"
#include "walks/walks.h"

namespace plovrin {
namespace {

// Whether the processor has AVX2 and says the operating system enables
// XSAVE, as the platform reports it (unused where the choice is pinned).
[[maybe_unused]] bool avx2_reported() {
#if defined(_WIN32)
    // PF_AVX2_INSTRUCTIONS_AVAILABLE, which older SDK headers lack.
    constexpr DWORD avx2_instructions_available = 40;
    return IsProcessorFeaturePresent(PF_XSAVE_ENABLED) &&
           IsProcessorFeaturePresent(avx2_instructions_available);
#else
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    const unsigned osxsave = 1u << 27, avx = 1u << 28;
    if ((ecx & (osxsave | avx)) != (osxsave | avx)) return false;
    if (__get_cpuid_max(0, nullptr) < 7) return false;
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    const unsigned avx2 = 1u << 5;
    return (ebx & avx2) != 0;
#endif
}

// The processor detection: AVX2 reported, and the operating system saving
// the SSE and AVX register state (XCR0, readable once XSAVE is enabled).
bool avx2_usable() {
#if defined(PLOVRIN_PIN_BASELINE)
    return false;
#else
    if (!avx2_reported()) return false;
    unsigned xcr0_low, xcr0_high;
    __asm__("xgetbv" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0));
    return (xcr0_low & 0x6u) == 0x6u;
#endif
}

}  // namespace
}  // namespace plovrin

#if defined(_WIN32)

namespace plovrin {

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

#else

extern "C" {
plovrin::metric_walk_fn* plovrin_resolve_metric_walk() {
    return plovrin::avx2_usable() ? plovrin::avx2::metric_walk : plovrin::baseline::metric_walk;
}
plovrin::mixed_walk_fn* plovrin_resolve_mixed_walk() {
    return plovrin::avx2_usable() ? plovrin::avx2::mixed_walk : plovrin::baseline::mixed_walk;
}
}

namespace plovrin {

metric_walk_fn metric_walk __attribute__((ifunc("plovrin_resolve_metric_walk")));
mixed_walk_fn mixed_walk __attribute__((ifunc("plovrin_resolve_mixed_walk")));

}  // namespace plovrin

#endif
