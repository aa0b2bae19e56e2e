// Times cldaisy_ against two floors measured in the same run, on the same data:
//   - the one-stream floor: one sequential read of every input the mode reads
//     (the data matrix, and in mixed mode the weights and type codes) plus one
//     write of every output slot;
//   - the stream floor: the same bytes read as 1, 2, 4, 8 or 16 streams side
//     by side, whichever is fastest, plus the same write. That is what one
//     core can pull from memory, the limit for a routine that starts no
//     thread;
//   - in the walks' register shape (up to few_limit observations besides
//     the reference, src/walks/shapes.h) each floor is at least one
//     dependent-add chain over nvar values.
// Each iteration times the floors and the library back to back and keeps the
// fastest of each, so a noisy shared machine moves them alike. Counters:
// floor_ms and ratio (library / one-stream floor), stream_floor_ms and
// stream_ratio, speedup over the literal reference from the tests, and
// ns_per_element.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "bench_cases.h"

namespace {

using namespace plovrin_bench;

void run_case(benchmark::State& state, shape s, measure m, flavour f) {
    data_set& d = data_for(s, f);
    std::vector<double> floor_out(d.dissim.size());

    double best_floor = 1e300, best_stream_floor = 1e300, best_library = 1e300;
    int best_streams = 1;
    for (auto _ : state) {
        const iteration it = time_once(d, m, floor_out.data());
        state.SetIterationTime(it.library);
        best_floor = std::min(best_floor, it.floor);
        if (it.stream_floor < best_stream_floor) {
            best_stream_floor = it.stream_floor;
            best_streams = it.streams;
        }
        best_library = std::min(best_library, it.library);
    }

    const double best_reference = time_reference(d, m);
    if (best_reference < 0) {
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

int register_cases() {
    for_each_case([](shape s, const flavour& f) {
        for (const measure m : plovrin_test::all_measures) {
            benchmark::RegisterBenchmark(case_name(s, m, f).c_str(), run_case, s, m, f)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    });
    return 0;
}

const int registered = register_cases();

}  // namespace

BENCHMARK_MAIN();
