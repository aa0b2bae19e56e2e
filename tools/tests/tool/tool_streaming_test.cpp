// Tables larger than memory: the tool reads more than 2 GB from a pipe under
// an address-space limit far below that, in both streamed tasks, and every
// result still has the library's bits.
#include <gtest/gtest.h>

#include <algorithm>

#include "limited_run.h"
#include "tool_run.h"

namespace {

constexpr std::size_t block_rows = 1000, columns = 200;
constexpr std::uint64_t input_bytes = std::uint64_t{2200} << 20;  // more than 2 GiB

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
        second_results = against(rows, 7);
        for (const std::vector<double>* of : {&results, &second_results}) {
            texts_of.emplace_back();
            for (const double v : *of) texts_of.back().push_back(shortest(v));
        }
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
    std::vector<double> results;         // for the data rows 1 + k * block_rows + r: results[r]
    std::vector<double> late_results;    // the same with row late_reference as the reference
    std::vector<double> second_results;  // the same with the block's row 8 as the reference
    std::vector<std::vector<std::string>> texts_of;  // of results and second_results
};

TEST_F(Streaming, OneAgainstAllInBoundedMemory) {
    std::vector<std::string> texts;
    for (double v : results) texts.push_back(shortest(v));
    const LimitedRun run =
        run_limited({"--metric", "manhattan", "--threads", "4"}, {}, repeated(block, input_bytes),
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
        run_limited({"--metric", "manhattan", "--nearest", "5", "--threads", "2"}, {},
                    repeated(block, input_bytes), [&](std::uint64_t n, std::string_view line) {
                        return n <= expected.size() && line == expected[n - 1];
                    });
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.lines, 5u);
    EXPECT_EQ(run.wrong, 0u) << run.first_wrong;
}

// Query rows held in memory against a table streamed through a pipe: the
// nearest rows of each (in bounded memory), and the matrix, whose results
// wait in a temporary file until the table has been read.
TEST_F(Streaming, QueriesInBoundedMemory) {
    const std::size_t second = 7;  // the queries: rows 1 and 8 of the block
    const ScratchFile queries(
        block.substr(0, block.find('\n') + 1) +
            [&] {
                std::size_t at = 0;
                for (std::size_t r = 0; r < second; ++r) at = block.find('\n', at) + 1;
                return block.substr(at, block.find('\n', at) + 1 - at);
            }(),
        "queries");
    const std::vector<const std::vector<double>*> of = {&results, &second_results};
    const std::uint64_t rows = (input_bytes + block.size() - 1) / block.size() * block_rows;
    std::vector<std::string> expected;
    for (std::size_t q = 0; q < 2; ++q) {
        std::vector<std::pair<double, std::uint64_t>> best;
        for (std::uint64_t row = 1; row <= rows; ++row) {
            const double v = (*of[q])[(row - 1) % block_rows];
            if (best.size() == 5 && !(std::make_pair(v, row) < best.back())) continue;
            if (best.size() == 5) best.pop_back();
            best.insert(std::upper_bound(best.begin(), best.end(), std::make_pair(v, row)),
                        {v, row});
        }
        for (const auto& [v, row] : best)
            expected.push_back(std::to_string(q + 1) + "\t" + std::to_string(row) + "\t" +
                               shortest(v));
    }
    const LimitedRun nearest = run_limited(
        {"--metric", "manhattan", "--nearest", "5", "--threads", "4", "--queries", queries.path},
        {}, repeated(block, input_bytes), [&](std::uint64_t n, std::string_view line) {
            return n <= expected.size() && line == expected[n - 1];
        });
    EXPECT_EQ(nearest.status, 0) << nearest.err;
    EXPECT_EQ(nearest.err, "");
    EXPECT_EQ(nearest.lines, expected.size());
    EXPECT_EQ(nearest.wrong, 0u) << nearest.first_wrong;

    const std::uint64_t matrix_bytes = std::uint64_t{300} << 20;
    const std::uint64_t matrix_rows = (matrix_bytes + block.size() - 1) / block.size() * block_rows;
    const LimitedRun matrix =
        run_limited({"--metric", "manhattan", "--threads", "4", "--queries", queries.path}, {},
                    repeated(block, matrix_bytes), [&](std::uint64_t n, std::string_view line) {
                        std::uint64_t row = 0;
                        std::size_t at = line.find(',');
                        if (line.substr(0, at) != (n == 1 ? "" : std::to_string(n - 1)))
                            return false;
                        for (; at != std::string_view::npos; ++row) {
                            const std::size_t next = line.find(',', at + 1);
                            const std::string_view cell = line.substr(at + 1, next - at - 1);
                            if (cell != (n == 1 ? std::to_string(row + 1)
                                                : texts_of[n - 2][row % block_rows])) {
                                return false;
                            }
                            at = next;
                        }
                        return row == matrix_rows;
                    });
    EXPECT_EQ(matrix.status, 0) << matrix.err;
    EXPECT_EQ(matrix.err, "");
    EXPECT_EQ(matrix.lines, 3u);
    EXPECT_EQ(matrix.wrong, 0u) << matrix.first_wrong.substr(0, 200);
}

// A reference row far into a pipe: what came before it is kept in a
// temporary file (not in memory) and read again.
TEST_F(Streaming, ALateReferenceRowInAPipe) {
    const std::uint64_t copies = 12, rows = copies * block_rows;
    std::vector<std::string> texts;
    for (double v : late_results) texts.push_back(shortest(v));
    const LimitedRun run = run_limited(
        {"--metric", "manhattan", "--reference", std::to_string(late_reference)}, {},
        repeated(block, copies * block.size()), [&](std::uint64_t n, std::string_view line) {
            const std::uint64_t row = n < late_reference ? n : n + 1;
            return line == std::to_string(row) + "\t" + texts[(row - 1) % block_rows];
        });
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.lines, rows - 1);
    EXPECT_EQ(run.wrong, 0u) << run.first_wrong;
}

}  // namespace
