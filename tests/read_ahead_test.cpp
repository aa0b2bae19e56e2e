// The walks' read-ahead: which lines it asks for. Its requests change no
// result (the walk tests cover the results), so these tests record the
// requests themselves, on matrices that exist only as addresses: every line
// of every group it covers must be asked for before the walk reaches it, and
// no request may leave the matrix. A line it fails to ask for costs only
// speed, which is why nothing else would notice.
#include "walks/read_ahead.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <set>
#include <string>

#include "walks/shapes.h"

namespace {

using plovrin::ahead_group;
using plovrin::ahead_piece;
using plovrin::line_bytes;

struct walk_case {
    const char* name;
    std::int32_t nobs;
    std::int32_t nvar;
    std::uintptr_t step_bytes;    // what the walk reads per step
    std::uintptr_t misalignment;  // of the matrix within a line
};

std::ostream& operator<<(std::ostream& os, const walk_case& c) { return os << c.name; }

struct request_log {
    std::uintptr_t base = 0;
    std::uintptr_t end = 0;
    std::uintptr_t walk_at = 0;  // the step being reported
    std::set<std::uintptr_t> lines;
    std::uintptr_t outside = 0;
    std::uintptr_t not_ahead = 0;
};

struct recorder {
    request_log* log;
    void operator()(std::uintptr_t address) const {
        if (address < log->base || address >= log->end) ++log->outside;
        // Well ahead: at least a piece beyond the step the walk is reading.
        if (address < log->walk_at + ahead_piece) ++log->not_ahead;
        log->lines.insert(address / line_bytes);
    }
};

// Walks the matrix step by step, as the walks do, and records every request.
request_log walk(const walk_case& c) {
    request_log log;
    log.base = std::uintptr_t{1} << 32 | c.misalignment;
    const std::uintptr_t bytes = static_cast<std::uintptr_t>(c.nobs) * c.nvar * sizeof(double);
    log.end = log.base + bytes;
    const plovrin::matrix_view m{c.nobs, c.nvar, reinterpret_cast<const double*>(log.base)};
    plovrin::read_ahead<recorder> ahead(m, c.step_bytes, recorder{&log});
    for (std::uintptr_t at = log.base; at + c.step_bytes <= log.end; at += c.step_bytes) {
        log.walk_at = at;
        ahead.step(reinterpret_cast<const double*>(at));
    }
    return log;
}

class ReadAhead : public testing::TestWithParam<walk_case> {};

// Groups 1 .. groups - 1 are asked for while the walk is in the group before
// each; the first group is left to the hardware, as is the tail after the
// last whole group.
TEST_P(ReadAhead, AsksForEveryLineOfTheGroupsItCoversAndNothingOutside) {
    const walk_case& c = GetParam();
    const request_log log = walk(c);
    const std::uintptr_t groups = (log.end - log.base) / ahead_group;
    ASSERT_GE(groups, 3u) << "the case is too small to show coverage";
    EXPECT_EQ(log.outside, 0u);
    EXPECT_EQ(log.not_ahead, 0u);
    // One byte in every 64 lies in each line of the groups.
    std::uintptr_t missing = 0, first_missing = 0;
    for (std::uintptr_t at = ahead_group; at < groups * ahead_group; at += line_bytes) {
        if (log.lines.count((log.base + at) / line_bytes) == 0 && missing++ == 0)
            first_missing = at;
    }
    EXPECT_EQ(missing, 0u) << "first missing line at byte " << first_missing;
}

// Steps of every size the walks take: few-observation columns shorter and
// longer than one line of each stream, the pairs' four-variable step, and
// single-column tiles of the blocked walks.
INSTANTIATE_TEST_SUITE_P(
    Steps, ReadAhead,
    testing::Values(walk_case{"three_observations", 3, 120000, 24, 0},
                    walk_case{"five_observations", 5, 80000, 40, 0},
                    walk_case{"five_observations_misaligned", 5, 80000, 40, 8},
                    walk_case{"seventeen_observations", 17, 30000, 136, 40},
                    walk_case{"thirty_two_observations", 32, 20000, 256, 0},
                    // The most observations the register shape takes.
                    walk_case{"most_observations_in_registers", plovrin::few_limit + 1, 20000,
                              (plovrin::few_limit + 1) * sizeof(double), 24},
                    walk_case{"pairs_four_variables_a_step", 2, 200000, 64, 56},
                    walk_case{"single_column_tiles", 129, 5000, 1032, 16},
                    walk_case{"longest_single_column_tiles", plovrin::single_column_tiles_up_to,
                              3000, plovrin::single_column_tiles_up_to * sizeof(double), 8}),
    [](const testing::TestParamInfo<walk_case>& info) { return std::string(info.param.name); });

// A matrix shorter than two groups is left to the hardware: there is no
// whole group after the first to ask for.
TEST(ReadAheadSmall, AsksForNothingInAMatrixOfLessThanTwoGroups) {
    const std::int32_t nvar = static_cast<std::int32_t>(2 * ahead_group / (5 * sizeof(double))) - 1;
    const request_log log = walk(walk_case{"small", 5, nvar, 40, 0});
    EXPECT_TRUE(log.lines.empty());
}

}  // namespace
