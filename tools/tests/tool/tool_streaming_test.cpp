// Tables larger than memory: the tool reads more than 2 GB from a pipe under
// an address-space limit far below that, in both streamed tasks, and every
// result still has the library's bits.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "tool_run.h"

namespace {

constexpr std::size_t block_rows = 1000, columns = 200;
constexpr std::uint64_t input_bytes = std::uint64_t{2200} << 20;  // more than 2 GiB
constexpr rlim_t address_space = rlim_t{256} << 20;

struct LimitedRun {
    int status = -1;
    std::uint64_t written = 0, lines = 0, wrong = 0;
    std::string err, first_wrong;
};

// Runs the tool under the limit with `block` repeated on standard input
// until `bytes` are written; every output line goes to `check`, which says
// whether it is right.
template <class Check>
LimitedRun run_limited(const std::vector<std::string>& args, const std::string& block,
                       std::uint64_t bytes, Check check) {
    LimitedRun run;
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return run;
    char err_path[] = "/tmp/plovrin_streaming_err_XXXXXX";
    const int err_fd = mkstemp(err_path);
    const pid_t pid = fork();
    if (pid == 0) {
        const rlimit limit{address_space, address_space};
        setrlimit(RLIMIT_AS, &limit);
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err_fd, 2);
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
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    std::thread writer([&] {
        while (run.written < bytes) {
            std::size_t done = 0;
            while (done < block.size()) {
                const ssize_t n = write(in[1], block.data() + done, block.size() - done);
                if (n <= 0) break;
                done += static_cast<std::size_t>(n);
            }
            if (done < block.size()) break;
            run.written += block.size();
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
            if (!check(run.lines, line) && run.wrong++ == 0) run.first_wrong = std::string(line);
        }
        pending.erase(0, from);
    }
    close(out[0]);
    writer.join();
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    char text[4096];
    const ssize_t got = pread(err_fd, text, sizeof text, 0);
    if (got > 0) run.err.assign(text, static_cast<std::size_t>(got));
    close(err_fd);
    unlink(err_path);
    return run;
}

class Streaming : public testing::Test {
  protected:
    void SetUp() override {
#ifdef PLOVRIN_TOOL_SANITIZED
        GTEST_SKIP() << "the sanitizers' shadow memory does not fit under the limit";
#endif
        if (std::string(PLOVRIN_TOOL_EMULATOR) != "")
            GTEST_SKIP() << "2 GB through an emulator takes too long";
        std::vector<std::vector<double>> rows(block_rows, std::vector<double>(columns));
        for (std::size_t r = 0; r < block_rows; ++r) {
            for (std::size_t j = 0; j < columns; ++j) {
                rows[r][j] = static_cast<double>((r * 31 + j * 17) % 97) / (j % 3 == 0 ? 4 : 1);
                block += (j ? "," : "") + shortest(rows[r][j]);
            }
            block += "\n";
        }
        results = against(rows, 0);
        late_results = against(rows, (late_reference - 1) % block_rows);
    }

    // Row `r` of the block against every row of the block, itself included.
    static std::vector<double> against(const std::vector<std::vector<double>>& rows,
                                       std::size_t r) {
        std::vector<std::vector<double>> with_first = rows;
        with_first.insert(with_first.begin(), rows[r]);
        return reference(with_reference(with_first, 0), block_rows + 1, PLOVRIN_METRIC_MODE,
                         PLOVRIN_MANHATTAN);
    }

    static constexpr std::uint64_t late_reference = 9500;  // a row of the block's 10th copy
    std::string block;
    std::vector<double> results;       // for the data rows 1 + k * block_rows + r: results[r]
    std::vector<double> late_results;  // the same with row late_reference as the reference
};

TEST_F(Streaming, OneAgainstAllInBoundedMemory) {
    std::vector<std::string> texts;
    for (double v : results) texts.push_back(shortest(v));
    const LimitedRun run =
        run_limited({"--metric", "manhattan", "--threads", "4"}, block, input_bytes,
                    [&](std::uint64_t n, std::string_view line) {
                        const std::uint64_t row = n + 1;
                        return line == std::to_string(row) + "\t" + texts[(row - 1) % block_rows];
                    });
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_GE(run.written, input_bytes);
    EXPECT_EQ(run.lines, run.written / block.size() * block_rows - 1);
    EXPECT_EQ(run.wrong, 0u) << run.first_wrong;
}

TEST_F(Streaming, NearestInBoundedMemory) {
    const std::uint64_t rows = (input_bytes + block.size() - 1) / block.size() * block_rows;
    // The five smallest, ties in file order.
    std::vector<std::pair<double, std::uint64_t>> best;
    for (std::uint64_t row = 2; row <= rows; ++row) {
        const double v = results[(row - 1) % block_rows];
        if (best.size() == 5 && !(std::make_pair(v, row) < best.back())) continue;
        if (best.size() == 5) best.pop_back();
        best.insert(std::upper_bound(best.begin(), best.end(), std::make_pair(v, row)), {v, row});
    }
    std::vector<std::string> expected;
    for (const auto& [v, row] : best) expected.push_back(std::to_string(row) + "\t" + shortest(v));
    const LimitedRun run =
        run_limited({"--metric", "manhattan", "--nearest", "5", "--threads", "2"}, block,
                    input_bytes, [&](std::uint64_t n, std::string_view line) {
                        return n <= expected.size() && line == expected[n - 1];
                    });
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.lines, 5u);
    EXPECT_EQ(run.wrong, 0u) << run.first_wrong;
}

// A reference row far into a pipe: what came before it is kept in a
// temporary file (not in memory) and read again.
TEST_F(Streaming, ALateReferenceRowInAPipe) {
    const std::uint64_t copies = 12, rows = copies * block_rows;
    std::vector<std::string> texts;
    for (double v : late_results) texts.push_back(shortest(v));
    const LimitedRun run =
        run_limited({"--metric", "manhattan", "--reference", std::to_string(late_reference)}, block,
                    copies * block.size(), [&](std::uint64_t n, std::string_view line) {
                        const std::uint64_t row = n < late_reference ? n : n + 1;
                        return line == std::to_string(row) + "\t" + texts[(row - 1) % block_rows];
                    });
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.lines, rows - 1);
    EXPECT_EQ(run.wrong, 0u) << run.first_wrong;
}

}  // namespace
