// The walks' read-ahead: which lines it asks for. Its requests change no
// result (the walk tests cover the results), so these tests record the
// requests themselves, on matrices that exist only as addresses: every line
// of the matrix must be asked for once, beyond the first ahead_bytes about
// ahead_bytes before the walk reaches it, and no request may leave the
// matrix. A line it fails to ask for costs only speed, which is why nothing
// else would notice.
#include "walks/read_ahead.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>

#include "walks/shapes.h"

namespace {

using plovrin::ahead_bytes;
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
    std::map<std::uintptr_t, std::uintptr_t>
        lines;  // line: where the walk was when it was asked for
    std::uintptr_t outside = 0;
    std::uintptr_t twice = 0;
};

struct recorder {
    request_log* log;
    void operator()(std::uintptr_t address) const {
        if (address < log->base || address >= log->end) ++log->outside;
        if (!log->lines.emplace(address / line_bytes, log->walk_at).second) ++log->twice;
    }
};

// Walks the matrix step by step, as the walks do, and records every request.
request_log walk(const walk_case& c) {
    request_log log;
    log.base = std::uintptr_t{1} << 32 | c.misalignment;
    const std::uintptr_t bytes = static_cast<std::uintptr_t>(c.nobs) * c.nvar * sizeof(double);
    log.end = log.base + bytes;
    const plovrin::matrix_view m{c.nobs, c.nvar, reinterpret_cast<const double*>(log.base)};
    plovrin::read_ahead<recorder> ahead(m, recorder{&log});
    for (std::uintptr_t at = log.base; at + c.step_bytes <= log.end; at += c.step_bytes) {
        log.walk_at = at;
        ahead.step(reinterpret_cast<const double*>(at));
    }
    return log;
}

class ReadAhead : public testing::TestWithParam<walk_case> {};

TEST_P(ReadAhead, AsksForEveryLineOnceAheadOfTheWalkAndNothingOutside) {
    const walk_case& c = GetParam();
    const request_log log = walk(c);
    ASSERT_GT(log.end - log.base, 4 * ahead_bytes) << "the case is too small to show coverage";
    EXPECT_EQ(log.outside, 0u);
    EXPECT_EQ(log.twice, 0u);
    std::uintptr_t missing = 0, first_missing = 0, late = 0, first_late = 0;
    for (std::uintptr_t at = log.base & ~(line_bytes - 1); at < log.end; at += line_bytes) {
        const auto found = log.lines.find(at / line_bytes);
        if (found == log.lines.end()) {
            if (missing++ == 0) first_missing = at - log.base;
            continue;
        }
        // Past the first ahead_bytes, each line is asked for no later than
        // ahead_bytes before the walk reaches it, give or take a step and a line.
        const std::uintptr_t walk_at = found->second;
        if (at >= log.base + ahead_bytes &&
            at + c.step_bytes + line_bytes < walk_at + ahead_bytes && late++ == 0) {
            first_late = at - log.base;
        }
    }
    EXPECT_EQ(missing, 0u) << "first missing line at byte " << first_missing;
    EXPECT_EQ(late, 0u) << "first line asked for late at byte " << first_late;
}

// Steps of every size the walks take: few-observation columns shorter and
// longer than a line, the pairs' four-variable step, the three-observation
// walk's four columns, and the blocked walks' tiles of short columns, the
// longest of each mode among them.
INSTANTIATE_TEST_SUITE_P(
    Steps, ReadAhead,
    testing::Values(
        walk_case{"three_observations", 3, 120000, 24, 0},
        walk_case{"three_observations_four_columns", 3, 120000, 96, 16},
        walk_case{"five_observations", 5, 80000, 40, 0},
        walk_case{"five_observations_misaligned", 5, 80000, 40, 8},
        walk_case{"seventeen_observations", 17, 30000, 136, 40},
        walk_case{"thirty_two_observations", 32, 20000, 256, 0},
        // The most observations the register shape takes.
        walk_case{"most_observations_in_registers", plovrin::few_limit + 1, 20000,
                  (plovrin::few_limit + 1) * sizeof(double), 24},
        walk_case{"pairs_four_variables_a_step", 2, 200000, 64, 56},
        walk_case{"single_column_tiles", 129, 5000, 1032, 16},
        walk_case{"longest_metric_short_tiles", plovrin::metric_short_columns_up_to, 1500,
                  plovrin::metric_short_tile* plovrin::metric_short_columns_up_to * sizeof(double),
                  8},
        walk_case{"longest_mixed_short_tiles", plovrin::mixed_short_columns_up_to, 2400,
                  plovrin::mixed_short_tile* plovrin::mixed_short_columns_up_to * sizeof(double),
                  8}),
    [](const testing::TestParamInfo<walk_case>& info) { return std::string(info.param.name); });

}  // namespace
