#include "library.h"

#include <cstdio>
#include <cstdlib>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace plovrin_test {

// PLOVRIN_TEST_MODULE names another build of the library (for instance the
// one pinned to the baseline instruction set); the default is the library.
const char* module_name() {
    const char* chosen = std::getenv("PLOVRIN_TEST_MODULE");
    return chosen && *chosen ? chosen : PLOVRIN_MODULE_NAME;
}

namespace {

[[noreturn]] void fail(const char* what, const char* detail) {
    std::fprintf(stderr, "cannot %s: %s\n", what, detail ? detail : "(no detail)");
    std::abort();
}

cldaisy_fn load() {
#if defined(_WIN32)
    HMODULE module = LoadLibraryA(module_name());
    if (!module) fail("load the library", module_name());
    FARPROC symbol = GetProcAddress(module, "cldaisy_");
    if (!symbol) fail("find cldaisy_", "GetProcAddress failed");
    return reinterpret_cast<cldaisy_fn>(reinterpret_cast<void*>(symbol));
#else
    void* module = dlopen(module_name(), RTLD_NOW | RTLD_LOCAL);
    if (!module) fail("load the library", dlerror());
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
