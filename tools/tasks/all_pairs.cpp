// Every pair of rows, as a square CSV table. The table is held in memory;
// entry (i, j) for i < j has the bits of one call with row i as the
// reference, so where both rows hold a NaN in the deciding variable it
// carries the earlier row's NaN, and entry (j, i) is the same value.
//
// The rows are taken in bands. The loop library computes a band's rows
// against every later row; each result is formed as text once, for the
// band's row (the upper part of its line) and, kept in a text of the
// column's own, for the lines of the later rows (the part left of their
// diagonal). Those column texts hold about a quarter of the square at the
// most, as text, and the bits of a number never need forming twice.
#include <algorithm>
#include <cstring>

#include "output/progress.h"
#include "tasks/job.h"
#include "threads/run_parallel.h"

namespace plovrin::tool {

namespace {

// One band row's entries right of the diagonal: ",v" for each, end to end,
// and where each ends.
struct RowText {
    std::string text;
    std::vector<std::uint32_t> ends;
    std::uint64_t undefined = 0;  // entries that are the undefined marker
};

}  // namespace

bool Job::all_pairs(Output& output, std::string& error) {
    std::vector<double> table;  // row-major
    csv::TextList labels;
    Round round;
    for (;;) {
        if (!reader_->next_round(s_.threads, s_.threads, levels_, round.chunks, error))
            return false;
        if (round.chunks.empty()) break;
        for (const csv::RowChunk& c : round.chunks) {
            table.insert(table.end(), c.values.begin(), c.values.end());
            for (std::size_t r = 0; r < c.labels.size(); ++r) labels.push_back(c.labels[r]);
        }
    }
    const std::size_t n = static_cast<std::size_t>(reader_->rows());
    if (n == 0) {
        error = input_.name() + ": no data rows";
        return false;
    }
    if (n > static_cast<std::size_t>(INT32_MAX)) {
        error =
            input_.name() + ": more than " + std::to_string(INT32_MAX) + " rows for --all-pairs";
        return false;
    }
    const std::size_t p = measure_.columns;
    const std::uint64_t pairs = static_cast<std::uint64_t>(n) * (n - 1) / 2;
    Progress progress(pairs, std::to_string(pairs) + (pairs == 1 ? " pair" : " pairs"));

    const char d = ',';
    const auto name = [&](std::string& out, std::size_t i) {
        if (labels.empty()) {
            out += std::to_string(i + 1);
        } else {
            append_csv_cell(out, labels[i], d);
        }
    };
    const auto value = [&](std::string& out, double v) {
        out += d;
        if (s_.bits) {
            append_bits(out, v);
        } else {
            append_number(out, v);
        }
    };
    std::string& out = output.text();
    append_csv_cell(out, reader_->layout().label_name, d);
    for (std::size_t i = 0; i < n; ++i) {
        out += d;
        name(out, i);
    }
    out += '\n';
    std::string diagonal;
    value(diagonal, 0.0);  // no call compares a row with itself

    // Bands of results of about 4 MiB, with a few rows for each thread.
    const unsigned threads = s_.threads;
    const std::size_t band =
        std::max<std::size_t>(4 * threads, std::min<std::size_t>(256, (std::size_t{1} << 19) / n));
    std::vector<std::string> columns(n);  // the text left of the diagonal, of each row's line
    std::vector<RowText> rows(band);
    std::vector<std::vector<std::size_t>> cursors(threads);  // where each column is filled
    std::vector<double> results;
    const plovrin_loops_measure m = measure_.loops();
    plovrin_loops_run run = measure_.run();
    for (std::size_t i0 = 0; i0 < n; i0 += band) {
        const std::size_t i1 = std::min(n, i0 + band), later = n - i0 - 1;
        // Rows i0..i1 against rows i0 + 1..n: row i's entries for j > i are
        // results (i - i0) * later + (j - i0 - 1).
        if (later > 0) {
            results.resize((i1 - i0) * later);
            const plovrin_loops_table queries = row_major(table.data() + i0 * p, i1 - i0, p);
            const plovrin_loops_table others = row_major(table.data() + (i0 + 1) * p, later, p);
            check(plovrin_loops_against_queries(&m, &queries, &others, results.data(),
                                                static_cast<std::int64_t>(later), &run));
        }
        run_parallel(i1 - i0, threads, [&](std::size_t k) {
            const std::size_t i = i0 + k;
            // Built in a row of the thread's own, its storage taken over:
            // the rows of the vector share cache lines.
            RowText row;
            std::swap(row, rows[k]);
            row.text.clear();
            row.ends.clear();
            row.undefined = 0;
            const double* from = results.data() + k * later + (i - i0);
            for (std::size_t j = i + 1; j < n; ++j) {
                const double v = *from++;
                row.undefined += v == PLOVRIN_UNDEFINED;
                value(row.text, v);
                row.ends.push_back(static_cast<std::uint32_t>(row.text.size()));
            }
            std::swap(row, rows[k]);
        });
        // The band's entries for the later rows' lines, a range of columns
        // for each thread: room made in each column first, then filled row
        // by row, so that each row's text is read in order.
        const std::size_t first = i0 + 1, count = n > first ? n - first : 0;
        const std::size_t per = (count + threads - 1) / threads;
        run_parallel(threads, threads, [&](std::size_t t) {
            const std::size_t c0 = first + t * per, c1 = std::min(n, c0 + per);
            if (c0 >= c1) return;
            std::vector<std::size_t>& at = cursors[t];
            at.assign(c1 - c0, 0);
            for (std::size_t i = i0; i < i1 && i + 1 < c1; ++i) {
                const RowText& row = rows[i - i0];
                for (std::size_t c = std::max(c0, i + 1); c < c1; ++c) {
                    const std::size_t e = c - i - 1;
                    at[c - c0] += row.ends[e] - (e == 0 ? 0 : row.ends[e - 1]);
                }
            }
            for (std::size_t c = c0; c < c1; ++c) {
                // Grown by a quarter at least: a column grows band by band,
                // and doubling would leave as much room unused as the text.
                std::string& column = columns[c];
                const std::size_t had = column.size(), bytes = at[c - c0];
                if (column.capacity() < had + bytes) column.reserve(had + std::max(bytes, had / 4));
                column.resize(had + bytes);
                at[c - c0] = had;
            }
            for (std::size_t i = i0; i < i1 && i + 1 < c1; ++i) {
                const RowText& row = rows[i - i0];
                for (std::size_t c = std::max(c0, i + 1); c < c1; ++c) {
                    const std::size_t e = c - i - 1;
                    const std::size_t a = e == 0 ? 0 : row.ends[e - 1], length = row.ends[e] - a;
                    std::memcpy(columns[c].data() + at[c - c0], row.text.data() + a, length);
                    at[c - c0] += length;
                }
            }
        });
        for (std::size_t i = i0; i < i1; ++i) {
            name(out, i);
            out += columns[i];
            std::string().swap(columns[i]);
            out += diagonal;
            out += rows[i - i0].text;
            out += '\n';
            undefined_ += rows[i - i0].undefined;
            if (!written(output.maybe_flush(), error)) return false;
        }
        progress.add(static_cast<std::uint64_t>(i1 - i0) * n - (i1 - i0) * (i0 + i1 + 1) / 2);
    }
    progress.finish();
    results_ = pairs;
    result_unit_ = "pairs";
    return written(output.flush(), error);
}

}  // namespace plovrin::tool
