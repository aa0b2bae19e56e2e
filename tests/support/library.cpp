#include "library.h"

#include <cstdio>
#include <cstdlib>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace plovrin_test {

const char* module_name() { return PLOVRIN_MODULE_NAME; }

namespace {

[[noreturn]] void fail(const char* what, const char* detail) {
    std::fprintf(stderr, "cannot %s: %s\n", what, detail ? detail : "(no detail)");
    std::abort();
}

cldaisy_fn load() {
#if defined(_WIN32)
    HMODULE module = LoadLibraryA(PLOVRIN_MODULE_NAME);
    if (!module) fail("load " PLOVRIN_MODULE_NAME, "LoadLibrary failed");
    FARPROC symbol = GetProcAddress(module, "cldaisy_");
    if (!symbol) fail("find cldaisy_", "GetProcAddress failed");
    return reinterpret_cast<cldaisy_fn>(reinterpret_cast<void*>(symbol));
#else
    void* module = dlopen(PLOVRIN_MODULE_NAME, RTLD_NOW | RTLD_LOCAL);
    if (!module) fail("load " PLOVRIN_MODULE_NAME, dlerror());
    void* symbol = dlsym(module, "cldaisy_");
    if (!symbol) fail("find cldaisy_", dlerror());
    return reinterpret_cast<cldaisy_fn>(symbol);
#endif
}

}  // namespace

cldaisy_fn cldaisy() {
    static const cldaisy_fn routine = load();
    return routine;
}

}  // namespace plovrin_test
