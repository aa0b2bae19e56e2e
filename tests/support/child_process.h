// Runs a piece of a test in a child process (POSIX), so that a fault ends
// the child and is reported instead of ending the test program.
#ifndef PLOVRIN_TESTS_CHILD_PROCESS_H
#define PLOVRIN_TESTS_CHILD_PROCESS_H

#include <functional>
#include <string>

namespace plovrin_test {

// Runs body in a child process. Empty when the child returned 0; "wrong
// results" when it returned 1; otherwise how it ended ("faulted: signal N"
// for a signal, a sanitizer's report of a fault included).
std::string in_child(const std::function<int()>& body);

}  // namespace plovrin_test

#endif
