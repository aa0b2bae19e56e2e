// A fault inside cldaisy_ (here an invalid data address) is the host's to
// handle. On x64 Windows the system finds the host's handlers by unwinding
// each frame with the unwind data of the module that holds its code, so
// every frame of the library must carry correct unwind data: the recovery
// (fault_recovery.h) walks out of the library exactly as the system does and
// resumes the test at the return address of its own call.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>

#include "plovrin.h"
#include "support/library.h"
#include "windows/fault_recovery.h"

namespace {

// Kept out of line so that its frame, and the locals the test checks after
// the fault, live in nonvolatile registers and on the stack across the call.
[[gnu::noinline]] std::uint64_t call_with(const double* data, std::int32_t mode) {
    volatile std::uint64_t canary = 0x0123456789ABCDEFu;
    const std::int32_t nobs = 3, nvar = 2, euclidean = PLOVRIN_EUCLIDEAN;
    const double weights[2] = {1, 1};
    const std::int32_t types[2] = {PLOVRIN_QUANTITATIVE, PLOVRIN_QUANTITATIVE};
    double dissim[2] = {0, 0};
    plovrin_test::cldaisy()(&nobs, &nvar, data, nullptr, weights, nullptr, &mode, types, &euclidean,
                            nullptr, dissim);
    return canary;
}

TEST(Faults, ReachTheHostThroughTheLibrarysFrames) {
    plovrin_test::cldaisy();
    const plovrin_test::FaultRecovery recovery(GetModuleHandleA(plovrin_test::module_name()));
    ASSERT_TRUE(recovery.installed());
    const auto* invalid = reinterpret_cast<const double*>(std::uintptr_t{16});
    struct Case {
        const char* name;
        std::int32_t mode;
    };
    for (const Case& c :
         {Case{"metric mode", PLOVRIN_METRIC_MODE}, Case{"mixed mode", PLOVRIN_MIXED_MODE}}) {
        const long before = recovery.faults();
        EXPECT_EQ(call_with(invalid, c.mode), 0x0123456789ABCDEFu) << c.name;
        EXPECT_EQ(recovery.faults(), before + 1) << c.name;
    }
}

}  // namespace
