#include "child_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#if defined(PLOVRIN_TEST_SANITIZED)
#include <sanitizer/common_interface_defs.h>
#endif

namespace plovrin_test {

namespace {

// A sanitizer that catches the fault prints its report and, unless its
// options say abort_on_error, exits with status 1, which would read as wrong
// results. The child makes every such death a signal itself, so a fault is
// told apart from wrong results whatever options the test runs under.
void die_by_signal_after_sanitizer_reports() {
#if defined(PLOVRIN_TEST_SANITIZED)
    __sanitizer_set_death_callback([] {
        std::signal(SIGABRT, SIG_DFL);
        std::abort();
    });
#endif
}

}  // namespace

std::string in_child(const std::function<int()>& body) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return "fork failed";
    if (pid == 0) {
        die_by_signal_after_sanitizer_reports();
        _exit(body());
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return "waitpid failed";
    if (WIFSIGNALED(status)) return "faulted: signal " + std::to_string(WTERMSIG(status));
    if (WEXITSTATUS(status) == 1) return "wrong results";
    if (WEXITSTATUS(status) != 0) return "exit status " + std::to_string(WEXITSTATUS(status));
    return "";
}

}  // namespace plovrin_test
