// Threads and memory that the system refuses: the tool never aborts. A
// thread that cannot be started leaves the work to fewer threads, with a
// note and the same results; memory that cannot be had ends the run with
// status 3 and a message that says whether the results written are all.
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "limited_run.h"
#include "tool_run.h"

namespace {

class Resources : public testing::Test {
  protected:
    void SetUp() override {
#ifdef PLOVRIN_TOOL_SANITIZED
        GTEST_SKIP() << "the sanitizers' shadow memory does not fit under the limits";
#endif
        if (std::string(PLOVRIN_TOOL_EMULATOR) != "")
            GTEST_SKIP() << "limits on a process apply to the emulator, not to the tool";
        for (std::size_t r = 0; r < block_rows; ++r) {
            std::vector<double> row(columns);
            for (std::size_t j = 0; j < columns; ++j) {
                row[j] = static_cast<double>((r * 13 + j * 7) % 89) / (j % 2 ? 8 : 1);
                block += (j ? "," : "") + shortest(row[j]);
            }
            block += "\n";
            rows.push_back(row);
        }
        const std::vector<double> results =
            reference(with_reference(rows, 0), block_rows, PLOVRIN_METRIC_MODE, PLOVRIN_MANHATTAN);
        // Row 1 of every copy of the block is the reference row again.
        texts.push_back("0");
        for (double v : results) texts.push_back(shortest(v));
    }

    // Whether output line n is the result for data row n + 1 of copies of
    // the block.
    bool right(std::uint64_t n, std::string_view line) const {
        const std::uint64_t row = n + 1;
        return line == std::to_string(row) + "\t" + texts[(row - 1) % block_rows];
    }

    static constexpr std::size_t block_rows = 1000, columns = 20;
    std::string block;
    std::vector<std::vector<double>> rows;
    std::vector<std::string> texts;
};

const std::regex thread_note(
    "plovrin: note: the system started only ([0-9]+) of the ([0-9]+) threads asked for "
    "\\([^)]+\\); "
    "the run went on with fewer, and the results are the same\n");

// The thread counts users pass, more than the limit leaves room for with
// the system's default stacks and allocator, from a pipe and from a file:
// every result, and at most a note on standard error.
TEST_F(Resources, ManyThreadsUnderAnAddressSpaceLimit) {
    const std::uint64_t bytes = std::uint64_t{60} << 20;  // several rounds of chunks
    const std::uint64_t copies = (bytes + block.size() - 1) / block.size();
    std::string table;
    for (std::uint64_t k = 0; k < copies; ++k) table += block;
    const ScratchFile file(table);
    table.clear();
    for (const char* threads : {"8", "16", "64"}) {
        for (const bool piped : {true, false}) {
            std::vector<std::string> args = {"--metric", "manhattan", "--threads", threads};
            if (!piped) args.push_back(file.path);
            const LimitedRun run = run_limited(
                args, {}, piped ? repeated(block, bytes) : [](std::string&) { return false; },
                [&](std::uint64_t n, std::string_view line) { return right(n, line); });
            EXPECT_EQ(run.status, 0) << threads << " " << run.err;
            EXPECT_TRUE(run.err.empty() || std::regex_match(run.err, thread_note)) << run.err;
            EXPECT_EQ(run.lines, copies * block_rows - 1) << threads;
            EXPECT_EQ(run.wrong, 0u) << threads << ": " << run.first_wrong;
        }
    }
}

// Stacks of 96 MiB leave room for one thread beside the caller's under a
// limit of 256 MiB: the tool goes on with fewer threads and says so.
TEST_F(Resources, ThreadsTheSystemWillNotStartAreANote) {
    const std::uint64_t bytes = std::uint64_t{20} << 20;
    const LimitedRun run =
        run_limited({"--metric", "manhattan", "--threads", "8"},
                    {std::uint64_t{256} << 20, std::uint64_t{96} << 20}, repeated(block, bytes),
                    [&](std::uint64_t n, std::string_view line) { return right(n, line); });
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.wrong, 0u) << run.first_wrong;
    EXPECT_EQ(run.lines, (bytes + block.size() - 1) / block.size() * block_rows - 1);
    // On a machine of fewer processors the tool asks for fewer threads.
    if (std::thread::hardware_concurrency() < 4) return;
    std::smatch counts;
    ASSERT_TRUE(std::regex_match(run.err, counts, thread_note)) << run.err;
    EXPECT_LT(std::stoul(counts[1]), std::stoul(counts[2]));
}

// Memory the system refuses: status 3, whole lines of right results before
// the message, and the message says whether any were written.
TEST_F(Resources, MemoryThatRunsOutEndsTheRunWithItsOwnStatus) {
    const std::string none =
        "plovrin: not enough memory: the system refused the memory this run needs; no results "
        "were written\n";
    const std::string some =
        "plovrin: not enough memory: the system refused the memory this run needs; the results "
        "written are incomplete\n";
    const auto pieces = [](std::vector<std::string> texts, std::uint64_t filler) {
        // The texts, then `filler` bytes of one cell that never ends.
        auto at = std::make_shared<std::size_t>(0);
        auto left = std::make_shared<std::uint64_t>(filler);
        return [texts, at, left](std::string& piece) {
            if (*at < texts.size()) {
                piece = texts[(*at)++];
                return true;
            }
            if (*left == 0) return false;
            piece.assign(std::min<std::uint64_t>(*left, 1 << 20), 'x');
            *left -= piece.size();
            return true;
        };
    };
    const auto any_line = [&](std::uint64_t n, std::string_view line) { return right(n, line); };

    // The square of 20,000 rows is written as it is formed, but a quarter of
    // it is held at the most, as text: about 600 MB here.
    std::string numbers;
    for (int i = 0; i < 20000; ++i) numbers += std::to_string(i % 977) + "\n";
    std::uint64_t whole = 0;
    LimitedRun run = run_limited({"--all-pairs", "--metric", "manhattan"}, {},
                                 pieces({numbers}, 0), [&](std::uint64_t, std::string_view line) {
                                     whole += std::count(line.begin(), line.end(), ',') == 20000;
                                     return true;
                                 });
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err, some);
    EXPECT_GT(run.lines, 1u);
    EXPECT_EQ(whole, run.lines);

    // Results are written, then a record longer than memory: the lines
    // written are whole and right.
    std::vector<std::string> start(8, block);
    run = run_limited({"--metric", "manhattan"}, {}, pieces(start, std::uint64_t{400} << 20),
                      any_line);
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err, some);
    EXPECT_GT(run.lines, 0u);
    EXPECT_EQ(run.wrong, 0u) << run.first_wrong;

    // A nominal level of 90 MB, copied as the threads parse it.
    run = run_limited({"--labels", "--mixed", "--types", "level=nominal", "--threads", "4"}, {},
                      pieces({"id,level\na,"}, std::uint64_t{90} << 20), any_line);
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err, none);
    EXPECT_EQ(run.lines, 0u);
}

}  // namespace
