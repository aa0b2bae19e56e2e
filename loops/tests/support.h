// What the loops' tests share: tables of values in every layout, the
// measures, the results expected from direct calls of the routine on
// column-major matrices assembled here, and the tuning that cuts small tables
// into many pieces.
#ifndef PLOVRIN_LOOPS_TESTS_SUPPORT_H
#define PLOVRIN_LOOPS_TESTS_SUPPORT_H

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "plovrin_loops.h"
extern "C" {
#include "tuning.h"
}

namespace loops_test {

using Bits = std::vector<std::uint64_t>;

std::uint64_t bits(double x);
double from_bits(std::uint64_t u);

constexpr std::uint64_t kMarker = 0xBFF0000000000000u;  // PLOVRIN_UNDEFINED
bool is_nan(std::uint64_t u);

// The threads this process runs now, as the system counts them (0 where it
// does not say).
std::int64_t threads_of_this_process();

// A table's values, row-major, whatever layout it is handed over in.
struct Values {
    std::int64_t rows = 0;
    std::int32_t nvar = 0;
    Bits cells;
    const std::uint64_t* row(std::int64_t i) const { return cells.data() + i * nvar; }
};

// What the values are like: `ties` draws them from a few levels so that many
// results are equal; `gaps` puts NaN of several payloads and signs into some
// cells and rows whose results are the undefined marker in mixed mode.
struct Draw {
    bool ties = false;
    bool gaps = false;
};
Values random_values(std::int64_t rows, std::int32_t nvar, std::uint64_t seed, Draw draw);

// A measure and the storage its pointers point into.
struct Measure {
    std::string name;
    std::vector<double> weights;
    std::vector<std::int32_t> types;
    plovrin_loops_measure m{};
};
// Euclidean, Manhattan and mixed (types drawn from all four kinds).
std::vector<Measure> measures(std::int32_t nvar);
Measure mixed_measure(std::int32_t nvar, std::uint64_t seed);
Measure metric_measure(std::int32_t nvar, std::int32_t metric);

// The ways a host hands a table over.
enum class Layout {
    f,
    c,
    f_in_larger,
    c_in_larger,
    every_other,
    rows_backwards_c,
    rows_backwards_f,
    columns_backwards
};
const std::vector<Layout>& all_layouts();
std::string name_of(Layout layout);

struct Laid {
    Bits storage;
    plovrin_loops_table table{};
};
Laid lay_out(const Values& values, Layout layout);

// One direct call of the routine on `reference` followed by `others`
// (nvar values each), assembled column-major.
Bits direct(const plovrin_loops_measure& m, const std::uint64_t* reference,
            const std::vector<const std::uint64_t*>& others);

// What each loop must give, from direct calls.
Bits expected_against_row(const plovrin_loops_measure& m, const Values& v, std::int64_t reference);
Bits expected_against_query(const plovrin_loops_measure& m, const std::uint64_t* query,
                            const Values& v);
Bits expected_condensed(const plovrin_loops_measure& m, const Values& v);

// The nearest rows as a host would pick them from all the results: the k
// smallest by value, then row number, the marker and NaN left out and
// counted.
struct Picked {
    std::vector<std::int64_t> rows;
    Bits values;
    std::int64_t undefined = 0, nan = 0;
};
Picked pick_nearest(const Bits& results, const std::vector<std::int64_t>& numbers, std::int64_t k);

// A selection's answers for each of its queries, read through the
// interface (empty when it refuses).
std::vector<Picked> selection_answers(plovrin_loops_nearest* s, std::int64_t queries);

inline bool operator==(const Picked& a, const Picked& b) {
    return a.rows == b.rows && a.values == b.values && a.undefined == b.undefined && a.nan == b.nan;
}

std::string describe(const Picked& p);

// A routine that passes every call on to cldaisy_ and keeps count; after
// `stop_after` calls it raises the stop flag, as a host's Ctrl-C handler
// would. With `pause_us` each call lasts that much longer, so that helper
// threads surely wake before the work is done.
struct CallLog {
    static std::atomic<std::int64_t> calls;
    static std::atomic<int> pause_us;
    static std::atomic<std::int64_t> stop_after;
    static std::atomic<std::int32_t> stop_flag;
    static std::atomic<const void*> last_data;
    static void reset(std::int64_t stop_after_calls = -1, int pause = 0);
    static void routine(const std::int32_t* nobs, const std::int32_t* nvar, const double* data,
                        const void* ignored4, const double* weights, const void* ignored6,
                        const std::int32_t* mode, const std::int32_t* vartype,
                        const std::int32_t* metric, const void* ignored10, double* dissim);
    static const volatile std::int32_t* flag();
};

// While it lives, work is cut as finely as the loops allow: pieces of one
// row upwards, a thread for any work, so small tables exercise every edge.
class FinePieces {
  public:
    FinePieces(std::int64_t block_elements = 24);
    ~FinePieces();

  private:
    struct loops_tuning saved_;
};

// While it lives, the threads of a call take their nearest rows into parts
// of their own of `bytes` at most (0: straight into the selection).
class SelectionParts {
  public:
    explicit SelectionParts(std::int64_t bytes) : saved_(loops_tuning.part_bytes) {
        loops_tuning.part_bytes = bytes;
    }
    ~SelectionParts() { loops_tuning.part_bytes = saved_; }

  private:
    std::int64_t saved_;
};

// The first index where two bit vectors differ, with both values, or "".
std::string first_difference(const Bits& got, const Bits& want);

}  // namespace loops_test

#endif
