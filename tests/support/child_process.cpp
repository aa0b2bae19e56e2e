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

std::string status_text(int status) {
    if (status == 0) return "";
    if (status == 1) return "wrong results";
    return "exit status " + std::to_string(status);
}

// How a child that waitpid reported ended.
std::string ending(int wait_status) {
    if (WIFSIGNALED(wait_status)) return "faulted: signal " + std::to_string(WTERMSIG(wait_status));
    return status_text(WEXITSTATUS(wait_status));
}

pid_t start_child() {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) die_by_signal_after_sanitizer_reports();
    return pid;
}

}  // namespace

std::string in_child(const std::function<int()>& body) {
    const pid_t pid = start_child();
    if (pid < 0) return "fork failed";
    if (pid == 0) _exit(body());
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return "waitpid failed";
    return ending(status);
}

std::vector<std::string> in_children(std::size_t count,
                                     const std::function<int(std::size_t)>& body) {
    std::vector<std::string> how(count);
    std::size_t next = 0;
    while (next < count) {
        // The child reports each case's status as it ends; the case it does
        // not report is the one that ended the child.
        int ends[2];
        if (pipe(ends) != 0) {
            how[next++] = "pipe failed";
            continue;
        }
        const pid_t pid = start_child();
        if (pid < 0) {
            close(ends[0]);
            close(ends[1]);
            how[next++] = "fork failed";
            continue;
        }
        if (pid == 0) {
            close(ends[0]);
            for (std::size_t k = next; k < count; ++k) {
                const int status = body(k);
                if (write(ends[1], &status, sizeof status) != sizeof status) _exit(3);
            }
            _exit(0);
        }
        close(ends[1]);
        int status = 0;
        while (next < count && read(ends[0], &status, sizeof status) == sizeof status) {
            how[next++] = status_text(status);
        }
        close(ends[0]);
        int wait_status = 0;
        const bool waited = waitpid(pid, &wait_status, 0) == pid;
        if (next < count) how[next++] = waited ? ending(wait_status) : "waitpid failed";
    }
    return how;
}

}  // namespace plovrin_test
