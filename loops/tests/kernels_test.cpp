// The kernels of every instruction set this processor runs, each on its own
// (not only as the tails of another), against an element-by-element copy and
// scan written here: the transposing copy over every remainder of the row
// blocks and of the column steps, and the scan of results over every kind of
// result and limit.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support.h"
extern "C" {
#include "kernels.h"
}

namespace {

using namespace loops_test;

struct KernelSet {
    const char* name;
    const struct loops_kernels* kernels;
};

std::vector<KernelSet> kernel_sets() {
    std::vector<KernelSet> sets{{"baseline", &loops_kernels_baseline}};
#if defined(__x86_64__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) sets.push_back({"avx2", &loops_kernels_avx2});
#endif
    return sets;
}

// Rows in blocks of 8 and columns in steps of 4 and 2: every remainder of
// both, rows laid out tightly and with a gap, columns of the target apart by
// the count and by more. The source ends at the last value of its last row,
// so that a read past it shows under the sanitizers and memcheck.
TEST(Kernels, TransposeCopiesEveryCellAndNoOther) {
    constexpr std::uint64_t untouched = 0x5A5A5A5A5A5A5A5Au;
    for (const KernelSet& set : kernel_sets()) {
        for (std::int32_t nvar = 1; nvar <= 13; ++nvar) {
            for (std::int64_t count = 1; count <= 35; ++count) {
                for (const std::int64_t gap : {0, 3}) {
                    const std::int64_t row_step = nvar + gap;
                    std::vector<std::uint64_t> source(
                        static_cast<std::size_t>((count - 1) * row_step + nvar));
                    for (std::size_t i = 0; i < source.size(); ++i) {
                        source[i] = 0x0123456789ABCDEFu * (i + 1);
                    }
                    for (const std::int64_t height : {count, count + 5}) {
                        std::vector<std::uint64_t> target(
                            static_cast<std::size_t>(nvar * height + 4), untouched);
                        set.kernels->transpose(source.data(), row_step, nvar, count, count,
                                               target.data(), height);
                        int wrong = 0;
                        for (std::int64_t t = 0; t < static_cast<std::int64_t>(target.size());
                             ++t) {
                            const std::int64_t j = t / height, k = t % height;
                            const std::uint64_t want =
                                j < nvar && k < count
                                    ? source[static_cast<std::size_t>(k * row_step + j)]
                                    : untouched;
                            wrong += target[static_cast<std::size_t>(t)] != want;
                        }
                        ASSERT_EQ(wrong, 0) << set.name << ": nvar " << nvar << ", count "
                                            << count << ", row step " << row_step
                                            << ", height " << height;
                    }
                }
            }
        }
    }
}

// The scan's rule, one result at a time: markers and NaN are counted and
// passed over, and so is every value above the limit, in the order of
// doubles with -0.0 before +0.0.
std::int64_t order_of(std::uint64_t u) {
    const std::int64_t magnitude = static_cast<std::int64_t>(u & 0x7FFFFFFFFFFFFFFFu);
    return (u >> 63) != 0 ? -magnitude - 1 : magnitude;
}

struct Scanned {
    std::int64_t position, undefined, nan;
};

Scanned scan_one_by_one(const std::vector<std::uint64_t>& results, std::int64_t from,
                        std::int64_t limit) {
    Scanned s{from, 0, 0};
    for (; s.position < static_cast<std::int64_t>(results.size()); ++s.position) {
        const std::uint64_t u = results[static_cast<std::size_t>(s.position)];
        if (u == kMarker) {
            ++s.undefined;
        } else if (is_nan(u)) {
            ++s.nan;
        } else if (order_of(u) <= limit) {
            break;
        }
    }
    return s;
}

TEST(Kernels, ScanStopsAtTheFirstCandidateAndCountsWhatItPassed) {
    const std::uint64_t kinds[] = {
        kMarker,
        0x7FF8000000000000u,  // quiet NaN
        0xFFF8000000000001u,  // negative quiet NaN with a payload
        0x7FF0000000000001u,  // signalling NaN
        0x7FF0000000000000u,  // +infinity
        0xFFF0000000000000u,  // -infinity
        0x0000000000000000u,  // +0.0
        0x8000000000000000u,  // -0.0
        0x0000000000000001u,  // the least subnormal
        0x3FF0000000000000u,  // 1.0
        0xBFEFFFFFFFFFFFFFu,  // just above the marker
        0xBFF0000000000001u,  // just below it
        0x4004000000000000u,  // 2.5
        0x7FEFFFFFFFFFFFFFu,  // the largest finite
    };
    constexpr int kind_count = sizeof kinds / sizeof kinds[0];
    std::vector<std::int64_t> limits = {INT64_MIN, INT64_MAX};
    for (const std::uint64_t k : kinds) {
        if (!is_nan(k)) limits.push_back(order_of(k));
    }
    std::uint64_t state = 0x7363616Eu;
    const auto draw = [&state](int below) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return static_cast<int>((state >> 33) % static_cast<std::uint64_t>(below));
    };
    for (const KernelSet& set : kernel_sets()) {
        for (int trial = 0; trial < 3000; ++trial) {
            // Mostly results that are passed over, so that runs of many
            // lanes at a time end at every offset.
            std::vector<std::uint64_t> results(static_cast<std::size_t>(draw(41)));
            for (std::uint64_t& u : results) {
                u = draw(4) == 0 ? kinds[draw(kind_count)] : kinds[draw(6)];
            }
            const std::int64_t limit = limits[static_cast<std::size_t>(
                draw(static_cast<int>(limits.size())))];
            const std::int64_t from = results.empty() ? 0 : draw(static_cast<int>(results.size()));
            const Scanned want = scan_one_by_one(results, from, limit);
            // The counts add to what the caller has counted already.
            std::int64_t undefined = 7, nan = 11;
            const std::int64_t got =
                set.kernels->scan(results.data(), from, static_cast<std::int64_t>(results.size()),
                                  limit, &undefined, &nan);
            ASSERT_EQ(got, want.position) << set.name << ", trial " << trial;
            ASSERT_EQ(undefined, 7 + want.undefined) << set.name << ", trial " << trial;
            ASSERT_EQ(nan, 11 + want.nan) << set.name << ", trial " << trial;
        }
    }
}

}  // namespace
