// Finds cldaisy_ in the plovrin library at run time, as every host does.
#ifndef PLOVRIN_TOOLS_PLATFORM_LIBRARY_LOADER_H
#define PLOVRIN_TOOLS_PLATFORM_LIBRARY_LOADER_H

#include <string>

#include "plovrin.h"

namespace plovrin::platform {

using cldaisy_fn = decltype(&cldaisy_);

// Loads `path`, or when it is empty the library by its module name through
// the system loader (libplovrin.so, then its runtime name libplovrin.so.1).
// Null with `error` set when the library or the routine cannot be found.
cldaisy_fn load_cldaisy(const std::string& path, std::string& error);

}  // namespace plovrin::platform

#endif
