/*
 * Makes random tables as 64-bit patterns, places them in memory under different strides, and works
 * out by direct calls of cldaisy_ what the library's loops should return for them. A table starts
 * in random_values, goes through lay_out to become what the library is given, and through direct,
 * by way of the expected_ functions, to become the reference answer. pick_nearest then reduces
 * such results to the nearest rows, in the same form as selection_answers reads out of the
 * library. CallLog and FinePieces work on process-wide state, so a test has to put the first back
 * with reset and keep the second in a scope around its calls.
 */
#include "support.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <thread>

namespace loops_test {

// Reads the count from Linux's procfs. Where the file cannot be opened, the loop body never runs
// and the answer is 0.
std::int64_t threads_of_this_process() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        // The label is 8 characters long, so substr(8) begins at the white space before the
        // number, which stoll skips.
        if (line.rfind("Threads:", 0) == 0) return std::stoll(line.substr(8));
    }
    return 0;
}

// Copies the bytes, since reading a double through an integer pointer would break the aliasing
// rules. Results are compared in this form because == on doubles calls 0.0 and -0.0 equal and a
// NaN unequal to itself.
std::uint64_t bits(double x) {
    std::uint64_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}

double from_bits(std::uint64_t u) {
    double x;
    std::memcpy(&x, &u, sizeof x);
    return x;
}

// With the sign bit cleared, infinity is exactly 0x7FF0000000000000 and every larger pattern is a
// NaN, hence the strict comparison. 0xFFF8000000000000 becomes 0x7FF8000000000000 and counts as
// one; kMarker becomes 0x3FF0000000000000 and does not.
bool is_nan(std::uint64_t u) { return (u & ~0x8000000000000000u) > 0x7FF0000000000000u; }

namespace {

// The arithmetic is unsigned and wraps at 64 bits, so a seed gives the same sequence on every
// platform.
struct Random {
    std::uint64_t state;
    std::uint64_t next() {
        // SplitMix64.
        std::uint64_t z = (state += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }
    // n must not be 0. The remainder favours small values slightly, which does not matter for the
    // small n used here.
    std::uint64_t below(std::uint64_t n) { return next() % n; }
};

// NaNs of both signs, quiet and signalling, with and without payloads.
constexpr std::uint64_t kNans[] = {0x7FF8000000000000u, 0xFFF8000000000000u, 0x7FF80000000BEEF1u,
                                   0xFFF4000000000042u, 0x7FF0000000C0FFEEu};

}  // namespace

// The same arguments give the same table. The number and order of draws are part of that: one draw
// more or less changes every cell after it, and tables with and without gaps differ beyond the
// gaps because the gap test itself draws.
Values random_values(std::int64_t rows, std::int32_t nvar, std::uint64_t seed, Draw draw) {
    Random random{seed};
    Values v;
    v.rows = rows;
    v.nvar = nvar;
    v.cells.resize(static_cast<std::size_t>(rows) * static_cast<std::size_t>(nvar));
    for (std::uint64_t& cell : v.cells) {
        // Small integers are binary, nominal and quantitative values alike.
        const double x = draw.ties ? static_cast<double>(random.below(3))
                                   : static_cast<double>(random.below(1u << 20)) / 1024.0 - 300.0;
        // Without ties x runs from -300 to just under 724 in steps of 1/1024; with ties it is 0, 1
        // or 2. About one cell in four is replaced by 0 or 1 either way, so binary variables find
        // usable values in both kinds of table.
        cell = bits(random.below(4) == 0 ? static_cast<double>(random.below(2)) : x);
        // The pattern is stored as an integer and never passes through a double, so a signalling
        // NaN keeps its bits.
        if (draw.gaps && random.below(40) == 0) cell = kNans[random.below(std::size(kNans))];
    }
    if (draw.gaps) {
        // Some rows of values that take part in no binary variable (the
        // marker in mixed mode), and some all NaN.
        for (std::int64_t i = 0; i < rows; ++i) {
            const std::uint64_t kind = random.below(16);
            // Kind 0 makes a row of 7s and kind 1 a row of NaNs, so about one row in eight is
            // overwritten; kinds 2 to 15 leave the row as drawn.
            if (kind > 1) continue;
            for (std::int32_t j = 0; j < nvar; ++j) {
                v.cells[static_cast<std::size_t>(i * nvar + j)] =
                    kind == 0 ? bits(7.0) : kNans[random.below(std::size(kNans))];
            }
        }
    }
    return v;
}

// Weights and types stay empty and their pointers null, as Measure initialises them. Any metric
// other than PLOVRIN_EUCLIDEAN is named "manhattan".
Measure metric_measure(std::int32_t nvar, std::int32_t metric) {
    Measure m;
    m.name = metric == PLOVRIN_EUCLIDEAN ? "euclidean" : "manhattan";
    m.m.routine = cldaisy_;
    m.m.nvar = nvar;
    m.m.mode = PLOVRIN_METRIC_MODE;
    m.m.metric = metric;
    return m;
}

// The result points into its own vectors. Moving it keeps their buffers and so the pointers, but a
// copy would still point into the original.
Measure mixed_measure(std::int32_t nvar, std::uint64_t seed) {
    Random random{seed};
    Measure m;
    m.name = "mixed";
    for (std::int32_t j = 0; j < nvar; ++j) {
        // Mostly binary, so that rows of 7s take part in too little weight.
        const std::uint64_t kind = random.below(8);
        m.types.push_back(kind < 3   ? PLOVRIN_ASYMMETRIC_BINARY
                          : kind < 5 ? PLOVRIN_SYMMETRIC_BINARY
                          : kind < 6 ? PLOVRIN_NOMINAL
                                     : PLOVRIN_QUANTITATIVE);
        // Weights are multiples of a quarter from 0.25 to 2, all exact in binary and none of them
        // zero.
        m.weights.push_back(0.25 * static_cast<double>(1 + random.below(8)));
    }
    // A binary variable at least, so that the marker can arise, and a
    // quantitative one, so that NaN can.
    if (nvar > 0) m.types[0] = PLOVRIN_ASYMMETRIC_BINARY;
    // With a single variable only the assignment above applies, and it stays asymmetric binary.
    if (nvar > 1) m.types[static_cast<std::size_t>(nvar - 1)] = PLOVRIN_QUANTITATIVE;
    m.m.routine = cldaisy_;
    m.m.nvar = nvar;
    m.m.mode = PLOVRIN_MIXED_MODE;
    m.m.metric = PLOVRIN_EUCLIDEAN;
    // Taken after the last push_back, since growing a vector may move its buffer.
    m.m.weights = m.weights.data();
    m.m.vartype = m.types.data();
    return m;
}

std::vector<Measure> measures(std::int32_t nvar) {
    std::vector<Measure> all;
    all.push_back(metric_measure(nvar, PLOVRIN_EUCLIDEAN));
    all.push_back(metric_measure(nvar, PLOVRIN_MANHATTAN));
    all.push_back(mixed_measure(nvar, 0x6D69786564u + static_cast<std::uint64_t>(nvar)));
    // The pointers point into the vectors, which moved.
    for (Measure& m : all) {
        // data() of an empty vector need not be null, so the metric measures, which have no
        // weights or types, get null explicitly.
        m.m.weights = m.weights.empty() ? nullptr : m.weights.data();
        m.m.vartype = m.types.empty() ? nullptr : m.types.data();
    }
    return all;
}

// Built on the first call and kept until the program ends, so the reference stays valid. A new
// Layout needs an entry here as well as a case in name_of and in lay_out.
const std::vector<Layout>& all_layouts() {
    static const std::vector<Layout> layouts = {Layout::f,
                                                Layout::c,
                                                Layout::f_in_larger,
                                                Layout::c_in_larger,
                                                Layout::every_other,
                                                Layout::rows_backwards_c,
                                                Layout::rows_backwards_f,
                                                Layout::columns_backwards};
    return layouts;
}

std::string name_of(Layout layout) {
    switch (layout) {
        case Layout::f:
            return "F";
        case Layout::c:
            return "C";
        case Layout::f_in_larger:
            return "F_in_larger";
        case Layout::c_in_larger:
            return "C_in_larger";
        case Layout::every_other:
            return "every_other_row_and_column";
        case Layout::rows_backwards_c:
            return "rows_backwards_C";
        case Layout::rows_backwards_f:
            return "rows_backwards_F";
        case Layout::columns_backwards:
            return "columns_backwards";
    }
    // Reached only by a value that is none of the enumerators.
    return "?";
}

// Steps and origin count elements, not bytes. The table points into the storage returned beside
// it, so a Laid may be moved, but a copy's table would still point into the original's storage.
Laid lay_out(const Values& v, Layout layout) {
    const std::int64_t n = v.rows, p = v.nvar;
    // Element (i, j) of the table is storage[origin + i * rs + j * cs].
    std::int64_t rs = 0, cs = 0, origin = 0, size = 0;
    switch (layout) {
        case Layout::f:
            rs = 1, cs = n, size = n * p;
            break;
        case Layout::c:
            rs = p, cs = 1, size = n * p;
            break;
        case Layout::f_in_larger:
            // Columns are n + 3 apart and the table starts 2 cells in. With n = 4 and p = 2,
            // column 0 takes cells 2 to 5 and column 1 cells 9 to 12, with filler between them.
            rs = 1, cs = n + 3, origin = 2, size = (n + 3) * p + 2;
            break;
        case Layout::c_in_larger:
            rs = p + 5, cs = 1, origin = 1, size = (p + 5) * n + 1;
            break;
        case Layout::every_other:
            // Rows of 2p cells, of which every other row and every other cell is used. With p = 3,
            // row 0 is at 0, 2, 4 and row 1 at 12, 14, 16.
            rs = 4 * p, cs = 2, size = 4 * p * n;
            break;
        case Layout::rows_backwards_c:
            // The first row lies last in memory: with n = 3 and p = 2 the rows start at 4, 2 and
            // 0.
            rs = -p, cs = 1, origin = (n - 1) * p, size = n * p;
            break;
        case Layout::rows_backwards_f:
            // With n = 3, column 0 is read from cells 2, 1, 0 and column 1 from 5, 4, 3.
            rs = -1, cs = n, origin = n - 1, size = n * p;
            break;
        case Layout::columns_backwards:
            // With p = 3, row 0 is read from cells 2, 1, 0 and row 1 from 5, 4, 3.
            rs = p, cs = -1, origin = p - 1, size = n * p;
            break;
    }
    Laid laid;
    // Cells outside the table hold a NaN that no result can come from.
    laid.storage.assign(static_cast<std::size_t>(std::max<std::int64_t>(size, 1)),
                        0x7FF8DEAD0000BADu);
    for (std::int64_t i = 0; i < n; ++i) {
        for (std::int64_t j = 0; j < p; ++j) {
            laid.storage[static_cast<std::size_t>(origin + i * rs + j * cs)] = v.row(i)[j];
        }
    }
    // This is the address of element (0, 0), which is not the lowest one in use when a step is
    // negative.
    laid.table.first = laid.storage.data() + origin;
    laid.table.rows = n;
    laid.table.row_step = rs;
    laid.table.column_step = cs;
    return laid;
}

// The reference becomes observation 0 and the others follow in order, so result s belongs to
// others[s]. With two variables and others a and b, nobs is 3 and the matrix holds r0, a0, b0, r1,
// a1, b1.
Bits direct(const plovrin_loops_measure& m, const std::uint64_t* reference,
            const std::vector<const std::uint64_t*>& others) {
    const std::int64_t nobs = static_cast<std::int64_t>(others.size()) + 1;
    const std::int64_t p = std::max(m.nvar, 0);
    // At least one element, so that data() points at real storage even without variables.
    Bits matrix(static_cast<std::size_t>(std::max<std::int64_t>(nobs * p, 1)));
    for (std::int64_t j = 0; j < p; ++j) {
        matrix[static_cast<std::size_t>(j * nobs)] = reference[j];
        for (std::int64_t i = 1; i < nobs; ++i) {
            matrix[static_cast<std::size_t>(j * nobs + i)] =
                others[static_cast<std::size_t>(i - 1)][j];
        }
    }
    Bits results(others.size());
    const std::int32_t n = static_cast<std::int32_t>(nobs);
    // Scalars go by address and the count as 32 bits, so the number of rows must fit an int32_t.
    // The arguments passed as null are those CallLog::routine calls ignored.
    m.routine(&n, &m.nvar, reinterpret_cast<const double*>(matrix.data()), nullptr, m.weights,
              nullptr, &m.mode, m.vartype, &m.metric, nullptr,
              reinterpret_cast<double*>(results.data()));
    return results;
}

// The reference row is left out, so results after it shift by one: with reference 3, result 2
// belongs to row 2 and result 3 to row 4.
Bits expected_against_row(const plovrin_loops_measure& m, const Values& v, std::int64_t reference) {
    std::vector<const std::uint64_t*> others;
    for (std::int64_t i = 0; i < v.rows; ++i) {
        if (i != reference) others.push_back(v.row(i));
    }
    return direct(m, v.row(reference), others);
}

// No row is left out, even if the query equals one, so result i belongs to row i.
Bits expected_against_query(const plovrin_loops_measure& m, const std::uint64_t* query,
                            const Values& v) {
    std::vector<const std::uint64_t*> others;
    for (std::int64_t i = 0; i < v.rows; ++i) others.push_back(v.row(i));
    return direct(m, query, others);
}

// Each row is the reference for the rows after it. Four rows give (0,1), (0,2), (0,3), (1,2),
// (1,3), (2,3); fewer than two rows give nothing.
Bits expected_condensed(const plovrin_loops_measure& m, const Values& v) {
    Bits all;
    for (std::int64_t i = 0; i + 1 < v.rows; ++i) {
        std::vector<const std::uint64_t*> later;
        for (std::int64_t j = i + 1; j < v.rows; ++j) later.push_back(v.row(j));
        const Bits run = direct(m, v.row(i), later);
        all.insert(all.end(), run.begin(), run.end());
    }
    return all;
}

// numbers[s] is the row that result s belongs to, so it must be at least as long as results. The
// undefined and NaN counts cover all results, not just the k picked.
Picked pick_nearest(const Bits& results, const std::vector<std::int64_t>& numbers, std::int64_t k) {
    Picked p;
    std::vector<std::size_t> kept;
    for (std::size_t s = 0; s < results.size(); ++s) {
        // The marker is the pattern of -1.0, an ordinary number that would sort ahead of every
        // distance, so it is taken out by its bits.
        if (results[s] == kMarker) {
            ++p.undefined;
        } else if (is_nan(results[s])) {
            ++p.nan;
        } else {
            kept.push_back(s);
        }
    }
    // With NaN among them the comparison would not be a valid ordering for the sort. Values 0.5,
    // 0.2, 0.5 for rows 7, 9, 4 come out as rows 9, 4, 7.
    std::stable_sort(kept.begin(), kept.end(), [&](std::size_t a, std::size_t b) {
        const double x = from_bits(results[a]), y = from_bits(results[b]);
        return x < y || (x == y && numbers[a] < numbers[b]);
    });
    if (static_cast<std::int64_t>(kept.size()) > k) kept.resize(static_cast<std::size_t>(k));
    for (std::size_t s : kept) {
        p.rows.push_back(numbers[s]);
        p.values.push_back(results[s]);
    }
    return p;
}

// The number of queries sizes the buffers but is not passed to the library, so it must be the
// number the selection was made for.
std::vector<Picked> selection_answers(plovrin_loops_nearest* s, std::int64_t queries) {
    const std::int64_t width = plovrin_loops_nearest_width(s);
    const std::size_t q = static_cast<std::size_t>(queries), w = static_cast<std::size_t>(width);
    std::vector<std::int64_t> rows(q * w), counts(q), undefined(q), nan(q);
    Bits values(q * w);
    std::vector<Picked> answers;
    if (plovrin_loops_nearest_results(s, width, rows.data(),
                                      reinterpret_cast<double*>(values.data()), counts.data(),
                                      undefined.data(), nan.data()) != PLOVRIN_LOOPS_OK) {
        return answers;
    }
    for (std::size_t k = 0; k < q; ++k) {
        Picked p;
        const auto first = static_cast<std::ptrdiff_t>(k * w),
                   count = static_cast<std::ptrdiff_t>(counts[k]);
        // Query k owns the w entries from k * w on, but only the first counts[k] of them are
        // answers.
        p.rows.assign(rows.begin() + first, rows.begin() + first + count);
        p.values.assign(values.begin() + first, values.begin() + first + count);
        p.undefined = undefined[k];
        p.nan = nan[k];
        answers.push_back(p);
    }
    return answers;
}

std::string describe(const Picked& p) {
    std::string s =
        "undefined " + std::to_string(p.undefined) + ", nan " + std::to_string(p.nan) + ":";
    for (std::size_t m = 0; m < p.rows.size(); ++m) {
        char text[64];
        // 17 significant digits tell any two different finite doubles apart. The longest text,
        // some 46 characters, fits the buffer.
        std::snprintf(text, sizeof text, " %lld=%.17g", static_cast<long long>(p.rows[m]),
                      from_bits(p.values[m]));
        s += text;
    }
    return s;
}

// One set of counters for the whole process, shared by all threads that run the routine. A
// negative stop_after means the flag is never raised.
std::atomic<std::int64_t> CallLog::calls{0};
std::atomic<int> CallLog::pause_us{0};
std::atomic<std::int64_t> CallLog::stop_after{-1};
std::atomic<std::int32_t> CallLog::stop_flag{0};
std::atomic<const void*> CallLog::last_data{nullptr};

// Meant for the time between calls of the library: the stores are separate, so a routine still
// running could see old and new settings mixed.
void CallLog::reset(std::int64_t stop_after_calls, int pause) {
    calls = 0;
    pause_us = pause;
    stop_after = stop_after_calls;
    stop_flag = 0;
    last_data = nullptr;
}

// The real work comes first, so the results of the call that raises the flag are complete.
void CallLog::routine(const std::int32_t* nobs, const std::int32_t* nvar, const double* data,
                      const void* ignored4, const double* weights, const void* ignored6,
                      const std::int32_t* mode, const std::int32_t* vartype,
                      const std::int32_t* metric, const void* ignored10, double* dissim) {
    cldaisy_(nobs, nvar, data, ignored4, weights, ignored6, mode, vartype, metric, ignored10,
             dissim);
    // With several threads the last store wins, so this identifies the matrix for certain only
    // when a single call was made.
    last_data = data;
    // Every call from the stop_after-th on raises the flag: the thread that
    // made that call may be preempted before its store while the others
    // run on (seen under an emulator on a loaded machine).
    const std::int64_t made = ++calls;
    if (stop_after >= 0 && made >= stop_after) stop_flag = 1;
    // A busy wait: sleeps shorter than a millisecond are no sleep on some
    // systems.
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::microseconds(pause_us.load());
    // The pause is added to the real routine's time, as the clock is read after it. pause_us is
    // read again on each turn, so setting it to 0 ends the wait.
    while (pause_us > 0 && std::chrono::steady_clock::now() < until) {
    }
}

const volatile std::int32_t* CallLog::flag() {
    // The library reads the flag with atomic loads of a plain int32_t.
    static_assert(sizeof(std::atomic<std::int32_t>) == sizeof(std::int32_t));
    // An atomic that kept a lock beside its value would be larger and fail the assertion above.
    // The address is the same for every run; reset lowers the flag.
    return reinterpret_cast<const volatile std::int32_t*>(&stop_flag);
}

// The whole global tuning is saved before the body changes it. The change applies to every thread,
// so no call should be running when an instance is made or destroyed.
FinePieces::FinePieces(std::int64_t block_elements) : saved_(loops_tuning) {
    loops_tuning.block_elements = block_elements;
    loops_tuning.least_piece_elements = 1;
    loops_tuning.work_per_thread = 1;
    loops_tuning.least_group_queries = 2;
    loops_tuning.triangle_rows = 3;
}

// Restores every member, including part_bytes, so this and SelectionParts must be destroyed in the
// reverse order of their making.
FinePieces::~FinePieces() { loops_tuning = saved_; }

// Compares patterns, so 0.0 differs from -0.0, while NaNs with the same sign and payload are
// equal. If the sizes differ, no element is looked at.
std::string first_difference(const Bits& got, const Bits& want) {
    if (got.size() != want.size()) {
        return "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size());
    }
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (got[i] != want[i]) {
            char text[96];
            std::snprintf(text, sizeof text, "at %zu: got 0x%016llX, want 0x%016llX", i,
                          static_cast<unsigned long long>(got[i]),
                          static_cast<unsigned long long>(want[i]));
            return text;
        }
    }
    return "";
}

}  // namespace loops_test
