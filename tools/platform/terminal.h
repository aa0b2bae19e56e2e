// Whether a standard stream is a terminal (the progress line is drawn only
// on one).
#ifndef PLOVRIN_TOOLS_PLATFORM_TERMINAL_H
#define PLOVRIN_TOOLS_PLATFORM_TERMINAL_H

namespace plovrin::platform {

bool standard_error_is_terminal();

}  // namespace plovrin::platform

#endif
