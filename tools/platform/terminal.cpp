/*
 * Asks the C library about descriptor 2, standard error; redirected to a file, it gives false.
 */
#include "platform/terminal.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace plovrin::platform {

bool standard_error_is_terminal() {
#ifdef _WIN32
    return _isatty(2) != 0;
#else
    return isatty(2) != 0;
#endif
}

}  // namespace plovrin::platform
