/*
 * Records a domain error in thread-local errno, so callers need no lock.
 */
#include "platform/domain_error.h"

#include <cerrno>

namespace plovrin {

// Overwrites any earlier errno value.
void report_domain_error() { errno = EDOM; }

}  // namespace plovrin
