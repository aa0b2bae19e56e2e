/*
 * Registers a vectored exception handler that turns an access violation inside one module into a
 * return to the host. The constructor records the address ranges of both images, and the handler
 * unwinds from the faulting instruction until it leaves the library. The handler takes no argument
 * of its own, so the ranges, the fault count and the last bytes are globals shared by every
 * FaultRecovery.
 */
#include "windows/fault_recovery.h"

#include <cstring>

namespace plovrin_test {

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
// Not reset by the constructor, so compare counts taken before and after a call.
volatile LONG faults_seen = 0;
std::array<unsigned char, 4> faulting_bytes{};

LONG CALLBACK resume_in_host(EXCEPTION_POINTERS* info) {
    if (info->ExceptionRecord->ExceptionCode != EXCEPTION_ACCESS_VIOLATION) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    // Unwinding works on a copy, so a declined fault reaches the next handler with its registers
    // untouched.
    CONTEXT context = *info->ContextRecord;
    if (!library_image.holds(context.Rip)) return EXCEPTION_CONTINUE_SEARCH;
    std::array<unsigned char, 4> bytes;
    // Saved now, because unwinding overwrites Rip.
    std::memcpy(bytes.data(), reinterpret_cast<const void*>(context.Rip), bytes.size());
    // The limit of 16 frames ends the walk if bad unwind data keeps Rip inside the library.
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
    faulting_bytes = bytes;
    InterlockedIncrement(&faults_seen);
    *info->ContextRecord = context;
    return EXCEPTION_CONTINUE_EXECUTION;
}

}  // namespace

FaultRecovery::FaultRecovery(HMODULE library) {
    // Both ranges must be set before the handler is registered, since it reads them on its first
    // fault.
    library_image = image_of(library);
    host_image = image_of(GetModuleHandleA(nullptr));
    handler_ = AddVectoredExceptionHandler(1, resume_in_host);
}

FaultRecovery::~FaultRecovery() {
    if (handler_ != nullptr) RemoveVectoredExceptionHandler(handler_);
}

long FaultRecovery::faults() const { return faults_seen; }

std::array<unsigned char, 4> FaultRecovery::last_instruction() const { return faulting_bytes; }

}  // namespace plovrin_test
