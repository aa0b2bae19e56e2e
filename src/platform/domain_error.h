// The one effect of a call beyond its output: a NaN Euclidean result is a
// domain error, and the calling thread's errno becomes EDOM.
#ifndef PLOVRIN_PLATFORM_DOMAIN_ERROR_H
#define PLOVRIN_PLATFORM_DOMAIN_ERROR_H

namespace plovrin {

// Sets errno to EDOM for the calling thread. On Windows every C runtime
// keeps an errno of its own; there it is set in each C runtime loaded in the
// process (domain_error_windows.cpp). Nothing else in the library touches
// any errno.
void report_domain_error();

}  // namespace plovrin

#endif  // PLOVRIN_PLATFORM_DOMAIN_ERROR_H
