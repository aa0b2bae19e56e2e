// report_domain_error on Windows, where every C runtime DLL keeps an errno of
// its own: a host reads the errno of the runtime it was built with (the
// Universal CRT for Visual C++ 2015 and later, clang-cl and UCRT MinGW;
// msvcrt.dll for classic MinGW; msvcr80-120 for Visual C++ 2005-2013). The
// library imports none of them. Here, on the NaN path only, it looks through
// the modules already loaded in the process and sets the calling thread's
// errno in every one that is such a runtime. It never loads one.
//
// The modules are listed once and matched by file name: asking the loader
// for each runtime by name is as sound, but costs a search of the disk for
// every runtime that is not loaded on some systems (wine: 0.2-1 ms each), so
// it is kept for a list too long for the buffer here. A runtime is pinned
// (a reference taken, by address, which never loads anything) before its
// _errno is called, so that another thread unloading it cannot pull it away.
//
// The names are one string of NUL-separated names, so the lookup needs no
// table of pointers and the library keeps no data that the loader relocates.
#include "platform/domain_error.h"

#include <windows.h>

#include <psapi.h>

#include <cerrno>

namespace plovrin {

namespace {

// Debug runtimes included. A program that links its C runtime statically
// keeps its errno inside itself, out of any library's reach.
constexpr wchar_t c_runtimes[] =
    L"ucrtbase.dll\0ucrtbased.dll\0msvcrt.dll\0"
    L"msvcr120.dll\0msvcr120d.dll\0msvcr110.dll\0msvcr110d.dll\0"
    L"msvcr100.dll\0msvcr100d.dll\0msvcr90.dll\0msvcr90d.dll\0"
    L"msvcr80.dll\0msvcr80d.dll\0";

const wchar_t* next_name(const wchar_t* name) {
    while (*name++ != L'\0') {
    }
    return name;
}

wchar_t ascii_lower(wchar_t c) { return c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c; }

// Whether the file name at the end of path[0 .. length) is one of the runtimes.
bool names_a_c_runtime(const wchar_t* path, DWORD length) {
    DWORD base = length;
    while (base > 0 && path[base - 1] != L'\\' && path[base - 1] != L'/') --base;
    for (const wchar_t* name = c_runtimes; *name != L'\0'; name = next_name(name)) {
        DWORD i = base;
        const wchar_t* n = name;
        while (i < length && *n != L'\0' && ascii_lower(path[i]) == *n) ++i, ++n;
        if (i == length && *n == L'\0') return true;
    }
    return false;
}

using errno_location_fn = int* (*)();

void set_errno_of(HMODULE runtime) {
    const FARPROC errno_location = GetProcAddress(runtime, "_errno");
    if (errno_location != nullptr) {
        *reinterpret_cast<errno_location_fn>(reinterpret_cast<void*>(errno_location))() = EDOM;
    }
}

constexpr DWORD path_capacity = 1024;

// Sets errno in every listed module that is a runtime; false when a name did
// not fit the buffer, so that a runtime may have been missed.
bool set_errno_in_listed(const HMODULE* modules, DWORD count) {
    bool complete = true;
    for (DWORD m = 0; m < count; ++m) {
        wchar_t path[path_capacity];
        const DWORD length = GetModuleFileNameW(modules[m], path, path_capacity);
        if (length >= path_capacity) complete = false;
        if (length == 0 || length >= path_capacity || !names_a_c_runtime(path, length)) continue;
        HMODULE pinned = nullptr;
        if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                reinterpret_cast<LPCWSTR>(modules[m]), &pinned)) {
            continue;
        }
        // Unloaded and replaced since it was listed: the name tells.
        const DWORD pinned_length = GetModuleFileNameW(pinned, path, path_capacity);
        if (pinned == modules[m] && pinned_length != 0 && pinned_length < path_capacity &&
            names_a_c_runtime(path, pinned_length)) {
            set_errno_of(pinned);
        }
        FreeLibrary(pinned);
    }
    return complete;
}

void set_errno_by_runtime_name() {
    for (const wchar_t* name = c_runtimes; *name != L'\0'; name = next_name(name)) {
        HMODULE module = nullptr;
        if (!GetModuleHandleExW(0, name, &module)) continue;
        set_errno_of(module);
        FreeLibrary(module);
    }
}

}  // namespace

void report_domain_error() {
    HMODULE modules[512];
    DWORD bytes = 0;
    if (K32EnumProcessModules(GetCurrentProcess(), modules, sizeof modules, &bytes) &&
        bytes <= sizeof modules &&
        set_errno_in_listed(modules, bytes / static_cast<DWORD>(sizeof(HMODULE)))) {
        return;
    }
    set_errno_by_runtime_name();
}

}  // namespace plovrin
