// The loops' speed, each case as ratios to floors measured in the same run,
// the variants of a case timed in turn within each iteration and the fastest
// of each kept, so that a noisy shared machine moves them alike:
//   - direct: one call of the routine on the matrix already in its layout
//     (column-major, reference row first);
//   - read_1 and read_N: the table's bytes read by one thread, and by N
//     threads each reading its share, the fastest of 1, 2, 4, 8 or 16
//     interleaved streams per thread (what the machine can pull from memory).
// Counters are milliseconds (*_ms) and ratios (a_vs_b = a's time / b's).
//
// PLOVRIN_LOOPS_BENCH_SWEEP=1 adds the thread cut-over sweep: one against all,
// pairs and queries from tiny to large, threads N against threads 1.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "plovrin_loops.h"
#include "read_floors.h"

namespace {

using clock_type = std::chrono::steady_clock;

// Wall time of one call, in seconds, taken on a steady clock so that a change of the system time
// cannot bend it. The small cost of calling through the std::function is inside the figure, which
// is why short work is repeated before it is timed.
double seconds_of(const std::function<void()>& f) {
    const auto start = clock_type::now();
    f();
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

// The empty assembly takes the pointer and claims to touch memory, so the compiler must assume the
// pointed-to value is read. Without it, work whose result nobody uses could be dropped.
void keep(const void* p) { __asm__ volatile("" : : "r"(p) : "memory"); }

// ---- The read floors ----------------------------------------------------
// The reads are the library benchmark's (bench/read_floors.h); the threads
// that share them are this benchmark's.

// Threads of the bench's own, kept between floors. They sleep between
// rounds; in a round they gather, then start together on a flag, so that
// only the reading is timed.
class Team {
  public:
    // The thread that calls run() is member 0, so only size - 1 threads are started, for members 1
    // and up. A team of one starts none.
    explicit Team(int size) : size_(size) {
        for (int t = 1; t < size; ++t) {
            threads_.emplace_back([this, t] {
                // Equal to the first value of round_, so a new thread sleeps until the first
                // round. One that starts late, after round_ has already gone up, finds the
                // condition true at once and misses nothing.
                std::int64_t seen = 0;
                for (;;) {
                    {
                        std::unique_lock<std::mutex> lock(mutex_);
                        // Waiting on the round number, not on the notification itself, makes
                        // spurious wake-ups and early notifications harmless.
                        wake_.wait(lock, [&] { return round_ != seen; });
                        seen = round_;
                    }
                    // Rounds count up from 1, so a negative number can only be the destructor's
                    // order to leave.
                    if (seen < 0) return;
                    // Report in, then spin, not sleep, until the caller opens this very round.
                    // Spinning keeps the wake-up delay of the scheduler out of the timed part.
                    ready_.fetch_add(1);
                    while (go_.load(std::memory_order_acquire) != seen) {
                    }
                    // task_ is read without the lock. It was written before round_ went up under
                    // the mutex, and this thread has since taken that mutex, so it sees the new
                    // task.
                    task_(t);
                    // The last thing a member does in a round with anything the caller resets.
                    // Once all have counted themselves here, run() may replace task_ and the
                    // counters.
                    done_.fetch_add(1);
                }
            });
        }
    }
    // The order to leave is given under the mutex, so no thread can check the old round and then
    // sleep through the notification. The threads use the other members, so they must all be
    // joined before those are destroyed. No run() may be in progress.
    ~Team() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            round_ = -1;
        }
        wake_.notify_all();
        for (std::thread& t : threads_) t.join();
    }
    // Seconds from the start until every member has run task(member).
    double run(const std::function<void(int)>& task) {
        // The task and both counters must be set before round_ goes up. A thread woken earlier
        // could count itself in ready_ and then have that count wiped, and the loop below would
        // wait for ever.
        task_ = task;
        ready_ = 0;
        done_ = 0;
        std::int64_t round;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            round = ++round_;
        }
        wake_.notify_all();
        // Every other member is awake and spinning once this ends, so the clock below starts with
        // the whole team ready. With a team of one the bound is 0 and both waiting loops fall
        // through.
        while (ready_.load() < size_ - 1) {
        }
        const auto start = clock_type::now();
        // Opens the round. The flag carries the round's number, so it never needs resetting: an
        // old value simply does not match what the threads wait for.
        go_.store(round, std::memory_order_release);
        task(0);
        // The time runs to the end of the slowest member, not of member 0.
        while (done_.load() < size_ - 1) {
        }
        return std::chrono::duration<double>(clock_type::now() - start).count();
    }

  private:
    // Members including the caller, so one more than threads_ holds.
    int size_;
    std::vector<std::thread> threads_;
    std::function<void(int)> task_;
    std::mutex mutex_;
    std::condition_variable wake_;
    // Guarded by mutex_: the number of the current round, 0 before the first and -1 when the team
    // is to end.
    std::int64_t round_ = 0;
    // The last round allowed to start. It trails round_ while the members gather.
    std::atomic<std::int64_t> go_{0};
    std::atomic<int> ready_{0}, done_{0};
};

// Teams are made on first use and kept to the end of the program, so that threads are not created
// anew for each floor. The size is the index, so it may be at most 64. There is no lock: call it
// from the benchmark's main thread only.
Team& team(int size) {
    static std::vector<std::unique_ptr<Team>> teams(65);
    if (!teams[static_cast<std::size_t>(size)])
        teams[static_cast<std::size_t>(size)] = std::make_unique<Team>(size);
    return *teams[static_cast<std::size_t>(size)];
}

// The fastest read of `count` words by `threads` threads.
double read_floor(const std::uint64_t* words, std::size_t count, int threads) {
    // Larger than any real time, so the first round always replaces it.
    double best = 1e300;
    for (const plovrin_bench::read_fn read : plovrin_bench::stream_readers) {
        // Collects what the reads return, from all members at once, hence atomic. Together with
        // keep() below it gives the reads a visible result, so they cannot be optimised away.
        std::atomic<std::uint64_t> seen{0};
        const double t = team(threads).run([&](int k) {
            // Each share starts where the one before ends, so the shares cover all words without
            // gap or overlap even when the division is uneven. Ten words for 4 threads are cut at
            // 0, 2, 5, 7 and 10, giving shares of 2, 3, 2 and 3.
            const std::size_t first =
                count * static_cast<std::size_t>(k) / static_cast<std::size_t>(threads);
            const std::size_t end =
                count * static_cast<std::size_t>(k + 1) / static_cast<std::size_t>(threads);
            seen |= read(words + first, (end - first) * sizeof *words);
        });
        keep(&seen);
        best = std::min(best, t);
    }
    return best;
}

// ---- Tables ---------------------------------------------------------------

struct Table {
    // One set of values held in both layouts, so that runs on either order compute on the same
    // numbers.
    std::int64_t rows = 0;
    std::int32_t nvar = 0;
    std::vector<double> f, c;  // the same values, column-major and row-major
    // The steps count doubles, not bytes: the next row is 1 further on and the next column a whole
    // column of rows further. The view owns nothing and is good only while this Table lives and
    // its vectors are not resized.
    plovrin_loops_table f_table() const { return {f.data(), rows, 1, rows}; }
    // Row-major, the steps change places: the next row is nvar doubles on, the next column 1.
    plovrin_loops_table c_table() const { return {c.data(), rows, nvar, 1}; }
};

// Builds a table once per shape and keeps it until the program ends, so that cases of one shape
// share it and the filling is not repeated. Callers hold references across later calls; the
// unique_ptr keeps the tables in place while the list grows.
const Table& table_of(std::int64_t rows, std::int32_t nvar, std::uint64_t seed = 1) {
    static std::vector<std::unique_ptr<Table>> made;
    for (const auto& t : made) {
        if (t->rows == rows && t->nvar == nvar) return *t;
    }
    auto t = std::make_unique<Table>();
    t->rows = rows;
    t->nvar = nvar;
    t->f.resize(static_cast<std::size_t>(rows) * static_cast<std::size_t>(nvar));
    t->c.resize(t->f.size());
    // The state of a xorshift generator, fixed by the seed, so every run of the program gets the
    // same values. It must not be 0, since shifts and exclusive ors would then yield 0 for ever.
    std::uint64_t state = 0x2545F4914F6CDD1Du ^ seed;
    for (std::int64_t i = 0; i < rows; ++i) {
        for (std::int32_t j = 0; j < nvar; ++j) {
            // One step of the generator per cell. Columns then go in fours by j % 4: two of 0 or
            // 1, one of 0 to 5, and one of reals. For the reals the top 53 bits, which a double
            // holds exactly, are scaled by 2^-40 to 0 up to 8192 and shifted to lie from -4096 to
            // just under 4096.
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            // Small integers in the binary and nominal columns of the mixed
            // measure, reals elsewhere.
            const double x = j % 4 < 2    ? static_cast<double>(state & 1)
                             : j % 4 == 2 ? static_cast<double>(state % 6)
                                          : static_cast<double>(state >> 11) * 0x1p-40 - 4096.0;
            t->f[static_cast<std::size_t>(j * rows + i)] = x;
            t->c[static_cast<std::size_t>(i * nvar + j)] = x;
        }
    }
    made.push_back(std::move(t));
    return *made.back();
}

enum class Kind { euclidean, manhattan, mixed };

// The measure m points into the two vectors beside it. Moving a Measure keeps those pointers good,
// because the vectors hand over their storage; a copy would still point into the original.
struct Measure {
    std::vector<double> weights;
    std::vector<std::int32_t> types;
    plovrin_loops_measure m{};
};

Measure measure_of(Kind kind, std::int32_t nvar) {
    Measure m;
    for (std::int32_t j = 0; j < nvar; ++j) {
        // Codes 1, 2, 3, 4 in turn, matching the columns table_of makes: asymmetric binary and
        // symmetric binary on the 0 or 1 columns, nominal on the 0 to 5 column, quantitative on
        // the reals. The weights go 0.5, 0.75, 1.0 and round again.
        m.types.push_back(1 + j % 4);
        m.weights.push_back(0.5 + 0.25 * (j % 3));
    }
    m.m.routine = cldaisy_;
    m.m.nvar = nvar;
    m.m.mode = kind == Kind::mixed ? PLOVRIN_MIXED_MODE : PLOVRIN_METRIC_MODE;
    m.m.metric = kind == Kind::euclidean ? PLOVRIN_EUCLIDEAN : PLOVRIN_MANHATTAN;
    // Taken only now that the vectors have reached full length, since a push_back could move their
    // storage.
    m.m.weights = m.weights.data();
    m.m.vartype = m.types.data();
    return m;
}

const char* name_of(Kind kind) {
    return kind == Kind::euclidean ? "euclidean" : kind == Kind::manhattan ? "manhattan" : "mixed";
}

// Marks the benchmark as failed with the library's message. It does not leave the calling
// function, so the rest of the timed run is still carried out.
void must(int code, benchmark::State& state) {
    if (code != PLOVRIN_LOOPS_OK) state.SkipWithError(plovrin_loops_message(code));
}

// Variants timed in turn in every iteration; the fastest of each is kept. A
// variant is timed as a whole, or says its own time (the floors, which time
// only their reading).
struct Variants {
    // The three vectors run in parallel: entry k of each belongs to the variant added k-th.
    std::vector<std::string> names;
    std::vector<std::function<double()>> runs;
    std::vector<double> best;
    void add(std::string name, std::function<void()> run) {
        // The callable is copied in, but whatever it captured by reference must still exist when
        // iterate() runs.
        add_timed(std::move(name), [run] { return seconds_of(run); });
    }
    void add_timed(std::string name, std::function<double()> run) {
        names.push_back(std::move(name));
        runs.push_back(std::move(run));
        // A time no run can reach, so the first iteration sets the real one.
        best.push_back(1e300);
    }
    void iterate(benchmark::State& state) {
        for (auto _ : state) {
            double total = 0;
            // Every variant runs once before any runs again, so a slow spell of the machine falls
            // on all of them and not on one.
            for (std::size_t k = 0; k < runs.size(); ++k) {
                const double t = runs[k]();
                best[k] = std::min(best[k], t);
                total += t;
            }
            // Needs UseManualTime at registration. The time the library reports is thus the sum
            // over all variants of an iteration; the figures of interest are the counters.
            state.SetIterationTime(total);
        }
    }
    // The name must be one that was added: the position found is used as an index without a check.
    double operator[](const std::string& name) const {
        return best[static_cast<std::size_t>(std::find(names.begin(), names.end(), name) -
                                             names.begin())];
    }
    void report(benchmark::State& state) const {
        for (std::size_t k = 0; k < names.size(); ++k)
            state.counters[names[k] + "_ms"] = best[k] * 1e3;
    }
};

// A timed run of `calls` back-to-back calls, long enough to time well.
std::function<void()> repeated(std::int64_t calls, std::function<void()> call) {
    // Both are captured by value, since the returned function outlives this call's arguments.
    return [calls, call] {
        for (std::int64_t k = 0; k < calls; ++k) call();
    };
}

// ---- One against all ------------------------------------------------------

constexpr std::int64_t kRows = 2000001;
constexpr std::int32_t kVars = 8;

// Each call gets a run of its own, because the library writes back into it, threads_used for one.
plovrin_loops_run threads_of(int threads) { return {threads, nullptr, 0, nullptr}; }

void one_against_all(benchmark::State& state, bool c_order) {
    const Table& t = table_of(kRows, kVars);
    const Measure m = measure_of(Kind::euclidean, kVars);
    const plovrin_loops_table table = c_order ? t.c_table() : t.f_table();
    const plovrin_loops_table f_table = t.f_table();
    // One slot for every row but the reference row.
    std::vector<double> out(kRows - 1);
    // The floors read the column-major copy in both cases; the row-major one has exactly as many
    // bytes, 2000001 x 8 doubles or about 128 MB.
    const auto* words = reinterpret_cast<const std::uint64_t*>(t.f.data());
    const std::size_t count = t.f.size();
    Variants v;
    v.add("direct", [&] {
        const std::int32_t n = static_cast<std::int32_t>(kRows);
        // Weights and type codes may be null because the measure is in metric mode, which does not
        // read them. Row 0 is the reference, as in the library calls below.
        cldaisy_(&n, &m.m.nvar, t.f.data(), nullptr, nullptr, nullptr, &m.m.mode, nullptr,
                 &m.m.metric, nullptr, out.data());
    });
    for (const int threads : {1, 4, 8}) {
        v.add_timed("read_" + std::to_string(threads),
                    [=] { return read_floor(words, count, threads); });
        // The thread count is captured by value, since the loop variable is gone by the time
        // iterate() calls this. The rest is captured by reference and lives to the end of the
        // function.
        v.add("threads_" + std::to_string(threads), [&, threads] {
            plovrin_loops_run run = threads_of(threads);
            must(plovrin_loops_against_row(&m.m, &table, 0, out.data(), &run), state);
        });
    }
    // With the row-major table the column-major one is timed too, in the same iterations, so that
    // the ratio between the layouts comes from one run.
    if (c_order) {
        v.add("F_threads_1", [&] {
            plovrin_loops_run run = threads_of(1);
            must(plovrin_loops_against_row(&m.m, &f_table, 0, out.data(), &run), state);
        });
    }
    v.iterate(state);
    v.report(state);
    // Ratios of the fastest times. Against direct or read, 1 means as fast as the floor and 2
    // twice as slow; a speed-up is the one-thread time over the N-thread time, so larger is
    // better.
    state.counters["threads_1_vs_direct"] = v["threads_1"] / v["direct"];
    state.counters["threads_1_vs_read_1"] = v["threads_1"] / v["read_1"];
    state.counters["speedup_4"] = v["threads_1"] / v["threads_4"];
    state.counters["speedup_8"] = v["threads_1"] / v["threads_8"];
    state.counters["threads_8_vs_read_8"] = v["threads_8"] / v["read_8"];
    if (c_order) state.counters["C_vs_F_threads_1"] = v["threads_1"] / v["F_threads_1"];
}

// ---- Nearest --------------------------------------------------------------

void nearest(benchmark::State& state, bool c_order, std::int64_t k, int threads) {
    const Table& t = table_of(kRows, kVars);
    const Measure m = measure_of(Kind::euclidean, kVars);
    const plovrin_loops_table table = c_order ? t.c_table() : t.f_table();
    std::vector<double> out(kRows - 1);
    std::vector<std::int64_t> rows(static_cast<std::size_t>(k));
    std::vector<double> values(static_cast<std::size_t>(k));
    Variants v;
    // The baseline: the same distances on as many threads, all of them written out and none
    // chosen.
    v.add("against_all", [&] {
        plovrin_loops_run run = threads_of(threads);
        must(plovrin_loops_against_row(&m.m, &table, 0, out.data(), &run), state);
    });
    v.add("nearest", [&] {
        // The selection is made and freed within every run, so the time covers its whole life and
        // no run starts with rows an earlier one kept.
        plovrin_loops_nearest* s = nullptr;
        plovrin_loops_run run = threads_of(threads);
        must(plovrin_loops_nearest_new(1, k, &s), state);
        must(plovrin_loops_nearest_row(s, &m.m, &table, 0, 0, &run), state);
        // The outputs not wanted are passed as null.
        must(plovrin_loops_nearest_results(s, k, rows.data(), values.data(), nullptr, nullptr,
                                           nullptr),
             state);
        plovrin_loops_nearest_free(s);
    });
    v.iterate(state);
    v.report(state);
    state.counters["nearest_vs_against_all"] = v["nearest"] / v["against_all"];
}

// ---- Every pair -----------------------------------------------------------

void pairs(benchmark::State& state, Kind kind, std::int64_t n, std::int32_t nvar) {
    const Table& t = table_of(n, nvar);
    const Measure m = measure_of(kind, nvar);
    const plovrin_loops_table table = t.c_table();
    // The condensed form holds each pair once: 5000 rows give 5000 * 4999 / 2 = 12497500 values.
    std::vector<double> out(static_cast<std::size_t>(n * (n - 1) / 2));
    std::vector<double> f_copy = t.f;
    std::vector<double> direct_out(static_cast<std::size_t>(n - 1));
    Variants v;
    // The routine's own speed on as many pairs: n / 2 calls over the whole
    // column-major table.
    v.add("direct_same_pairs", [&] {
        const std::int32_t rows = static_cast<std::int32_t>(n);
        // Each call gives n - 1 pairs, so n / 2 calls give n (n - 1) / 2 when n is even: 2500 *
        // 4999 = 12497500 for 5000 rows. Every call measures from the same first row; only the
        // amount of work has to match.
        for (std::int64_t i = 0; i < n / 2; ++i) {
            cldaisy_(&rows, &m.m.nvar, f_copy.data(), nullptr, m.m.weights, nullptr, &m.m.mode,
                     m.m.vartype, &m.m.metric, nullptr, direct_out.data());
        }
    });
    // What 8 threads of the routine get on this machine now: the same calls
    // shared among 8 threads, each writing results of its own.
    std::vector<std::vector<double>> direct_outs(8, direct_out);
    v.add_timed("direct_same_pairs_8", [&] {
        return team(8).run([&](int k) {
            const std::int32_t rows = static_cast<std::int32_t>(n);
            // Calls are dealt out in turn: of 2500, members 0 to 3 make 313 and the others 312.
            for (std::int64_t i = k; i < n / 2; i += 8) {
                cldaisy_(&rows, &m.m.nvar, f_copy.data(), nullptr, m.m.weights, nullptr, &m.m.mode,
                         m.m.vartype, &m.m.metric, nullptr,
                         direct_outs[static_cast<std::size_t>(k)].data());
            }
        });
    });
    for (const int threads : {1, 8}) {
        v.add("threads_" + std::to_string(threads), [&, threads] {
            plovrin_loops_run run = threads_of(threads);
            must(plovrin_loops_pairs(&m.m, &table, PLOVRIN_LOOPS_CONDENSED, out.data(), &run),
                 state);
        });
    }
    v.iterate(state);
    v.report(state);
    state.counters["threads_1_vs_direct"] = v["threads_1"] / v["direct_same_pairs"];
    state.counters["speedup_8"] = v["threads_1"] / v["threads_8"];
    // The speed-up eight independent threads of direct calls reach, the yardstick for speedup_8
    // above.
    state.counters["floor_speedup_8"] = v["direct_same_pairs"] / v["direct_same_pairs_8"];
}

// ---- Two tables -----------------------------------------------------------

void queries(benchmark::State& state, Kind kind, bool choose) {
    const std::int64_t q = 1000, n = 100000;
    const std::int32_t nvar = 20;
    const Table& t = table_of(n, nvar);
    const Table& u = table_of(q, nvar, 7);
    const Measure m = measure_of(kind, nvar);
    const plovrin_loops_table table = t.c_table(), query_table = u.c_table();
    // The full matrix takes 1000 x 100000 doubles, about 800 MB, so it is not allocated when only
    // the nearest rows are asked for.
    std::vector<double> out(choose ? 0 : static_cast<std::size_t>(q * n));
    std::fill(out.begin(), out.end(), 0.0);
    // One row more than the table: the first slot of each column is for the query, which the
    // routine takes as its reference observation.
    std::vector<double> f_copy(static_cast<std::size_t>((n + 1) * nvar));
    std::vector<double> direct_out(static_cast<std::size_t>(n));
    for (std::int32_t j = 0; j < nvar; ++j) {
        // Column j moves from j * n to j * (n + 1) + 1, past the query slots of the columns up to
        // its own. Column 1 goes from 100000 to 100002.
        std::copy(t.f.begin() + j * n, t.f.begin() + (j + 1) * n, f_copy.begin() + j * (n + 1) + 1);
    }
    Variants v;
    // One direct call per query on the table already column-major behind
    // the query row.
    v.add("direct", [&] {
        const std::int32_t rows = static_cast<std::int32_t>(n + 1);
        for (std::int64_t k = 0; k < q; ++k) {
            // Only the head of each column changes from query to query; the table's rows behind it
            // stay as they are. The n results go to row k of the matrix, or over the last query's
            // results when choosing.
            for (std::int32_t j = 0; j < nvar; ++j)
                f_copy[static_cast<std::size_t>(j * (n + 1))] =
                    u.c[static_cast<std::size_t>(k * nvar + j)];
            cldaisy_(&rows, &m.m.nvar, f_copy.data(), nullptr, m.m.weights, nullptr, &m.m.mode,
                     m.m.vartype, &m.m.metric, nullptr,
                     choose ? direct_out.data() : out.data() + k * n);
        }
    });
    // The same direct calls shared among 8 threads, each with a matrix of
    // its own behind its query rows.
    std::vector<std::vector<double>> copies(8, f_copy);
    std::vector<std::vector<double>> direct_outs(8, direct_out);
    v.add_timed("direct_8", [&] {
        // Here t is the member's number and hides the table of that name.
        return team(8).run([&](int t) {
            std::vector<double>& own = copies[static_cast<std::size_t>(t)];
            const std::int32_t rows = static_cast<std::int32_t>(n + 1);
            // Member t takes queries t, t + 8, t + 16 and so on, 125 each. Every query has its own
            // n slots of the matrix, so no two members write the same place.
            for (std::int64_t k = t; k < q; k += 8) {
                for (std::int32_t j = 0; j < nvar; ++j) {
                    own[static_cast<std::size_t>(j * (n + 1))] =
                        u.c[static_cast<std::size_t>(k * nvar + j)];
                }
                cldaisy_(
                    &rows, &m.m.nvar, own.data(), nullptr, m.m.weights, nullptr, &m.m.mode,
                    m.m.vartype, &m.m.metric, nullptr,
                    choose ? direct_outs[static_cast<std::size_t>(t)].data() : out.data() + k * n);
            }
        });
    });
    for (const int threads : {1, 8}) {
        v.add("threads_" + std::to_string(threads), [&, threads] {
            plovrin_loops_run run = threads_of(threads);
            if (!choose) {
                must(plovrin_loops_against_queries(&m.m, &query_table, &table, out.data(), n, &run),
                     state);
                // The matrix is finished here; what follows is the choice of the nearest rows.
                return;
            }
            plovrin_loops_nearest* s = nullptr;
            // A selection for q queries that keeps 10 rows for each, hence the q * 10 slots for
            // the results.
            must(plovrin_loops_nearest_new(q, 10, &s), state);
            must(plovrin_loops_nearest_queries(s, &m.m, &query_table, &table, 0, &run), state);
            std::vector<std::int64_t> rows(static_cast<std::size_t>(q * 10));
            must(plovrin_loops_nearest_results(s, 10, rows.data(), nullptr, nullptr, nullptr,
                                               nullptr),
                 state);
            plovrin_loops_nearest_free(s);
        });
    }
    v.iterate(state);
    v.report(state);
    state.counters["threads_1_vs_direct"] = v["threads_1"] / v["direct"];
    state.counters["speedup_8"] = v["threads_1"] / v["threads_8"];
    state.counters["floor_speedup_8"] = v["direct"] / v["direct_8"];
}

// ---- The thread cut-over ---------------------------------------------------

// threads N against threads 1 on one shape; calls repeated to last at
// least about 2 ms per timed run.
void cut_over(benchmark::State& state, std::string what, std::int64_t rows, std::int32_t nvar,
              bool c_order, int threads) {
    const Table& t = table_of(rows, nvar);
    const Measure m = measure_of(Kind::euclidean, nvar);
    const plovrin_loops_table table = c_order ? t.c_table() : t.f_table();
    // Sized by what is measured: each pair once, 16 queries by all rows, or one row against the
    // rest.
    std::vector<double> out(static_cast<std::size_t>(what == "pairs"     ? rows * (rows - 1) / 2
                                                     : what == "queries" ? 16 * rows
                                                                         : rows));
    // Overwritten by every call. As threads_N is the last variant of each iteration, it ends up
    // with the number of threads the library really used for that one.
    int used = 0;
    // Makes the run for a given thread count; the count is captured by value, so the two variants
    // keep their own.
    const auto call = [&](int count) -> std::function<void()> {
        return [&, count] {
            plovrin_loops_run run = threads_of(count);
            if (what == "against_row") {
                must(plovrin_loops_against_row(&m.m, &table, 0, out.data(), &run), state);
            } else if (what == "pairs") {
                must(plovrin_loops_pairs(&m.m, &table, PLOVRIN_LOOPS_CONDENSED, out.data(), &run),
                     state);
            } else {
                // A view of the table's own first 16 rows with the same steps, or of all rows if
                // there are fewer.
                const plovrin_loops_table sixteen{table.first, std::min<std::int64_t>(16, rows),
                                                  table.row_step, table.column_step};
                must(plovrin_loops_against_queries(&m.m, &sixteen, &table, out.data(), rows, &run),
                     state);
            }
            used = run.threads_used;
        };
    };
    const double once = seconds_of(call(1));
    // One call of about 5 microseconds is repeated about 400 times; one of 3 ms gives 0 and is
    // raised to 1. The lower bound on the measured time avoids a division by zero and limits the
    // count to about 2000000.
    const std::int64_t calls =
        std::max<std::int64_t>(1, static_cast<std::int64_t>(2e-3 / std::max(once, 1e-9)));
    Variants v;
    // Both variants make the same number of calls, so their times can be divided directly.
    v.add("threads_1", repeated(calls, call(1)));
    v.add("threads_N", repeated(calls, call(threads)));
    v.iterate(state);
    state.counters["call_us"] = v["threads_1"] / static_cast<double>(calls) * 1e6;
    // Below 1 the threads pay off on this shape, above 1 they cost more than they save.
    state.counters["N_vs_1"] = v["threads_N"] / v["threads_1"];
    state.counters["threads_used"] = used;
}

// Registers the cases at run time, as their names and arguments are put together in loops. Each
// asks for manual time because Variants::iterate sets it, and each fixes its iterations, since the
// fastest time is kept and not a mean.
int register_cases() {
    for (const bool c_order : {false, true}) {
        const std::string layout = c_order ? "C" : "F";
        benchmark::RegisterBenchmark(("one_against_all/2000001x8/" + layout).c_str(),
                                     one_against_all, c_order)
            ->UseManualTime()
            ->Iterations(12)
            ->Unit(benchmark::kMillisecond);
        for (const std::int64_t k : {10, 1000}) {
            for (const int threads : {1, 8}) {
                benchmark::RegisterBenchmark(
                    ("nearest/2000001x8/" + layout + "/k:" + std::to_string(k) +
                     "/threads:" + std::to_string(threads))
                        .c_str(),
                    nearest, c_order, k, threads)
                    ->UseManualTime()
                    ->Iterations(12)
                    ->Unit(benchmark::kMillisecond);
            }
        }
    }
    for (const Kind kind : {Kind::euclidean, Kind::mixed}) {
        benchmark::RegisterBenchmark((std::string("pairs/5000x50/") + name_of(kind)).c_str(), pairs,
                                     kind, std::int64_t{5000}, 50)
            ->UseManualTime()
            ->Iterations(4)
            ->Unit(benchmark::kMillisecond);
    }
    for (const bool choose : {false, true}) {
        benchmark::RegisterBenchmark(
            (std::string("queries/1000x100000x20/euclidean/") + (choose ? "nearest10" : "matrix"))
                .c_str(),
            queries, Kind::euclidean, choose)
            ->UseManualTime()
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond);
    }
    const char* sweep = std::getenv("PLOVRIN_LOOPS_BENCH_SWEEP");
    // Only the first character is looked at; an unset or empty variable leaves the sweep out.
    if (sweep != nullptr && *sweep == '1') {
        struct Shape {
            std::int64_t rows;
            std::int32_t nvar;
        };
        for (const int threads : {2, 4, 8, 15}) {
            for (const bool c_order : {false, true}) {
                for (const Shape s :
                     {Shape{10, 2}, Shape{100, 2}, Shape{1000, 4}, Shape{4000, 8}, Shape{10000, 8},
                      Shape{30000, 8}, Shape{100000, 8}, Shape{200000, 8}, Shape{300000, 8},
                      Shape{400000, 8}, Shape{600000, 8}, Shape{1000000, 8}, Shape{2000001, 8}}) {
                    benchmark::RegisterBenchmark(
                        ("cut_over/against_row/" + std::to_string(s.rows) + "x" +
                         std::to_string(s.nvar) + (c_order ? "/C" : "/F") +
                         "/threads:" + std::to_string(threads))
                            .c_str(),
                        cut_over, "against_row", s.rows, s.nvar, c_order, threads)
                        ->UseManualTime()
                        ->Iterations(30);
                }
            }
            // Pairs and queries are swept on the row-major table only; one against all is swept on
            // both layouts.
            for (const Shape s : {Shape{20, 3}, Shape{50, 5}, Shape{100, 10}, Shape{300, 10},
                                  Shape{500, 10}, Shape{700, 10}, Shape{1000, 20}}) {
                benchmark::RegisterBenchmark(
                    ("cut_over/pairs/" + std::to_string(s.rows) + "x" + std::to_string(s.nvar) +
                     "/threads:" + std::to_string(threads))
                        .c_str(),
                    cut_over, "pairs", s.rows, s.nvar, true, threads)
                    ->UseManualTime()
                    ->Iterations(30);
            }
            for (const Shape s : {Shape{20, 3}, Shape{300, 8}, Shape{3000, 8}, Shape{6000, 8},
                                  Shape{10000, 8}, Shape{30000, 8}}) {
                benchmark::RegisterBenchmark(
                    ("cut_over/queries16/" + std::to_string(s.rows) + "x" + std::to_string(s.nvar) +
                     "/threads:" + std::to_string(threads))
                        .c_str(),
                    cut_over, "queries", s.rows, s.nvar, true, threads)
                    ->UseManualTime()
                    ->Iterations(30);
            }
        }
    }
    return 0;
}

// The initialiser is what calls register_cases, before main starts, so the cases exist when the
// library looks for them. The value itself means nothing.
const int registered = register_cases();

}  // namespace

BENCHMARK_MAIN();
