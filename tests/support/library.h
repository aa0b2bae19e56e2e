// Loads the built library the way a host does: by module name through the
// system loader, then cldaisy_ by symbol.
#ifndef PLOVRIN_TESTS_LIBRARY_H
#define PLOVRIN_TESTS_LIBRARY_H

#include "plovrin.h"

namespace plovrin_test {

using cldaisy_fn = decltype(&cldaisy_);

// The routine from the library loaded by name; aborts the test program with
// a message when the library or the symbol cannot be found.
cldaisy_fn cldaisy();

// The file name the loader is given: $PLOVRIN_TEST_MODULE when set and not
// empty, otherwise the library's own (e.g. "libplovrin.so").
const char* module_name();

}  // namespace plovrin_test

#endif
