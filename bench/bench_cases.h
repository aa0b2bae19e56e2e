// What the benchmarks of every platform share: the cases (shapes, missing
// values, data sets), the two floors measured beside the library, and one
// timed iteration of a case. cldaisy_bench.cpp runs them under Google
// Benchmark; windows_bench.cpp, for plovrin.dll, on its own.
#ifndef PLOVRIN_BENCH_CASES_H
#define PLOVRIN_BENCH_CASES_H

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "plovrin.h"
#include "read_floors.h"
#include "reference/reference.h"
#include "support/measures.h"
#include "walks/shapes.h"

namespace plovrin_bench {

// Keeps a value or the memory behind a pointer alive for the optimiser.
inline void keep(const void* p) { __asm__ volatile("" : : "r"(p) : "memory"); }
inline void keep_value(std::uint64_t v) { __asm__ volatile("" : : "r"(v) : "memory"); }

using clock_type = std::chrono::steady_clock;

inline double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

struct shape {
    std::int32_t nobs;
    std::int32_t nvar;
};

// Missing values as users bring them: a share of the cells NaN (quiet and
// signalling, both signs, with payloads), or NaN in the reference row only.
struct flavour {
    const char* name;           // "" for clean data
    std::uint64_t per_million;  // NaN cells, anywhere in the matrix
    bool reference_row;         // one NaN in the reference row instead
};

constexpr flavour clean{"", 0, false};

// One data set at a time, built once for all the cases of its shape. Column
// kinds are drawn at random among asymmetric binary, symmetric binary,
// nominal and quantitative; binary columns hold 0/1, nominal ones small
// integers, quantitative ones reals. Metric mode reads the same matrix.
struct data_set {
    shape s{};
    const char* flavour_name = nullptr;
    std::vector<double> data;
    std::vector<double> weights;
    std::vector<std::int32_t> types;
    std::vector<double> dissim;
};

inline data_set& data_for(shape s, const flavour& f) {
    static std::unique_ptr<data_set> current;
    if (current && current->s.nobs == s.nobs && current->s.nvar == s.nvar &&
        current->flavour_name == f.name) {
        return *current;
    }
    current.reset();
    current = std::make_unique<data_set>();
    data_set& d = *current;
    d.s = s;
    d.flavour_name = f.name;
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
        // The four classes' own codes, one after another from asymmetric binary.
        d.types[j] = static_cast<std::int32_t>(PLOVRIN_ASYMMETRIC_BINARY + next() % 4);
        d.weights[j] = 0.5 + static_cast<double>(next() % 8) * 0.25;
    }
    d.data.resize(static_cast<std::size_t>(s.nobs) * s.nvar);
    for (std::int32_t j = 0; j < s.nvar; ++j) {
        double* column = d.data.data() + static_cast<std::size_t>(j) * s.nobs;
        for (std::int32_t i = 0; i < s.nobs; ++i) {
            const std::uint64_t u = next();
            switch (d.types[j]) {
                case PLOVRIN_ASYMMETRIC_BINARY:
                case PLOVRIN_SYMMETRIC_BINARY:
                    column[i] = static_cast<double>(u & 1);
                    break;
                case PLOVRIN_NOMINAL:
                    column[i] = static_cast<double>(u % 6);
                    break;
                default:
                    column[i] = static_cast<double>(u >> 11) * 0x1p-40 - 4096.0;
                    break;
            }
        }
    }
    static const std::uint64_t nans[] = {0x7FF8000000000000u, 0xFFF8000000000000u,
                                         0x7FF80000000BEEF1u, 0xFFF4000000000042u};
    if (f.per_million > 0) {
        for (double& x : d.data) {
            if (next() % 1000000 < f.per_million) std::memcpy(&x, &nans[next() % 4], sizeof x);
        }
    }
    if (f.reference_row) {
        const std::size_t j = static_cast<std::size_t>(s.nvar) / 3;
        std::memcpy(&d.data[j * static_cast<std::size_t>(s.nobs)], &nans[2], sizeof(double));
    }
    d.dissim.assign(static_cast<std::size_t>(s.nobs) - 1, 0.0);
    return d;
}

inline bool fits_in_cache(const data_set& d, bool mixed) {
    const std::size_t input_bytes =
        d.data.size() * sizeof(double) +
        (mixed ? d.weights.size() * sizeof(double) + d.types.size() * sizeof(std::int32_t) : 0);
    return input_bytes < (std::size_t{8} << 20);
}

inline void write_slots(std::uint64_t seen, std::size_t slots, double* out) {
    const double value = static_cast<double>(seen & 1);
    for (std::size_t k = 0; k < slots; ++k) out[k] = value + static_cast<double>(k);
    keep(out);
}

[[gnu::noinline]] inline void stream_floor(const data_set& d, bool mixed, read_fn read,
                                           double* out) {
    std::uint64_t seen = read(d.data.data(), d.data.size() * sizeof(double));
    if (mixed) {
        seen |= read_words(d.weights.data(), d.weights.size() * sizeof(double));
        seen |= read_words(d.types.data(), d.types.size() * sizeof(std::int32_t));
    }
    write_slots(seen, d.dissim.size(), out);
}

[[gnu::noinline]] inline void bandwidth_floor(const data_set& d, bool mixed, double* out) {
    std::uint64_t seen = read_words(d.data.data(), d.data.size() * sizeof(double));
    if (mixed) {
        seen |= read_words(d.weights.data(), d.weights.size() * sizeof(double));
        seen |= read_words(d.types.data(), d.types.size() * sizeof(std::int32_t));
    }
    write_slots(seen, d.dissim.size(), out);
}

[[gnu::noinline]] inline double add_chain(const double* x, std::int32_t n) {
    double s = 0.0;
    for (std::int32_t j = 0; j < n; ++j) s += x[j];
    return s;
}

// Reads a buffer larger than the last-level cache, so that every timed run of
// a large case starts from memory, not from what the previous run left.
inline void evict_caches() {
    static std::vector<std::uint64_t> scrub(std::size_t{96} << 17);  // 96 MiB
    keep_value(read_words(scrub.data(), scrub.size() * sizeof(std::uint64_t)));
}

using plovrin_test::measure;
using plovrin_test::metric_of;
using plovrin_test::mode_of;
using plovrin_test::name_of;

// PLOVRIN_BENCH_SHAPES adds shapes to the standard ones: a comma-separated
// list of NOBSxNVAR, e.g. "65x230000,17x900000".
inline std::vector<shape> extra_shapes() {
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

// The floors and the library once, back to back, each from memory for a
// large case; in the register shape of the walks (walks/shapes.h) each floor
// is at least one dependent-add chain over nvar values. An in-cache case
// takes a few microseconds, so each of its timings covers in_cache_calls
// back-to-back runs (divided out): the clock of a Windows host counts in
// tenths of a microsecond.
inline constexpr int in_cache_calls = 16;

struct iteration {
    double floor = 0, stream_floor = 0, library = 0;
    int streams = 1;
};

inline iteration time_once(data_set& d, measure m, double* floor_out) {
    const shape s = d.s;
    const bool mixed = m == measure::mixed;
    const std::int32_t mode = mode_of(m);
    const std::int32_t metric = metric_of(m);
    const bool in_cache = fits_in_cache(d, mixed);
    const int calls = in_cache ? in_cache_calls : 1;
    iteration it;
    double chain = 0.0;
    if (s.nobs - 1 <= plovrin::few_limit) {
        const auto start = clock_type::now();
        keep_value(static_cast<std::uint64_t>(add_chain(d.data.data(), s.nvar)));
        chain = seconds_since(start);
    }
    if (!in_cache) evict_caches();
    auto start = clock_type::now();
    for (int c = 0; c < calls; ++c) bandwidth_floor(d, mixed, floor_out);
    it.floor = std::max(chain, seconds_since(start) / calls);
    it.stream_floor = 1e300;
    for (std::size_t k = 0; k < std::size(stream_readers); ++k) {
        if (!in_cache) evict_caches();
        start = clock_type::now();
        for (int c = 0; c < calls; ++c) stream_floor(d, mixed, stream_readers[k], floor_out);
        const double t = std::max(chain, seconds_since(start) / calls);
        if (t < it.stream_floor) {
            it.stream_floor = t;
            it.streams = 1 << k;
        }
    }
    if (!in_cache) evict_caches();
    start = clock_type::now();
    for (int c = 0; c < calls; ++c) {
        cldaisy_(&s.nobs, &s.nvar, d.data.data(), nullptr, d.weights.data(), nullptr, &mode,
                 d.types.data(), &metric, nullptr, d.dissim.data());
        keep(d.dissim.data());
    }
    it.library = seconds_since(start) / calls;
    return it;
}

// The literal reference, from memory like the library: its best time, or a
// negative one when its results differ from the library's last ones.
inline double time_reference(const data_set& d, measure m) {
    const shape s = d.s;
    const bool mixed = m == measure::mixed;
    const std::int32_t mode = mode_of(m);
    const std::int32_t metric = metric_of(m);
    const bool in_cache = fits_in_cache(d, mixed);
    std::vector<double> reference_out(d.dissim.size());
    double best = 1e300;
    for (int r = 0; r < (in_cache ? 5 : 1); ++r) {
        if (!in_cache) evict_caches();
        const auto start = clock_type::now();
        plovrin_reference::cldaisy(&s.nobs, &s.nvar, d.data.data(), d.weights.data(), &mode,
                                   d.types.data(), &metric, reference_out.data());
        best = std::min(best, seconds_since(start));
    }
    if (std::memcmp(reference_out.data(), d.dissim.data(), d.dissim.size() * sizeof(double)) != 0) {
        return -1.0;
    }
    return best;
}

// The standard cases, then PLOVRIN_BENCH_SHAPES's, clean and with 0.5% of
// the cells NaN, in the order they run: tall, mid and wide tables, few
// observations (2, 3, 5, 33 and 257 of them, with millions of variables),
// 5,001 observations, and the in-cache case.
inline void for_each_case(const std::function<void(shape, const flavour&)>& add) {
    for (const shape s : std::vector<shape>{{2000001, 8},
                                            {20001, 800},
                                            {1001, 16384},
                                            {2, 8000000},
                                            {3, 6000000},
                                            {5, 3000000},
                                            {33, 500000},
                                            {257, 60000},
                                            {5001, 3200},
                                            {1001, 32}}) {
        add(s, clean);
    }
    static constexpr flavour nan_0_1{"nan0.1%", 1000, false}, nan_0_5{"nan0.5%", 5000, false},
        nan_5{"nan5%", 50000, false}, reference_nan{"reference_nan", 0, true};
    add({200001, 80}, nan_0_1);
    add({20001, 800}, nan_0_5);
    add({20001, 800}, nan_5);
    add({20001, 800}, reference_nan);
    add({1001, 32}, nan_0_5);
    for (const shape s : extra_shapes()) {
        add(s, clean);
        add(s, nan_0_5);
    }
}

inline std::string case_name(shape s, measure m, const flavour& f) {
    std::string name = std::to_string(s.nobs) + "x" + std::to_string(s.nvar) + "/" + name_of(m);
    if (*f.name != '\0') name += std::string("/") + f.name;
    return name;
}

}  // namespace plovrin_bench

#endif  // PLOVRIN_BENCH_CASES_H
