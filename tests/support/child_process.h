// Runs pieces of a test in child processes (POSIX), so that a fault ends a
// child and is reported instead of ending the test program.
#ifndef PLOVRIN_TESTS_CHILD_PROCESS_H
#define PLOVRIN_TESTS_CHILD_PROCESS_H

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace plovrin_test {

// Runs body in a child process. Empty when the child returned 0; "wrong
// results" when it returned 1; otherwise how it ended ("faulted: signal N"
// for a signal, a sanitizer's report of a fault included).
std::string in_child(const std::function<int()>& body);

// The same for body(0) .. body(count - 1), in as few children as the cases
// allow: one child runs the cases in turn until one of them ends it, and the
// next child starts after that case. Element k tells how case k ended.
std::vector<std::string> in_children(std::size_t count,
                                     const std::function<int(std::size_t)>& body);

}  // namespace plovrin_test

#endif
