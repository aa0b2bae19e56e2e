// A fresh process that limits its own address space before it calls the
// loops, as a host run under `ulimit -v` does (a child of fork would find
// its parent's thread stacks cached for reuse). errors_test.cpp runs it.
//
//   plovrin_loops_limits threads THREADS MARGIN   thread stacks do not fit
//   plovrin_loops_limits memory                   the copies do not fit
//
// Exit status 0 when every call behaved; otherwise the number of the check
// that failed, with a line on standard error.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "support.h"

namespace {

using namespace loops_test;

std::int64_t address_space_in_use() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmSize:", 0) == 0) return std::stoll(line.substr(7)) * 1024;
    }
    return 0;
}

void limit_address_space(std::int64_t margin) {
    const rlim_t limit = static_cast<rlim_t>(address_space_in_use() + margin);
    const struct rlimit r = {limit, limit};
    setrlimit(RLIMIT_AS, &r);
}

int failed(int check, const char* what) {
    std::fprintf(stderr, "check %d failed: %s\n", check, what);
    return check;
}

double* as_doubles(Bits& b) { return reinterpret_cast<double*>(b.data()); }

// Calls that want many threads get fewer, and whole results.
int threads(int count, std::int64_t margin) {
    const Values values = random_values(200000, 8, 0x74687265u, {false, true});
    const Laid laid = lay_out(values, Layout::c);
    const Measure measure = mixed_measure(8, 0x61646473u);
    const Bits want = expected_against_row(measure.m, values, 100);
    const Values few = random_values(1500, 8, 0x70616972u, {false, true});
    const Laid pair_table = lay_out(few, Layout::f);
    const Bits want_pairs = expected_condensed(measure.m, few);
    Bits got(want.size()), pairs(want_pairs.size());
    limit_address_space(margin);
    plovrin_loops_run run{count, nullptr, 0, nullptr};
    for (int round = 0; round < 3; ++round) {
        if (plovrin_loops_against_row(&measure.m, &laid.table, 100, as_doubles(got), &run) !=
            PLOVRIN_LOOPS_OK) {
            return failed(1, "one against all did not finish");
        }
        if (got != want) return failed(2, "one against all: results differ");
        if (run.threads_used < 1 || run.threads_used > count) return failed(3, "threads used");
        std::fprintf(stderr, "one against all on %d of %d threads\n", run.threads_used, count);
        if (plovrin_loops_pairs(&measure.m, &pair_table.table, PLOVRIN_LOOPS_CONDENSED,
                                as_doubles(pairs), &run) != PLOVRIN_LOOPS_OK) {
            return failed(4, "pairs did not finish");
        }
        if (pairs != want_pairs) return failed(5, "pairs: results differ");
    }
    return 0;
}

// Calls without memory for their copies write nothing; a selection without
// room stays as it was.
int memory() {
    constexpr std::uint64_t kGuard = 0x5A5A5A5A5A5A5A5Au;
    const std::int32_t nvar = 2000000;
    const Values wide_values = random_values(3, nvar, 0x6D656Du, {false, false});
    const Laid wide = lay_out(wide_values, Layout::c);
    const Values tall_values = random_values(3000000, 1, 0x74616C6Cu, {false, false});
    const Laid tall = lay_out(tall_values, Layout::f);
    const Measure wide_measure = metric_measure(nvar, PLOVRIN_MANHATTAN);
    const Measure tall_measure = metric_measure(1, PLOVRIN_MANHATTAN);
    Bits out(9, kGuard);
    plovrin_loops_nearest* selection = nullptr;
    if (plovrin_loops_nearest_new(1, 10000000, &selection) != PLOVRIN_LOOPS_OK)
        return failed(1, "a selection");
    limit_address_space(std::int64_t{8} << 20);
    plovrin_loops_run run{4, nullptr, 0, nullptr};
    if (plovrin_loops_against_row(&wide_measure.m, &wide.table, 1, as_doubles(out), &run) !=
        PLOVRIN_LOOPS_NO_MEMORY) {
        return failed(2, "one against all");
    }
    if (plovrin_loops_against_queries(&wide_measure.m, &wide.table, &wide.table, as_doubles(out), 3,
                                      &run) != PLOVRIN_LOOPS_NO_MEMORY) {
        return failed(3, "queries");
    }
    if (plovrin_loops_pairs(&wide_measure.m, &wide.table, PLOVRIN_LOOPS_SQUARE, as_doubles(out),
                            &run) != PLOVRIN_LOOPS_NO_MEMORY) {
        return failed(4, "pairs");
    }
    if (out != Bits(9, kGuard)) return failed(5, "results written");
    if (plovrin_loops_nearest_row(selection, &tall_measure.m, &tall.table, 0, 0, &run) !=
        PLOVRIN_LOOPS_NO_MEMORY) {
        return failed(6, "a selection's room");
    }
    std::int64_t count = -1;
    if (plovrin_loops_nearest_width(selection) != 0 ||
        plovrin_loops_nearest_results(selection, 0, nullptr, nullptr, &count, nullptr, nullptr) !=
            PLOVRIN_LOOPS_OK ||
        count != 0) {
        return failed(7, "the selection changed");
    }
    plovrin_loops_nearest* huge = nullptr;
    if (plovrin_loops_nearest_new(INT64_C(1) << 40, 1, &huge) != PLOVRIN_LOOPS_NO_MEMORY) {
        return failed(8, "a selection of 2^40 queries");
    }
    plovrin_loops_nearest_free(selection);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "threads") == 0)
        return threads(std::atoi(argv[2]), std::atoll(argv[3]));
    if (argc == 2 && std::strcmp(argv[1], "memory") == 0) return memory();
    std::fprintf(stderr, "usage: %s threads THREADS MARGIN | memory\n", argv[0]);
    return 64;
}
