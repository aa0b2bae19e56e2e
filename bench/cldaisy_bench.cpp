// Times cldaisy_ against a floor measured in the same run, on the same data:
//   - the bandwidth floor: one streaming read of every input the mode reads
//     (the data matrix, and in mixed mode the weights and type codes) plus one
//     write of every output slot;
//   - for nobs <= 32 also one dependent-add chain over nvar values, and the
//     floor is the larger of the two.
// Each iteration times the floor and the library back to back and keeps the
// fastest of each, so a noisy shared machine moves both alike. Counters:
// floor_ms, ratio (library / floor), speedup over the literal reference from
// the tests, and ns_per_element.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "plovrin.h"
#include "reference/reference.h"

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

struct shape {
    std::int32_t nobs;
    std::int32_t nvar;
};

// One data set at a time, built once for all the cases of its shape. Column
// kinds are drawn at random among asymmetric binary, symmetric binary,
// nominal and quantitative; binary columns hold 0/1, nominal ones small
// integers, quantitative ones reals. Metric mode reads the same matrix.
struct data_set {
    shape s{};
    std::vector<double> data;
    std::vector<double> weights;
    std::vector<std::int32_t> types;
    std::vector<double> dissim;
};

data_set& data_for(shape s) {
    static std::unique_ptr<data_set> current;
    if (current && current->s.nobs == s.nobs && current->s.nvar == s.nvar) return *current;
    current.reset();
    current = std::make_unique<data_set>();
    data_set& d = *current;
    d.s = s;
    std::uint64_t state = 0x2545F4914F6CDD1Du;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    d.types.resize(s.nvar);
    d.weights.resize(s.nvar);
    for (std::int32_t j = 0; j < s.nvar; ++j) {
        d.types[j] = static_cast<std::int32_t>(1 + next() % 4);
        d.weights[j] = 0.5 + static_cast<double>(next() % 8) * 0.25;
    }
    d.data.resize(static_cast<std::size_t>(s.nobs) * s.nvar);
    for (std::int32_t j = 0; j < s.nvar; ++j) {
        double* column = d.data.data() + static_cast<std::size_t>(j) * s.nobs;
        for (std::int32_t i = 0; i < s.nobs; ++i) {
            const std::uint64_t u = next();
            switch (d.types[j]) {
                case 1: case 2: column[i] = static_cast<double>(u & 1); break;
                case 3: column[i] = static_cast<double>(u % 6); break;
                default: column[i] = static_cast<double>(u >> 11) * 0x1p-40 - 4096.0; break;
            }
        }
    }
    d.dissim.assign(static_cast<std::size_t>(s.nobs) - 1, 0.0);
    return d;
}

// Bitwise OR of every word, with eight independent accumulators: one
// sequential pass, in full-width loads (AVX2 where the processor has it).
// The same bytes read as a few streams side by side can take less time, as
// the walks' read-ahead shows; the floor is the plain single pass.
template <class Word>
[[gnu::always_inline]] inline std::uint64_t or_words(const char* c, std::size_t bytes) {
    Word acc[8] = {};
    std::size_t i = 0;
    for (; i + 8 * sizeof(Word) <= bytes; i += 8 * sizeof(Word)) {
        for (int k = 0; k < 8; ++k) {
            Word v;
            std::memcpy(&v, c + i + k * sizeof(Word), sizeof v);
            acc[k] |= v;
        }
    }
    std::uint64_t r = 0;
    for (; i < bytes; ++i) r |= static_cast<unsigned char>(c[i]);
    for (int k = 1; k < 8; ++k) acc[0] |= acc[k];
    for (std::size_t k = 0; k < sizeof(Word) / sizeof(std::uint64_t); ++k) r |= acc[0][k];
    return r;
}

using u64x2 = std::uint64_t __attribute__((vector_size(16)));
using u64x4 = std::uint64_t __attribute__((vector_size(32)));

#if defined(__x86_64__)
[[gnu::noinline, gnu::target("avx2")]] std::uint64_t read_words_avx2(const void* p, std::size_t bytes) {
    return or_words<u64x4>(static_cast<const char*>(p), bytes);
}
#endif

[[gnu::noinline]] std::uint64_t read_words(const void* p, std::size_t bytes) {
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2")) return read_words_avx2(p, bytes);
#endif
    return or_words<u64x2>(static_cast<const char*>(p), bytes);
}

[[gnu::noinline]] void bandwidth_floor(const data_set& d, bool mixed, double* out) {
    std::uint64_t seen = read_words(d.data.data(), d.data.size() * sizeof(double));
    if (mixed) {
        seen |= read_words(d.weights.data(), d.weights.size() * sizeof(double));
        seen |= read_words(d.types.data(), d.types.size() * sizeof(std::int32_t));
    }
    const double value = static_cast<double>(seen & 1);
    const std::size_t slots = d.dissim.size();
    for (std::size_t k = 0; k < slots; ++k) out[k] = value + static_cast<double>(k);
    benchmark::DoNotOptimize(out);
}

[[gnu::noinline]] double add_chain(const double* x, std::int32_t n) {
    double s = 0.0;
    for (std::int32_t j = 0; j < n; ++j) s += x[j];
    return s;
}

// Reads a buffer larger than the last-level cache, so that every timed run of
// a large case starts from memory, not from what the previous run left.
void evict_caches() {
    static std::vector<std::uint64_t> scrub(std::size_t{96} << 17);  // 96 MiB
    benchmark::DoNotOptimize(read_words(scrub.data(), scrub.size() * sizeof(std::uint64_t)));
}

enum class measure { euclidean, manhattan, mixed };

void run_case(benchmark::State& state, shape s, measure m) {
    data_set& d = data_for(s);
    const bool mixed = m == measure::mixed;
    const std::int32_t mode = mixed ? 1 : 0;
    const std::int32_t metric = m == measure::euclidean ? 1 : 0;
    const std::size_t input_bytes =
        d.data.size() * sizeof(double) +
        (mixed ? d.weights.size() * sizeof(double) + d.types.size() * sizeof(std::int32_t) : 0);
    const bool in_cache = input_bytes < (std::size_t{8} << 20);
    std::vector<double> floor_out(d.dissim.size());

    double best_floor = 1e300, best_library = 1e300;
    for (auto _ : state) {
        if (!in_cache) evict_caches();
        auto start = clock_type::now();
        bandwidth_floor(d, mixed, floor_out.data());
        double floor = seconds_since(start);
        if (s.nobs <= 32) {
            start = clock_type::now();
            benchmark::DoNotOptimize(add_chain(d.data.data(), s.nvar));
            floor = std::max(floor, seconds_since(start));
        }
        if (!in_cache) evict_caches();
        start = clock_type::now();
        cldaisy_(&s.nobs, &s.nvar, d.data.data(), nullptr, d.weights.data(), nullptr, &mode,
                 d.types.data(), &metric, nullptr, d.dissim.data());
        const double library = seconds_since(start);
        benchmark::DoNotOptimize(d.dissim.data());
        state.SetIterationTime(library);
        best_floor = std::min(best_floor, floor);
        best_library = std::min(best_library, library);
    }

    // The literal reference once, from memory like the library.
    std::vector<double> reference_out(d.dissim.size());
    double best_reference = 1e300;
    for (int r = 0; r < (in_cache ? 5 : 1); ++r) {
        if (!in_cache) evict_caches();
        const auto start = clock_type::now();
        plovrin_reference::cldaisy(&s.nobs, &s.nvar, d.data.data(), d.weights.data(), &mode,
                                   d.types.data(), &metric, reference_out.data());
        best_reference = std::min(best_reference, seconds_since(start));
    }
    if (std::memcmp(reference_out.data(), d.dissim.data(), d.dissim.size() * sizeof(double)) != 0) {
        state.SkipWithError("results differ from the reference");
        return;
    }

    const double elements = static_cast<double>(s.nobs - 1) * s.nvar;
    state.counters["floor_ms"] = best_floor * 1e3;
    state.counters["library_ms"] = best_library * 1e3;
    state.counters["ratio"] = best_library / best_floor;
    state.counters["speedup"] = best_reference / best_library;
    state.counters["ns_per_element"] = best_library * 1e9 / elements;
}

const char* name_of(measure m) {
    switch (m) {
        case measure::euclidean: return "euclidean";
        case measure::manhattan: return "manhattan";
        case measure::mixed: return "mixed";
    }
    return "?";
}

// PLOVRIN_BENCH_SHAPES adds shapes to the standard ones: a comma-separated
// list of NOBSxNVAR, e.g. "65x230000,17x900000".
std::vector<shape> extra_shapes() {
    std::vector<shape> extra;
    const char* list = std::getenv("PLOVRIN_BENCH_SHAPES");
    if (list == nullptr) return extra;
    for (const char* p = list; *p != '\0';) {
        char* end = nullptr;
        const long nobs = std::strtol(p, &end, 10);
        const bool has_x = end != p && *end == 'x';
        const char* q = has_x ? end + 1 : end;
        const long nvar = has_x ? std::strtol(q, &end, 10) : 0;
        if (!has_x || end == q || nobs < 2 || nvar < 1 || nobs > INT32_MAX || nvar > INT32_MAX ||
            (*end != ',' && *end != '\0')) {
            std::fprintf(stderr, "PLOVRIN_BENCH_SHAPES: \"%s\" is not a list of NOBSxNVAR\n", list);
            std::exit(2);
        }
        extra.push_back({static_cast<std::int32_t>(nobs), static_cast<std::int32_t>(nvar)});
        p = *end == ',' ? end + 1 : end;
    }
    return extra;
}

int register_cases() {
    std::vector<shape> shapes = {{2000001, 8}, {20001, 800}, {1001, 16384},
                                 {2, 8000000}, {5, 3000000}, {1001, 32}};
    for (const shape s : extra_shapes()) shapes.push_back(s);
    for (const shape s : shapes) {
        for (const measure m : {measure::euclidean, measure::manhattan, measure::mixed}) {
            const std::string name = std::to_string(s.nobs) + "x" + std::to_string(s.nvar) + "/" + name_of(m);
            benchmark::RegisterBenchmark(name.c_str(), run_case, s, m)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
    return 0;
}

const int registered = register_cases();

}  // namespace

BENCHMARK_MAIN();
