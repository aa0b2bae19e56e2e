// The AVX2 copy of the walks in plovrin.dll: chosen where the processor and
// the system offer AVX2, never in the build pinned to the baseline copy, and
// exact on a stack that is only 16-byte aligned, which is all that Win64
// promises (the copy's 32-byte vectors spilled to the stack must not need
// more).
#include <cpuid.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "plovrin.h"
#include "support/against_reference.h"
#include "support/host_call.h"
#include "support/library.h"
#include "support/random_cases.h"
#include "windows/fault_recovery.h"

// plovrin_test_call_on_shifted_stack(function, context, shift): calls
// function(context) with the stack pointer at the call 32-byte aligned less
// `shift` bytes (0 or 16), so that a callee runs on a stack that is 32-byte
// aligned, or only 16-byte aligned as the Win64 ABI promises. The frame
// pointer carries the unwind data through the realignment.
__asm__(
    "    .text\n"
    "    .globl plovrin_test_call_on_shifted_stack\n"
    "    .def plovrin_test_call_on_shifted_stack; .scl 2; .type 32; .endef\n"
    "    .seh_proc plovrin_test_call_on_shifted_stack\n"
    "plovrin_test_call_on_shifted_stack:\n"
    "    pushq %rbp\n"
    "    .seh_pushreg %rbp\n"
    "    movq %rsp, %rbp\n"
    "    .seh_setframe %rbp, 0\n"
    "    .seh_endprologue\n"
    "    andq $-32, %rsp\n"
    "    subq %r8, %rsp\n"
    "    subq $32, %rsp          # the callee's home space for its register arguments\n"
    "    movq %rcx, %rax\n"
    "    movq %rdx, %rcx\n"
    "    callq *%rax\n"
    "    movq %rbp, %rsp\n"
    "    popq %rbp\n"
    "    retq\n"
    "    .seh_endproc\n");
extern "C" void plovrin_test_call_on_shifted_stack(void (*function)(void*), void* context,
                                                   std::size_t shift);

namespace {

// What the processor itself says: AVX2, and the system saving the AVX state.
bool processor_has_avx2() {
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    if ((ecx & (1u << 27)) == 0 || (ecx & (1u << 28)) == 0) return false;
    unsigned xcr0_low, xcr0_high;
    __asm__("xgetbv" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0));
    if ((xcr0_low & 0x6u) != 0x6u || __get_cpuid_max(0, nullptr) < 7) return false;
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    return (ebx & (1u << 5)) != 0;
}

TEST(Avx2Copy, TheSystemReportsAvx2AsTheProcessorDoes) {
    EXPECT_EQ(IsProcessorFeaturePresent(40) != 0, processor_has_avx2());
}

bool vex_encoded(const std::array<unsigned char, 4>& instruction) {
    return instruction[0] == 0xC4 || instruction[0] == 0xC5;
}

// Which copy a DLL runs, seen in the instruction that faults on the first
// read of an invalid matrix: VEX-encoded only in the AVX2 copy.
TEST(Avx2Copy, RunsWhereTheProcessorHasItAndNeverInThePinnedBuild) {
    if (!processor_has_avx2()) GTEST_SKIP() << "this processor has no AVX2";
    struct Module {
        const char* file;
        bool avx2;
    };
    struct Call {
        const char* name;
        std::int32_t mode, metric;
    };
    for (const Module& module :
         {Module{"plovrin.dll", true}, Module{"plovrin_baseline.dll", false}}) {
        HMODULE library = LoadLibraryA(module.file);
        ASSERT_NE(library, nullptr) << module.file;
        const auto routine = reinterpret_cast<plovrin_test::cldaisy_fn>(
            reinterpret_cast<void*>(GetProcAddress(library, "cldaisy_")));
        ASSERT_NE(routine, nullptr) << module.file;
        const plovrin_test::FaultRecovery recovery(library);
        ASSERT_TRUE(recovery.installed());
        for (const Call& c : {Call{"Euclidean", PLOVRIN_METRIC_MODE, PLOVRIN_EUCLIDEAN},
                              Call{"Manhattan", PLOVRIN_METRIC_MODE, PLOVRIN_MANHATTAN},
                              Call{"mixed", PLOVRIN_MIXED_MODE, PLOVRIN_EUCLIDEAN}}) {
            const std::int32_t nobs = 300, nvar = 8;
            const std::vector<double> weights(nvar, 1.0);
            const std::vector<std::int32_t> types(nvar, PLOVRIN_QUANTITATIVE);
            std::vector<double> dissim(nobs - 1);
            const auto* invalid = reinterpret_cast<const double*>(std::uintptr_t{4096});
            const long before = recovery.faults();
            routine(&nobs, &nvar, invalid, nullptr, weights.data(), nullptr, &c.mode, types.data(),
                    &c.metric, nullptr, dissim.data());
            ASSERT_EQ(recovery.faults(), before + 1) << module.file << ", " << c.name;
            EXPECT_EQ(vex_encoded(recovery.last_instruction()), module.avx2)
                << module.file << ", " << c.name;
        }
        FreeLibrary(library);
    }
}

struct ShiftedRun {
    const plovrin_test::RandomCase* call;
    plovrin_test::Result result;
    std::uintptr_t stack = 0;
};

void run_on_this_stack(void* context) {
    auto* run = static_cast<ShiftedRun*>(context);
    std::uintptr_t rsp;
    __asm__ volatile("movq %%rsp, %0" : "=r"(rsp));
    run->stack = rsp;
    run->result = plovrin_test::run_library(*run->call, plovrin_test::kErrnoBefore);
}

// Random calls, NaN-rich ones among them, through the library on a stack
// 32-byte aligned and on one 16 bytes off, against the reference bit for bit.
TEST(Avx2Copy, ExactOnAStackOnlySixteenByteAligned) {
    plovrin_test::SplitMix64 rng(0x5741C0DE);
    const std::int64_t count = plovrin_test::random_case_count() / 100;
    for (std::int64_t k = 0; k < count; ++k) {
        const plovrin_test::RandomCase c = k % 2 == 0 ? plovrin_test::random_case(rng, 20000)
                                                      : plovrin_test::nan_rich_case(rng, 20000);
        const plovrin_test::Result reference =
            plovrin_test::run_reference(c, plovrin_test::kErrnoBefore);
        std::uintptr_t stacks[2];
        for (std::size_t shift : {0, 16}) {
            ShiftedRun run{&c, {}, 0};
            plovrin_test_call_on_shifted_stack(run_on_this_stack, &run, shift);
            stacks[shift / 16] = run.stack;
            ASSERT_EQ(plovrin_test::difference(run.result, reference), "")
                << "stack shifted by " << shift << ": " << plovrin_test::describe(c);
        }
        ASSERT_EQ((stacks[0] ^ stacks[1]) & 31u, 16u) << "the two runs share one alignment";
    }
}

}  // namespace
