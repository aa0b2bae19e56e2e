/*
 * Turns the tool's values into the loop library's plain structs, and copies a selection's results
 * back into vectors. Return codes go through check, so a failed call surfaces as an exception.
 */
#include "tasks/loop_calls.h"

#include <new>
#include <stdexcept>
#include <string>

namespace plovrin::tool {

// The struct borrows the weights and types, so the Measure must outlive it and neither vector may
// be resized while it is in use.
plovrin_loops_measure Measure::loops() const {
    plovrin_loops_measure m{};
    m.routine = routine;
    m.nvar = static_cast<std::int32_t>(columns);
    m.mode = mode;
    m.metric = metric;
    m.weights = weights.data();
    m.vartype = types.data();
    return m;
}

plovrin_loops_run Measure::run() const {
    plovrin_loops_run r{};
    r.threads = static_cast<std::int32_t>(threads);
    return r;
}

plovrin_loops_table row_major(const double* first, std::size_t count, std::size_t columns) {
    plovrin_loops_table t{};
    t.first = first;
    t.rows = static_cast<std::int64_t>(count);
    t.row_step = static_cast<std::int64_t>(columns);
    t.column_step = 1;
    return t;
}

std::array<RowSpan, 2> rows_without(std::size_t count, std::size_t skip) {
    // A count of 5 and skip 2 give [0, 2) and [3, 5); with nothing to skip the second span is
    // empty.
    if (skip >= count) return {RowSpan{0, count}, RowSpan{count, count}};
    return {RowSpan{0, skip}, RowSpan{skip + 1, count}};
}

void check(int code) {
    if (code == PLOVRIN_LOOPS_OK) return;
    if (code == PLOVRIN_LOOPS_NO_MEMORY) throw std::bad_alloc();
    throw std::logic_error(std::string("the loop library refused a call: ") +
                           plovrin_loops_message(code));
}

Selection::Selection(std::int64_t queries, std::uint64_t k) : queries_(queries) {
    // Capped before the cast, as a larger k would not fit the signed type.
    const auto most = static_cast<std::int64_t>(k > INT64_MAX ? INT64_MAX : k);
    check(plovrin_loops_nearest_new(queries, most, &selection_));
}

Selection::Chosen Selection::chosen() const {
    Chosen c;
    // The width sizes the arrays, so it is read first: 3 queries of width 2 need 6 entries, and
    // query 1 starts at entry 2.
    c.width = plovrin_loops_nearest_width(selection_);
    const auto q = static_cast<std::size_t>(queries_), w = static_cast<std::size_t>(c.width);
    c.rows.resize(q * w);
    c.values.resize(q * w);
    c.counts.resize(q);
    c.undefined.resize(q);
    c.nan.resize(q);
    check(plovrin_loops_nearest_results(selection_, c.width, c.rows.data(), c.values.data(),
                                        c.counts.data(), c.undefined.data(), c.nan.data()));
    return c;
}

}  // namespace plovrin::tool
