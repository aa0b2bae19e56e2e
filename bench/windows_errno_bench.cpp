// What a NaN Euclidean result costs a caller of plovrin.dll, alone and with
// other threads doing the same: on Windows the library then sets EDOM in the
// errno of every C runtime loaded in the process, and finding them goes
// through the loader. Every thread calls cldaisy_ in a loop on a matrix of
// its own (2 observations, 8 variables, Euclidean), with a NaN in it (every
// result NaN, errno set) or without (the floor: the same call with nothing
// to report). The cases run in interleaved rounds; each figure is the median
// over the rounds, shown with the lowest and highest.
//   --seconds=S        time per case and round (0.2)
//   --rounds=N         rounds (5)
//   --threads=A,B,...  thread counts (1,2,4,8,15)
//   --runtimes         load every C runtime the system has first, as a
//                      process with several C runtimes would have them
// Every thread checks its last result, bit for bit, and what errno holds
// after it; a wrong one makes the run fail.
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "command_line.h"
#include "plovrin.h"

namespace {

using namespace plovrin_bench;
using clock_type = std::chrono::steady_clock;

struct options {
    double seconds = 0.2;
    int rounds = 5;
    std::vector<int> threads{1, 2, 4, 8, 15};
    bool runtimes = false;
};

[[noreturn]] void usage(const char* argument) { refuse("plovrin_errno_bench", argument); }

options parse(int argc, char** argv) {
    options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const auto value = [&](const char* key) { return option_value(argv[i], key); };
        char* end = nullptr;
        if (const char* v = value("--seconds")) {
            o.seconds = std::strtod(v, &end);
            if (end == v || *end != '\0' || !(o.seconds > 0)) usage(argv[i]);
        } else if (const char* v = value("--rounds")) {
            const long n = std::strtol(v, &end, 10);
            if (end == v || *end != '\0' || n < 1 || n > 1000) usage(argv[i]);
            o.rounds = static_cast<int>(n);
        } else if (const char* v = value("--threads")) {
            o.threads.clear();
            for (const char* p = v;; p = end + 1) {
                const long n = std::strtol(p, &end, 10);
                if (end == p || n < 1 || n > 256 || (*end != ',' && *end != '\0')) usage(argv[i]);
                o.threads.push_back(static_cast<int>(n));
                if (*end == '\0') break;
            }
        } else if (a == "--runtimes") {
            o.runtimes = true;
        } else {
            usage(argv[i]);
        }
    }
    return o;
}

const wchar_t* const runtime_names[] = {
    L"ucrtbase.dll", L"ucrtbased.dll", L"msvcrt.dll",   L"msvcr120.dll",  L"msvcr120d.dll",
    L"msvcr110.dll", L"msvcr110d.dll", L"msvcr100.dll", L"msvcr100d.dll", L"msvcr90.dll",
    L"msvcr90d.dll", L"msvcr80.dll",   L"msvcr80d.dll"};

// One thread's own call: reference (0, 1, ..., 7), the other observation one
// more in every variable, so the clean result is sqrt(8); the NaN call has a
// quiet NaN in variable 4 of the other observation.
struct matrix {
    double data[16];
    explicit matrix(bool nan) {
        for (int j = 0; j < 8; ++j) {
            data[2 * j] = j;
            data[2 * j + 1] = j + 1.0;
        }
        if (nan) data[2 * 3 + 1] = std::nan("");
    }
};

std::uint64_t bits(double x) {
    std::uint64_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}

double call(const matrix& m) {
    static const std::int32_t nobs = 2, nvar = 8, mode = PLOVRIN_METRIC_MODE,
                              metric = PLOVRIN_EUCLIDEAN;
    double out = 0;
    cldaisy_(&nobs, &nvar, m.data, nullptr, nullptr, nullptr, &mode, nullptr, &metric, nullptr,
             &out);
    return out;
}

// Whether one more call gives the expected bits and leaves errno as a NaN
// result, or no NaN result, should.
bool checked_call(const matrix& m, bool nan) {
    errno = 0;
    const double r = call(m);
    const std::uint64_t expected = nan ? 0x7FF8000000000000u : bits(std::sqrt(8.0));
    return bits(r) == expected && errno == (nan ? EDOM : 0);
}

struct outcome {
    double us_per_call;
    bool correct;
};

// Every thread calls until the time is up; the figure is the mean over the
// threads of each one's time per call.
outcome run_case(int threads, bool nan, double seconds) {
    std::atomic<int> ready{0};
    std::atomic<bool> go{false}, stop{false};
    std::vector<double> per_call(threads);
    std::vector<char> correct(threads);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            const matrix m(nan);
            ready.fetch_add(1);
            while (!go.load(std::memory_order_acquire)) {
            }
            long calls = 0;
            const auto start = clock_type::now();
            do {
                call(m);
                ++calls;
            } while (!stop.load(std::memory_order_relaxed));
            const std::chrono::duration<double, std::micro> spent = clock_type::now() - start;
            per_call[t] = spent.count() / static_cast<double>(calls);
            correct[t] = checked_call(m, nan);
        });
    }
    while (ready.load() < threads) std::this_thread::yield();
    go.store(true, std::memory_order_release);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop.store(true);
    for (std::thread& th : pool) th.join();
    double sum = 0;
    for (double x : per_call) sum += x;
    return {sum / threads,
            std::all_of(correct.begin(), correct.end(), [](char c) { return c != 0; })};
}

struct spread {
    double median, lowest, highest;
};

spread of(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return {n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2, v.front(), v.back()};
}

void describe_process() {
    HMODULE modules[1024];
    DWORD bytes = 0;
    K32EnumProcessModules(GetCurrentProcess(), modules, sizeof modules, &bytes);
    std::printf("modules loaded: %lu; C runtimes loaded:",
                static_cast<unsigned long>(bytes / sizeof(HMODULE)));
    for (const wchar_t* name : runtime_names) {
        if (GetModuleHandleW(name) != nullptr) std::printf(" %ls", name);
    }
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    const options o = parse(argc, argv);
    if (o.runtimes) {
        for (const wchar_t* name : runtime_names) LoadLibraryW(name);
    }
    std::printf(
        "plovrin.dll, Euclidean calls of 2 observations and 8 variables, every thread on "
        "a matrix of its own\n");
    describe_process();
    std::printf("median of %d interleaved rounds of %.3g s per case (lowest-highest)\n", o.rounds,
                o.seconds);

    const std::size_t cases = o.threads.size();
    std::vector<std::vector<double>> nan_times(cases), clean_times(cases);
    bool correct = true;
    for (int r = 0; r < o.rounds; ++r) {
        for (std::size_t c = 0; c < cases; ++c) {
            for (const bool nan : {true, false}) {
                const outcome out = run_case(o.threads[c], nan, o.seconds);
                (nan ? nan_times : clean_times)[c].push_back(out.us_per_call);
                if (!out.correct) {
                    std::fprintf(stderr, "%d threads, %s: wrong result or errno\n", o.threads[c],
                                 nan ? "NaN" : "no NaN");
                    correct = false;
                }
            }
        }
    }

    std::printf(
        "threads   NaN result, us/call        no NaN, us/call            NaN/no NaN  "
        "NaN vs %d thread%s\n",
        o.threads[0], o.threads[0] == 1 ? "" : "s");
    const double first = of(nan_times[0]).median;
    for (std::size_t c = 0; c < cases; ++c) {
        const spread n = of(nan_times[c]), k = of(clean_times[c]);
        std::printf("%7d   %8.3f (%.3f-%.3f)   %8.3f (%.3f-%.3f)   %9.1f   %8.2f\n", o.threads[c],
                    n.median, n.lowest, n.highest, k.median, k.lowest, k.highest,
                    n.median / k.median, n.median / first);
    }
    return correct ? 0 : 1;
}
