// The benchmark for plovrin.dll: the cases, floors and timed iterations of
// cldaisy_bench.cpp (bench_cases.h), run without Google Benchmark, which
// has no Windows build here. It takes the options of that benchmark that
// scripts/bench-table uses and writes the same JSON, so the same table comes
// out of both:
//   --benchmark_min_time=SECONDS  library time to gather per run (0.5)
//   --benchmark_repetitions=N     runs per case (1)
//   --benchmark_filter=REGEX      cases whose name matches (all)
//   --benchmark_format=json|console
// Each run keeps the fastest of its iterations for every figure; a run
// whose results differ from the reference is an error.
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "bench_cases.h"
#include "command_line.h"

namespace {

using namespace plovrin_bench;

// The defaults hold for any option not given. The filter "." matches any one character, so an
// unanchored search finds it in every case name.
struct options {
    double min_time = 0.5;
    int repetitions = 1;
    std::string filter = ".";
    bool json = false;
};

[[noreturn]] void usage(const char* argument) { refuse("plovrin_bench", argument); }

// Each argument is tried against one key after another, and the first that matches parses the
// value. Anything unknown or malformed goes to usage, which exits with status 2, so a bad argument
// stops the program before anything is timed.
options parse(int argc, char** argv) {
    options o;
    for (int i = 1; i < argc; ++i) {
        const auto value = [&](const char* key) { return option_value(argv[i], key); };
        char* end = nullptr;
        if (const char* v = value("--benchmark_min_time")) {
            o.min_time = std::strtod(v, &end);
            // A trailing "s" is accepted, so "0.5s" and "0.5" both give 0.5, while "0.5ms" is
            // refused. Zero is allowed and gives one iteration per run.
            if (end == v || (*end != '\0' && std::string(end) != "s") || o.min_time < 0)
                usage(argv[i]);
        } else if (const char* v = value("--benchmark_repetitions")) {
            const long n = std::strtol(v, &end, 10);
            if (end == v || *end != '\0' || n < 1 || n > 1000) usage(argv[i]);
            o.repetitions = static_cast<int>(n);
        } else if (const char* v = value("--benchmark_filter")) {
            o.filter = v;
        } else if (const char* v = value("--benchmark_format")) {
            if (std::string(v) != "json" && std::string(v) != "console") usage(argv[i]);
            o.json = std::string(v) == "json";
        } else {
            usage(argv[i]);
        }
    }
    return o;
}

// The figures of one repetition of one case. measure_case fills in all but name and repetition,
// which main sets; a negative reference marks results that differ from the reference's.
struct run {
    std::string name;
    int repetition = 0;
    long iterations = 0;
    iteration best;
    double reference = 0;
    double elements = 0;
};

// Repeats time_once on the shared data set and keeps each minimum on its own, so the floor and the
// library time in best may come from different iterations. The reference d stays valid only until
// data_for is asked for another shape or flavour.
run measure_case(shape s, measure m, const flavour& f, double min_time) {
    data_set& d = data_for(s, f);
    std::vector<double> floor_out(d.dissim.size());
    run r;
    r.best.floor = r.best.stream_floor = r.best.library = 1e300;
    double gathered = 0;
    do {
        const iteration it = time_once(d, m, floor_out.data());
        r.best.floor = std::min(r.best.floor, it.floor);
        // The stream count moves together with the time it belongs to.
        if (it.stream_floor < r.best.stream_floor) {
            r.best.stream_floor = it.stream_floor;
            r.best.streams = it.streams;
        }
        r.best.library = std::min(r.best.library, it.library);
        // Only library time counts towards min_time, so the floors and cache evictions come on
        // top. With 0.2 s per iteration and the default 0.5, the sum goes 0.2, 0.4, 0.6 and the
        // loop ends after three. For an in-cache case the time added is that of one call, not of
        // the whole batch.
        gathered += it.library;
        ++r.iterations;
    } while (gathered < min_time && r.iterations < 1000000);
    // This has to follow time_once, because it compares with what the last library call left in
    // d.dissim.
    r.reference = time_reference(d, m);
    // The reference row is not counted: 5001x3200 gives 5000 * 3200 = 16,000,000 elements. The
    // product is taken in double, so a large shape cannot overflow 32 bits.
    r.elements = static_cast<double>(s.nobs - 1) * s.nvar;
    return r;
}

void print_console(const run& r) {
    std::printf(
        "%-40s %8.4f ms  floor %8.4f  stream floor %8.4f (%2d)  ratio %5.2f  stream ratio %5.2f  "
        "%7.3f ns/element\n",
        r.name.c_str(), r.best.library * 1e3, r.best.floor * 1e3, r.best.stream_floor * 1e3,
        r.best.streams, r.best.library / r.best.floor, r.best.library / r.best.stream_floor,
        r.best.library * 1e9 / r.elements);
}

// The comma goes before every object but the first, and the closing brace gets no newline, so the
// list never ends in a stray comma.
void print_json(const run& r, int repetitions, bool first) {
    std::printf("%s    {\n", first ? "" : ",\n");
    std::printf("      \"name\": \"%s\",\n      \"run_name\": \"%s\",\n", r.name.c_str(),
                r.name.c_str());
    std::printf("      \"run_type\": \"iteration\",\n      \"repetitions\": %d,\n", repetitions);
    std::printf("      \"repetition_index\": %d,\n      \"iterations\": %ld,\n", r.repetition,
                r.iterations);
    std::printf("      \"real_time\": %.6g,\n      \"time_unit\": \"ms\",\n", r.best.library * 1e3);
    std::printf("      \"floor_ms\": %.6g,\n      \"library_ms\": %.6g,\n", r.best.floor * 1e3,
                r.best.library * 1e3);
    std::printf("      \"ratio\": %.6g,\n      \"stream_floor_ms\": %.6g,\n",
                r.best.library / r.best.floor, r.best.stream_floor * 1e3);
    std::printf("      \"stream_ratio\": %.6g,\n      \"streams\": %d,\n",
                r.best.library / r.best.stream_floor, r.best.streams);
    std::printf("      \"speedup\": %.6g,\n      \"ns_per_element\": %.6g\n    }",
                r.reference / r.best.library, r.best.library * 1e9 / r.elements);
}

}  // namespace

int main(int argc, char** argv) {
    const options o = parse(argc, argv);
    const std::regex filter(o.filter);
    if (o.json)
        std::printf("{\n  \"context\": {\"library\": \"plovrin.dll\"},\n  \"benchmarks\": [\n");
    bool first = true;
    int status = 0;
    for_each_case([&](shape s, const flavour& f) {
        for (const measure m : plovrin_test::all_measures) {
            const std::string name = case_name(s, m, f);
            // The search is unanchored: "1x8" selects 2000001x8 as well as 20001x800. Skipping
            // here also avoids building data for a shape with no selected case.
            if (!std::regex_search(name, filter)) continue;
            for (int rep = 0; rep < o.repetitions; ++rep) {
                run r = measure_case(s, m, f, o.min_time);
                r.name = name;
                r.repetition = rep;
                // A failed run prints no figures and leaves first alone, so the JSON separators
                // stay right; the remaining runs go on and the exit status becomes 1.
                if (r.reference < 0) {
                    std::fprintf(stderr, "%s: ERROR OCCURRED: results differ from the reference\n",
                                 name.c_str());
                    status = 1;
                    continue;
                }
                if (o.json) {
                    print_json(r, o.repetitions, first);
                } else {
                    print_console(r);
                }
                first = false;
                std::fflush(stdout);
            }
        }
    });
    if (o.json) std::printf("\n  ]\n}\n");
    return status;
}
