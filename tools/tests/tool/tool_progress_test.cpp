// A run that lasts shows how far it has come on standard error, only when
// that is a terminal, and clears the line at the end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "tool_run.h"

namespace {

// Runs the tool on a table that arrives in two parts 1.5 s apart, with
// standard error on a terminal or in a file; returns what it wrote there.
std::string slow_run(bool terminal, int& status) {
    int in[2];
    if (pipe(in) != 0) return "pipe failed";
    int err_read = -1, err_write = -1;
    char path[] = "/tmp/plovrin_progress_XXXXXX";
    if (terminal) {
        err_read = posix_openpt(O_RDWR | O_NOCTTY);
        if (err_read < 0 || grantpt(err_read) != 0 || unlockpt(err_read) != 0) return "no terminal";
        err_write = open(ptsname(err_read), O_RDWR | O_NOCTTY);
    } else {
        err_write = mkstemp(path);
        err_read = open(path, O_RDONLY);
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(err_write, 2);
        close(in[1]);
        close(err_read);
        execl(PLOVRIN_TOOL, PLOVRIN_TOOL, "--metric", "manhattan", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]);
    close(err_write);
    std::string part;
    while (part.size() < (std::size_t{3} << 20)) part += "1,2\n3,4\n";
    std::thread writer([&] {
        const auto put = [&] {
            for (std::size_t done = 0; done < part.size();) {
                const ssize_t n = write(in[1], part.data() + done, part.size() - done);
                if (n <= 0) return;
                done += static_cast<std::size_t>(n);
            }
        };
        put();
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        put();
        close(in[1]);
    });
    std::string err;
    char buffer[4096];
    // A terminal reports an error once the tool, its one other user, is gone.
    for (ssize_t n; terminal && (n = read(err_read, buffer, sizeof buffer)) > 0;) {
        err.append(buffer, static_cast<std::size_t>(n));
    }
    writer.join();
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    for (ssize_t n; !terminal && (n = read(err_read, buffer, sizeof buffer)) > 0;) {
        err.append(buffer, static_cast<std::size_t>(n));
    }
    close(err_read);
    if (!terminal) unlink(path);
    return err;
}

TEST(Progress, ShownOnATerminalOnlyAndClearedAtTheEnd) {
    if (std::string(PLOVRIN_TOOL_EMULATOR) != "")
        GTEST_SKIP() << "the emulator's own terminal handling";
    int status = -1;
    const std::string shown = slow_run(true, status);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(shown.rfind("\rplovrin: ", 0), 0u) << shown;
    EXPECT_NE(shown.find(" MB read"), std::string::npos) << shown;
    ASSERT_GE(shown.size(), 4u);
    EXPECT_EQ(shown.substr(shown.size() - 4), "\r\033[K") << shown;
    const std::string filed = slow_run(false, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(filed, "");
}

}  // namespace
