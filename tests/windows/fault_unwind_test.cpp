// A fault inside cldaisy_ (here an invalid data address) is the host's to
// handle. On x64 Windows the system finds the host's handlers by unwinding
// each frame with the unwind data of the module that holds its code, so
// every frame of the library must carry correct unwind data. The handler
// below walks out of the library exactly as the system does and resumes the
// test at the return address of its own call, with the registers the
// unwinding restored; wrong unwind data leaves it outside this program or
// with a corrupt stack.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>

#include "support/library.h"

namespace {

struct Image {
    DWORD64 begin = 0;
    DWORD64 end = 0;
    bool holds(DWORD64 address) const { return address >= begin && address < end; }
};

Image image_of(HMODULE module) {
    const auto* base = reinterpret_cast<const unsigned char*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    const auto begin = reinterpret_cast<DWORD64>(base);
    return {begin, begin + nt->OptionalHeader.SizeOfImage};
}

Image library_image;
Image host_image;
volatile LONG faults_seen = 0;

LONG CALLBACK resume_in_host(EXCEPTION_POINTERS* info) {
    if (info->ExceptionRecord->ExceptionCode != EXCEPTION_ACCESS_VIOLATION) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    CONTEXT context = *info->ContextRecord;
    if (!library_image.holds(context.Rip)) return EXCEPTION_CONTINUE_SEARCH;
    for (int frame = 0; frame < 16 && library_image.holds(context.Rip); ++frame) {
        DWORD64 image_base = 0;
        PRUNTIME_FUNCTION function = RtlLookupFunctionEntry(context.Rip, &image_base, nullptr);
        if (function == nullptr) {
            // A function without unwind data is taken for a leaf, as the
            // system takes it: the return address is on top of the stack.
            context.Rip = *reinterpret_cast<const DWORD64*>(context.Rsp);
            context.Rsp += 8;
        } else {
            void* handler_data = nullptr;
            DWORD64 establisher = 0;
            RtlVirtualUnwind(UNW_FLAG_NHANDLER, image_base, context.Rip, function, &context,
                             &handler_data, &establisher, nullptr);
        }
    }
    if (!host_image.holds(context.Rip)) return EXCEPTION_CONTINUE_SEARCH;
    InterlockedIncrement(&faults_seen);
    *info->ContextRecord = context;
    return EXCEPTION_CONTINUE_EXECUTION;
}

// Kept out of line so that its frame, and the locals the test checks after
// the fault, live in nonvolatile registers and on the stack across the call.
[[gnu::noinline]] std::uint64_t call_with(const double* data, std::int32_t mode) {
    volatile std::uint64_t canary = 0x0123456789ABCDEFu;
    const std::int32_t nobs = 3, nvar = 2, euclidean = 1;
    const double weights[2] = {1, 1};
    const std::int32_t types[2] = {4, 4};
    double dissim[2] = {0, 0};
    plovrin_test::cldaisy()(&nobs, &nvar, data, nullptr, weights, nullptr, &mode, types,
                            &euclidean, nullptr, dissim);
    return canary;
}

TEST(Faults, ReachTheHostThroughTheLibrarysFrames) {
    plovrin_test::cldaisy();
    library_image = image_of(GetModuleHandleA(plovrin_test::module_name()));
    host_image = image_of(GetModuleHandleA(nullptr));
    PVOID handler = AddVectoredExceptionHandler(1, resume_in_host);
    ASSERT_NE(handler, nullptr);
    const auto* invalid = reinterpret_cast<const double*>(std::uintptr_t{16});
    struct Case {
        const char* name;
        std::int32_t mode;
    };
    for (const Case& c : {Case{"metric mode", 0}, Case{"mixed mode", 1}}) {
        const LONG before = faults_seen;
        EXPECT_EQ(call_with(invalid, c.mode), 0x0123456789ABCDEFu) << c.name;
        EXPECT_EQ(faults_seen, before + 1) << c.name;
    }
    RemoveVectoredExceptionHandler(handler);
}

}  // namespace
