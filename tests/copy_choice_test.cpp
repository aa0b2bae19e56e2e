// Which copy of the fast walks runs (x86-64 ELF). The walks are indirect
// functions: the dynamic loader binds them once, as it loads the library, to
// the copy the library's resolvers choose. The copy shows in the
// instruction that faults on the first read of an invalid matrix,
// VEX-encoded only in the AVX2 copy: the library runs the AVX2 copy where
// the processor has AVX2 and the system saves its registers, the library
// pinned to the baseline copy never. Each call faults in a child process,
// whose handler reports where.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "plovrin.h"
#include "support/child_process.h"
#include "support/library.h"
#include "support/measures.h"
#include "support/processor.h"

namespace {

using namespace plovrin_test;

struct Fault {
    std::uintptr_t address = 0;
    unsigned char first_byte = 0;
};

int fault_pipe = -1;

// In the child: where the fault happened and the instruction's first byte,
// then the end of the child.
void report_fault(int, siginfo_t*, void* context) {
    Fault f;
    f.address = static_cast<std::uintptr_t>(
        static_cast<const ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
    std::memcpy(&f.first_byte, reinterpret_cast<const void*>(f.address), 1);
    if (write(fault_pipe, &f, sizeof f) != sizeof f) _exit(3);
    _exit(0);
}

// The call faults on its first read of the matrix, inside the walks: 300
// observations of 8 variables are walked in blocks in every mode.
std::string fault_of(cldaisy_fn routine, measure m, Fault& fault) {
    int ends[2];
    if (pipe(ends) != 0) return "pipe failed";
    fault_pipe = ends[1];
    const std::string how = in_child([&] {
        struct sigaction action {};
        action.sa_sigaction = report_fault;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        if (sigaction(SIGSEGV, &action, nullptr) != 0) return 4;
        const std::int32_t nobs = 300, nvar = 8, mode = mode_of(m), metric = metric_of(m);
        const std::vector<double> weights(nvar, 1.0);
        const std::vector<std::int32_t> types(nvar, PLOVRIN_QUANTITATIVE);
        std::vector<double> dissim(nobs - 1);
        const auto* invalid = reinterpret_cast<const double*>(std::uintptr_t{4096});
        routine(&nobs, &nvar, invalid, nullptr, weights.data(), nullptr, &mode, types.data(),
                &metric, nullptr, dissim.data());
        return 2;  // no fault
    });
    close(ends[1]);
    const bool reported = read(ends[0], &fault, sizeof fault) == sizeof fault;
    close(ends[0]);
    if (!how.empty()) return how;
    return reported ? "" : "no fault reported";
}

TEST(CopyChoice, AVX2WhereTheProcessorHasItAndNeverInThePinnedLibrary) {
    const bool avx2 = processor_has_avx2();
    struct Module {
        const char* file;
        bool runs_avx2;
    };
    for (const Module& module :
         {Module{PLOVRIN_LIBRARY_FILE, avx2}, Module{PLOVRIN_BASELINE_LIBRARY_FILE, false}}) {
        void* library = dlopen(module.file, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        const auto routine = reinterpret_cast<cldaisy_fn>(dlsym(library, "cldaisy_"));
        ASSERT_NE(routine, nullptr) << module.file;
        Dl_info own;
        ASSERT_NE(dladdr(reinterpret_cast<void*>(routine), &own), 0);
        for (const measure m : all_measures) {
            SCOPED_TRACE(std::string(module.file) + ", " + name_of(m));
            Fault fault;
            ASSERT_EQ(fault_of(routine, m, fault), "");
            Dl_info where;
            ASSERT_NE(dladdr(reinterpret_cast<void*>(fault.address), &where), 0);
            EXPECT_EQ(where.dli_fbase, own.dli_fbase) << "the fault is not in the library";
            EXPECT_EQ(vex_encoded(fault.first_byte), module.runs_avx2)
                << "processor with" << (avx2 ? "" : "out") << " AVX2";
        }
        dlclose(library);
    }
}

}  // namespace
