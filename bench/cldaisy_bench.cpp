// Times cldaisy_ against two floors measured in the same run, on the same data:
//   - the one-stream floor: one sequential read of every input the mode reads
//     (the data matrix, and in mixed mode the weights and type codes) plus one
//     write of every output slot;
//   - the stream floor: the same bytes read as 1, 2, 4, 8 or 16 streams side
//     by side, whichever is fastest, plus the same write. That is what one
//     core can pull from memory, the limit for a routine that starts no
//     thread;
//   - for nobs <= 32 each floor is at least one dependent-add chain over nvar
//     values.
// Each iteration times the floors and the library back to back and keeps the
// fastest of each, so a noisy shared machine moves them alike. Counters:
// floor_ms and ratio (library / one-stream floor), stream_floor_ms and
// stream_ratio, speedup over the literal reference from the tests, and
// ns_per_element.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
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

// Missing values as users bring them: a share of the cells NaN (quiet and
// signalling, both signs, with payloads), or NaN in the reference row only.
struct flavour {
    const char* name;       // "" for clean data
    std::uint64_t per_million;  // NaN cells, anywhere in the matrix
    bool reference_row;     // one NaN in the reference row instead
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

data_set& data_for(shape s, const flavour& f) {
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

// The bytes as `streams` equal parts read side by side, one 64-byte line of
// each part in turn (the part's tail, under a line, at the end).
template <int Streams, class Word>
[[gnu::always_inline]] inline std::uint64_t or_streams(const char* c, std::size_t bytes) {
    constexpr std::size_t line = 64, per_line = line / sizeof(Word);
    const std::size_t part = bytes / Streams / line * line;
    Word acc[Streams] = {};
    for (std::size_t i = 0; i < part; i += line) {
        for (int s = 0; s < Streams; ++s) {
            for (std::size_t k = 0; k < per_line; ++k) {
                Word v;
                std::memcpy(&v, c + s * part + i + k * sizeof(Word), sizeof v);
                acc[s] |= v;
            }
        }
    }
    std::uint64_t r = or_words<Word>(c + Streams * part, bytes - Streams * part);
    for (int s = 0; s < Streams; ++s) {
        for (std::size_t k = 0; k < sizeof(Word) / sizeof(std::uint64_t); ++k) r |= acc[s][k];
    }
    return r;
}

template <int Streams>
[[gnu::noinline]] std::uint64_t read_streams_sse(const void* p, std::size_t bytes) {
    return or_streams<Streams, u64x2>(static_cast<const char*>(p), bytes);
}

#if defined(__x86_64__)
template <int Streams>
[[gnu::noinline, gnu::target("avx2")]] std::uint64_t read_streams_avx2(const void* p, std::size_t bytes) {
    return or_streams<Streams, u64x4>(static_cast<const char*>(p), bytes);
}
#endif

template <int Streams>
std::uint64_t read_streams(const void* p, std::size_t bytes) {
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2")) return read_streams_avx2<Streams>(p, bytes);
#endif
    return read_streams_sse<Streams>(p, bytes);
}

using read_fn = std::uint64_t (*)(const void*, std::size_t);
constexpr read_fn stream_readers[] = {read_streams<1>, read_streams<2>, read_streams<4>,
                                      read_streams<8>, read_streams<16>};

void write_slots(std::uint64_t seen, std::size_t slots, double* out) {
    const double value = static_cast<double>(seen & 1);
    for (std::size_t k = 0; k < slots; ++k) out[k] = value + static_cast<double>(k);
    benchmark::DoNotOptimize(out);
}

[[gnu::noinline]] void stream_floor(const data_set& d, bool mixed, read_fn read, double* out) {
    std::uint64_t seen = read(d.data.data(), d.data.size() * sizeof(double));
    if (mixed) {
        seen |= read_words(d.weights.data(), d.weights.size() * sizeof(double));
        seen |= read_words(d.types.data(), d.types.size() * sizeof(std::int32_t));
    }
    write_slots(seen, d.dissim.size(), out);
}

[[gnu::noinline]] void bandwidth_floor(const data_set& d, bool mixed, double* out) {
    std::uint64_t seen = read_words(d.data.data(), d.data.size() * sizeof(double));
    if (mixed) {
        seen |= read_words(d.weights.data(), d.weights.size() * sizeof(double));
        seen |= read_words(d.types.data(), d.types.size() * sizeof(std::int32_t));
    }
    write_slots(seen, d.dissim.size(), out);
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

void run_case(benchmark::State& state, shape s, measure m, flavour f) {
    data_set& d = data_for(s, f);
    const bool mixed = m == measure::mixed;
    const std::int32_t mode = mixed ? 1 : 0;
    const std::int32_t metric = m == measure::euclidean ? 1 : 0;
    const std::size_t input_bytes =
        d.data.size() * sizeof(double) +
        (mixed ? d.weights.size() * sizeof(double) + d.types.size() * sizeof(std::int32_t) : 0);
    const bool in_cache = input_bytes < (std::size_t{8} << 20);
    std::vector<double> floor_out(d.dissim.size());

    double best_floor = 1e300, best_stream_floor = 1e300, best_library = 1e300;
    int best_streams = 1;
    for (auto _ : state) {
        double chain = 0.0;
        if (s.nobs <= 32) {
            const auto start = clock_type::now();
            benchmark::DoNotOptimize(add_chain(d.data.data(), s.nvar));
            chain = seconds_since(start);
        }
        if (!in_cache) evict_caches();
        auto start = clock_type::now();
        bandwidth_floor(d, mixed, floor_out.data());
        const double floor = std::max(chain, seconds_since(start));
        for (std::size_t k = 0; k < std::size(stream_readers); ++k) {
            if (!in_cache) evict_caches();
            start = clock_type::now();
            stream_floor(d, mixed, stream_readers[k], floor_out.data());
            const double t = std::max(chain, seconds_since(start));
            if (t < best_stream_floor) {
                best_stream_floor = t;
                best_streams = 1 << k;
            }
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
    state.counters["stream_floor_ms"] = best_stream_floor * 1e3;
    state.counters["stream_ratio"] = best_library / best_stream_floor;
    state.counters["streams"] = best_streams;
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

void register_shape(shape s, const flavour& f) {
    for (const measure m : {measure::euclidean, measure::manhattan, measure::mixed}) {
        std::string name = std::to_string(s.nobs) + "x" + std::to_string(s.nvar) + "/" + name_of(m);
        if (*f.name != '\0') name += std::string("/") + f.name;
        benchmark::RegisterBenchmark(name.c_str(), run_case, s, m, f)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
}

int register_cases() {
    for (const shape s : std::vector<shape>{{2000001, 8}, {20001, 800}, {1001, 16384},
                                            {2, 8000000}, {5, 3000000}, {1001, 32}}) {
        register_shape(s, clean);
    }
    constexpr flavour nan_0_1{"nan0.1%", 1000, false}, nan_0_5{"nan0.5%", 5000, false},
        nan_5{"nan5%", 50000, false}, reference_nan{"reference_nan", 0, true};
    register_shape({200001, 80}, nan_0_1);
    register_shape({20001, 800}, nan_0_5);
    register_shape({20001, 800}, nan_5);
    register_shape({20001, 800}, reference_nan);
    register_shape({1001, 32}, nan_0_5);
    // Extra shapes run clean and with 0.5% of the cells NaN.
    for (const shape s : extra_shapes()) {
        register_shape(s, clean);
        register_shape(s, nan_0_5);
    }
    return 0;
}

const int registered = register_cases();

}  // namespace

BENCHMARK_MAIN();
