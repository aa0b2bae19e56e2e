/*
 * Turns a path or the default library names into a callable pointer with dlopen, then dlsym; a
 * library that lacks the routine is closed again before null is returned.
 */
#include "platform/library_loader.h"

#include <dlfcn.h>

namespace plovrin::platform {

cldaisy_fn load_cldaisy(const std::string& path, std::string& error) {
    void* module = nullptr;
    if (path.empty()) {
        module = dlopen("libplovrin.so", RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            // The message is built here because the next dlopen replaces what dlerror reports;
            // when both names fail, the caller sees the first failure.
            error = std::string("cannot load libplovrin.so: ") + dlerror();
            module = dlopen("libplovrin.so.1", RTLD_NOW | RTLD_LOCAL);
        }
    } else {
        module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) error = "cannot load " + path + ": " + dlerror();
    }
    if (!module) return nullptr;
    void* symbol = dlsym(module, "cldaisy_");
    if (!symbol) {
        error = (path.empty() ? std::string("libplovrin.so") : path) + " has no routine cldaisy_";
        dlclose(module);
        return nullptr;
    }
    // The library stays loaded for the rest of the run.
    return reinterpret_cast<cldaisy_fn>(symbol);
}

}  // namespace plovrin::platform
