// The one generator of random calls for the tests: seeded calls rich in
// special values, the same on every platform. The generator is our own and
// every value is built from integer operations and bit patterns, never from
// a standard library distribution. The fuzzers decode their calls from the
// fuzzer's bytes instead (fuzz/call_decoder.h), and the bench builds its
// fixed data sets itself (bench/bench_cases.h).
#ifndef PLOVRIN_TESTS_RANDOM_CASES_H
#define PLOVRIN_TESTS_RANDOM_CASES_H

#include <cstdint>
#include <vector>

namespace plovrin_test {

class SplitMix64 {
  public:
    explicit SplitMix64(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next();
    // Uniform in [0, n), n > 0 (the small bias of a modulus does not matter here).
    std::uint64_t below(std::uint64_t n) { return next() % n; }
    bool one_in(std::uint64_t n) { return below(n) == 0; }

  private:
    std::uint64_t state_;
};

// The arguments of one call. data holds nobs * nvar values when both are
// positive, weights and vartype nvar values when nvar is positive; otherwise
// they are empty.
struct RandomCase {
    std::int32_t nobs = 0;
    std::int32_t nvar = 0;
    std::int32_t mode = 0;
    std::int32_t metric = 0;
    std::vector<double> data;
    std::vector<double> weights;
    std::vector<std::int32_t> vartype;
    // Pass null for the arrays the mode does not read (weights and vartype in
    // metric mode, metric in mixed mode), and for data when it is empty.
    bool null_unread = false;
};

// One case, sized so that nobs * nvar stays below about max_elements.
RandomCase random_case(SplitMix64& rng, std::int64_t max_elements);

// One case of the given sizes in mixed mode (the caller sets the mode and
// metric it wants), with a special value in about one value or weight in
// special_one_in; with 0, finite values and weights only.
RandomCase shaped_case(SplitMix64& rng, std::int32_t nobs, std::int32_t nvar,
                       std::uint64_t special_one_in);

// One case whose results are mostly NaN, built so that which NaN a result
// carries shows: quiet and signalling NaNs of both signs with payloads of
// their own, NaNs on both sides of one variable, NaNs and infinities in the
// reference observation, equal infinities meeting, infinite, zero and NaN
// weights, and NaNs in every kind of variable. Observation counts favour
// the ones at which the library changes how it walks the matrix
// (walk_shape_edges.h) and variable counts those around a vector and a
// tile, with long observations too.
// Only meaningful selectors: mixed, Euclidean or Manhattan.
RandomCase nan_rich_case(SplitMix64& rng, std::int64_t max_elements);

// The number of random cases of the differential test: the environment
// variable PLOVRIN_RANDOM_CASES when set to a positive number, else
// kDefaultRandomCases. Emulated builds lower it, long soaks raise it; the
// other randomised tests run a fixed fraction of it.
inline constexpr std::int64_t kDefaultRandomCases = 100000;
std::int64_t random_case_count();

}  // namespace plovrin_test

#endif
