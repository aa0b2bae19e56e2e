// What an x86-64 processor says about AVX2, asked directly, and the mark of
// the AVX2 copy's instructions: the tests that check which copy of the walks
// runs (on ELF and on Windows) read both from here.
#ifndef PLOVRIN_TESTS_PROCESSOR_H
#define PLOVRIN_TESTS_PROCESSOR_H

#include <cpuid.h>

namespace plovrin_test {

// AVX2, and the operating system saving the SSE and AVX register state.
inline bool processor_has_avx2() {
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    if ((ecx & (1u << 27)) == 0 || (ecx & (1u << 28)) == 0) return false;
    unsigned xcr0_low, xcr0_high;
    __asm__("xgetbv" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0));
    if ((xcr0_low & 0x6u) != 0x6u || __get_cpuid_max(0, nullptr) < 7) return false;
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    return (ebx & (1u << 5)) != 0;
}

// Whether the instruction at `first` is VEX-encoded: every floating-point
// instruction of the AVX2 copy is (it is compiled with -mavx2), none of the
// baseline copy is.
inline bool vex_encoded(unsigned char first) { return first == 0xC4 || first == 0xC5; }

}  // namespace plovrin_test

#endif
