// report_domain_error on Windows, where every C runtime DLL keeps an errno of
// its own: a host reads the errno of the runtime it was built with (the
// Universal CRT for Visual C++ 2015 and later, clang-cl and UCRT MinGW;
// msvcrt.dll for classic MinGW; msvcr80-120 for Visual C++ 2005-2013). The
// library imports none of them. Here, on the NaN path only, it sets the
// calling thread's errno in every such runtime loaded in the process. It
// never loads one.
//
// The runtimes are found in one pass of the loader over its own list of
// loaded modules (LdrEnumerateLoadedModules), which holds the loader's lock
// for the whole pass. Loading or unloading a module takes that lock too, so
// every module the pass shows stays mapped until the pass ends: there its
// export table is read and its _errno called. Outside such a pass nothing of
// another module is safe to read: the list, a module's headers and its code
// may all be freed by another thread at any moment. Inside the pass the
// library calls no loader function (it reads the export table itself), only
// the runtimes' _errno, as the start-up code of every DLL built with one
// does under the same lock. It takes no reference to any module, so a host
// that frees a runtime unloads it then and there.
//
// That is one acquisition of the loader's lock per call with a NaN result;
// asking the loader about one module at a time took several per module, and
// asking for each runtime by name costs a search of the disk for every
// runtime that is not loaded (wine: 0.2-1 ms each). Concurrent NaN results
// still take turns at the lock, as every loader call does (figures in
// docs/platforms.md): no list of loaded modules can be read without it.
#include <windows.h>

#include <cerrno>
#include <cstddef>

#include "platform/domain_error.h"

namespace plovrin {

namespace {

// The loader's record of a loaded module, as far as it is read here: its
// x64 layout, the same in every 64-bit Windows and in wine. Names are
// counted in bytes.
struct counted_name {
    USHORT bytes;
    USHORT capacity;
    wchar_t* characters;
};
struct loaded_module {
    LIST_ENTRY lists[3];
    unsigned char* base;
    void* entry_point;
    ULONG image_size;
    counted_name path;
    counted_name file_name;
    ULONG flags;
};
static_assert(offsetof(loaded_module, base) == 0x30 && offsetof(loaded_module, path) == 0x48 &&
              offsetof(loaded_module, file_name) == 0x58 && offsetof(loaded_module, flags) == 0x68);

// Set while the module is started: from the end of its DLL_PROCESS_ATTACH
// to the start of its DLL_PROCESS_DETACH. A runtime that is only mapped (a
// dependency of a DLL being loaded whose start-up has not come yet, when an
// earlier DLL's start-up calls the library) or already shut down (later in
// an unload, when a DLL's shut-down calls the library) has no errno to set,
// and calling into it faults.
constexpr ULONG started = 0x00080000;

// Debug runtimes included. A program that links its C runtime statically
// keeps its errno inside itself, out of any library's reach. Rows of
// characters rather than pointers: the library keeps no data that the
// loader relocates.
constexpr int longest_name = 13;
constexpr wchar_t c_runtimes[][longest_name + 1] = {
    L"ucrtbase.dll", L"ucrtbased.dll", L"msvcrt.dll",   L"msvcr120.dll",  L"msvcr120d.dll",
    L"msvcr110.dll", L"msvcr110d.dll", L"msvcr100.dll", L"msvcr100d.dll", L"msvcr90.dll",
    L"msvcr90d.dll", L"msvcr80.dll",   L"msvcr80d.dll"};

wchar_t ascii_lower(wchar_t c) { return c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c; }

bool names_a_c_runtime(const counted_name& file_name) {
    const unsigned length = file_name.bytes / sizeof(wchar_t);
    if (length > longest_name) return false;
    for (const auto& name : c_runtimes) {
        unsigned i = 0;
        while (i < length && ascii_lower(file_name.characters[i]) == name[i]) ++i;
        if (i == length && name[i] == L'\0') return true;
    }
    return false;
}

int compare(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) ++a, ++b;
    return static_cast<unsigned char>(*a) - static_cast<unsigned char>(*b);
}

template <class T>
const T* at(const unsigned char* image, DWORD rva) {
    return reinterpret_cast<const T*>(image + rva);
}

// The function that a mapped image exports under `name`, found as the
// loader finds it, by a binary search of the sorted name table; null when
// there is none, or when it is forwarded to another module (a runtime that
// forwards _errno keeps no errno of its own).
unsigned char* exported_function(unsigned char* image, const char* name) {
    const auto* nt = at<IMAGE_NT_HEADERS64>(image, at<IMAGE_DOS_HEADER>(image, 0)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    if (directory.Size == 0) return nullptr;
    const auto* exports = at<IMAGE_EXPORT_DIRECTORY>(image, directory.VirtualAddress);
    const auto* names = at<DWORD>(image, exports->AddressOfNames);
    const auto* ordinals = at<WORD>(image, exports->AddressOfNameOrdinals);
    const auto* functions = at<DWORD>(image, exports->AddressOfFunctions);
    DWORD low = 0, high = exports->NumberOfNames;
    while (low < high) {
        const DWORD middle = low + (high - low) / 2;
        const int order = compare(at<char>(image, names[middle]), name);
        if (order < 0) {
            low = middle + 1;
        } else if (order > 0) {
            high = middle;
        } else {
            if (ordinals[middle] >= exports->NumberOfFunctions) return nullptr;
            const DWORD rva = functions[ordinals[middle]];
            const bool forwarded = rva - directory.VirtualAddress < directory.Size;
            return rva == 0 || forwarded ? nullptr : image + rva;
        }
    }
    return nullptr;
}

using errno_location_fn = int* (*)();

// Called by the loader, with its lock held, for each loaded module.
[[gnu::cold]] void NTAPI set_errno_if_c_runtime(loaded_module* module, void*, BOOLEAN*) {
    if ((module->flags & started) == 0 || !names_a_c_runtime(module->file_name)) return;
    unsigned char* const errno_location = exported_function(module->base, "_errno");
    if (errno_location != nullptr) {
        *reinterpret_cast<errno_location_fn>(reinterpret_cast<void*>(errno_location))() = EDOM;
    }
}

}  // namespace

// ntdll's pass over the loader's list of loaded modules: it calls visit for
// each one, holding the loader's lock throughout.
extern "C" __declspec(dllimport) NTSTATUS NTAPI
    LdrEnumerateLoadedModules(ULONG_PTR reserved,
                              void(NTAPI* visit)(loaded_module*, void* context, BOOLEAN* stop),
                              void* context);

// Cold, so that its code is laid out after the walks' and its size never
// moves them: their speed depends on where their loops fall.
[[gnu::cold]] void report_domain_error() {
    LdrEnumerateLoadedModules(0, set_errno_if_c_runtime, nullptr);
}

}  // namespace plovrin
