/* A host built the way Visual C++ builds one: compiled by clang-cl for the
 * MSVC target and linked by an MSVC-compatible linker against plovrin.lib,
 * with no C runtime at all (its own entry point, kernel32 only), so that
 * nothing of MinGW's is involved but kernel32's import library. Checks known
 * answers bit for bit and reports on standard output. */
#include <stdint.h>

#include "plovrin.h"

/* The MSVC compilers reference this marker of floating-point use; the C
 * runtime, absent here, would define it. */
int _fltused = 0;

__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* data, unsigned long size,
                                              unsigned long* written, void* overlapped);
__declspec(dllimport) void __stdcall ExitProcess(unsigned int code);

static void say(const char* text) {
    unsigned long written, length = 0;
    while (text[length] != '\0') ++length;
    WriteFile(GetStdHandle((unsigned long)-11), text, length, &written, 0);
}

static int same(double got, uint64_t expected) {
    uint64_t bits;
    __builtin_memcpy(&bits, &got, sizeof bits);
    return bits == expected;
}

void start(void) {
    const int32_t nobs = 3, nvar = 2, metric_mode = PLOVRIN_METRIC_MODE,
                  euclidean = PLOVRIN_EUCLIDEAN, mixed_mode = PLOVRIN_MIXED_MODE, four = 4;
    const double points[] = {0, 3, 1, 0, 4, 1};
    const int32_t types[] = {PLOVRIN_ASYMMETRIC_BINARY, PLOVRIN_SYMMETRIC_BINARY, PLOVRIN_NOMINAL,
                             5};
    const double weights[] = {1, 1, 2, 0.5};
    const double patients[] = {0, 0, 1, 0, 1, 0, 7, 7, 3, 1.5, 4.0, 1.5};
    double dissim[2];
    int failures = 0;
    cldaisy_(&nobs, &nvar, points, 0, 0, 0, &metric_mode, 0, &euclidean, 0, dissim);
    failures += !same(dissim[0], 0x4014000000000000u) + !same(dissim[1], 0x3FF6A09E667F3BCDu);
    cldaisy_(&nobs, &four, patients, 0, weights, 0, &mixed_mode, types, 0, 0, dissim);
    failures += !same(dissim[0], 0x3FE4924924924925u) + !same(dissim[1], 0x3FE5555555555555u);
    say(failures ? "MSVC-style consumer: FAILED\n"
                 : "MSVC-style consumer: all known answers match\n");
    ExitProcess(failures ? 1 : 0);
}
