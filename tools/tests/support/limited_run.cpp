/*
 * Runs the tool as a child process under memory limits, feeds it generated input and checks its
 * output line by line as it arrives. A second thread writes the input while the calling thread
 * reads, since a single thread could block on one full pipe while the tool blocks on the other.
 * Output is dropped once checked, so long streams need little memory here. Standard error goes to
 * a temporary file, read after the tool has ended.
 */
#include "limited_run.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <thread>

LimitedRun run_limited(const std::vector<std::string>& args, const Limits& limits,
                       const std::function<bool(std::string& piece)>& input,
                       const std::function<bool(std::uint64_t n, std::string_view line)>& check) {
    LimitedRun run;
    // A tool that stops reading must not end the test with SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return run;
    char err_path[] = "/tmp/plovrin_limited_err_XXXXXX";
    const int err_fd = mkstemp(err_path);
    const pid_t pid = fork();
    if (pid == 0) {
        // Set after the fork, so the limits bind only the child; they stay in force across execv.
        const rlimit space{limits.address_space, limits.address_space};
        setrlimit(RLIMIT_AS, &space);
        if (limits.stack > 0) {
            const rlimit stack{limits.stack, limits.stack};
            setrlimit(RLIMIT_STACK, &stack);
        }
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err_fd, 2);
        // A write end left open in the child would keep it from ever seeing the end of its own
        // input.
        close(in[0]);
        close(in[1]);
        close(out[0]);
        close(out[1]);
        std::vector<std::string> words = {PLOVRIN_TOOL};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only if execv fails. _exit skips the parent's exit handlers and stdio buffers,
        // which the fork copied.
        _exit(127);
    }
    close(in[0]);
    // Without this the read loop would never meet end of file, as the parent itself would hold a
    // write end.
    close(out[1]);
    std::thread writer([&] {
        std::string piece;
        while (input(piece)) {
            std::size_t done = 0;
            while (done < piece.size()) {
                const ssize_t n = write(in[1], piece.data() + done, piece.size() - done);
                if (n <= 0) break;
                done += static_cast<std::size_t>(n);
            }
            run.written += done;
            if (done < piece.size()) break;  // the tool stopped reading
        }
        close(in[1]);
    });
    std::string pending;
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t n = read(out[0], buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        pending.append(buffer.data(), static_cast<std::size_t>(n));
        std::size_t from = 0;
        for (std::size_t lf; (lf = pending.find('\n', from)) != std::string::npos; from = lf + 1) {
            const std::string_view line(pending.data() + from, lf - from);
            ++run.lines;
            // The line is copied because it points into pending, which is erased below.
            if (!check(run.lines, line) && run.wrong++ == 0) run.first_wrong = std::string(line);
        }
        pending.erase(0, from);
    }
    // A last line without its line feed is wrong.
    if (!pending.empty() && run.wrong++ == 0) run.first_wrong = pending;
    close(out[0]);
    // run.written belongs to the writer thread until this join.
    writer.join();
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    char text[4096];
    // The child shares this descriptor's offset and has moved it, so the read names offset 0.
    const ssize_t got = pread(err_fd, text, sizeof text, 0);
    if (got > 0) run.err.assign(text, static_cast<std::size_t>(got));
    close(err_fd);
    unlink(err_path);
    return run;
}

std::function<bool(std::string&)> repeated(const std::string& block, std::uint64_t bytes) {
    // Copies of the returned function share this count.
    auto left = std::make_shared<std::uint64_t>(bytes);
    return [block, left](std::string& piece) {
        if (*left == 0) return false;
        // Whole blocks are handed out, so the total rounds up: 10 bytes in blocks of 4 give 12.
        piece = block;
        *left -= std::min<std::uint64_t>(*left, block.size());
        return true;
    };
}
