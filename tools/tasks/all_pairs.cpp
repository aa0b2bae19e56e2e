// Every pair of rows: the table is held in memory, and row i's entries
// (i, j) for j > i are the routine's results with row i as the reference,
// so where both rows hold a NaN in the deciding variable the entry carries
// the earlier row's NaN. The triangle of results comes from the host loop
// (tasks/host_loops.cpp); the square of text is formed here.
#include <algorithm>

#include "output/progress.h"
#include "tasks/job.h"
#include "threads/run_parallel.h"

namespace plovrin::tool {

bool Job::all_pairs(Output& output, std::string& error) {
    std::vector<double> table;  // row-major
    csv::TextList labels;
    Round round;
    for (;;) {
        if (!reader_->next_round(s_.threads, s_.threads, levels_, round.chunks, error))
            return false;
        if (round.chunks.empty()) break;
        for (csv::RowChunk& c : round.chunks) {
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
    std::vector<double> triangle(n * (n - 1) / 2);
    // The computation and the text of the n x n entries, in one line.
    Progress progress(
        static_cast<std::uint64_t>(triangle.size() + n * n),
        std::to_string(triangle.size()) + (triangle.size() == 1 ? " pair" : " pairs"));
    call_.pairs(table, n, s_.threads, triangle, [&](std::uint64_t done) { progress.add(done); });

    // Rows of text are formed side by side, a group of rows per thread,
    // and written in order.
    const char d = ',';
    const auto name = [&](std::string& out, std::size_t i) {
        if (labels.empty()) {
            out += std::to_string(i + 1);
        } else {
            append_csv_cell(out, labels[i], d);
        }
    };
    std::string& out = output.text();
    append_csv_cell(out, reader_->layout().label_name, d);
    for (std::size_t i = 0; i < n; ++i) {
        out += d;
        name(out, i);
    }
    out += '\n';
    const std::size_t group = std::max<std::size_t>(1, (std::size_t{1} << 16) / n);
    std::vector<std::string> texts(s_.threads);
    std::vector<std::uint64_t> undefined(s_.threads);
    for (std::size_t first = 0; first < n; first += group * s_.threads) {
        run_parallel(s_.threads, s_.threads, [&](std::size_t t) {
            // A string of the thread's own while it grows: the strings of
            // the vector share cache lines.
            std::string text;
            text.swap(texts[t]);
            text.clear();
            const std::size_t from = first + t * group, to = std::min(n, from + group);
            for (std::size_t i = from; i < to; ++i) {
                name(text, i);
                for (std::size_t j = 0; j < n; ++j) {
                    text += d;
                    // The diagonal is 0: no call compares a row with itself.
                    const double v = i == j  ? 0.0
                                     : i < j ? triangle[condensed_index(n, i, j)]
                                             : triangle[condensed_index(n, j, i)];
                    undefined[t] += i < j && v == PLOVRIN_UNDEFINED;
                    if (s_.bits) {
                        append_bits(text, v);
                    } else {
                        append_number(text, v);
                    }
                }
                text += '\n';
            }
            texts[t].swap(text);
            progress.add((to > from ? to - from : 0) * n);
        });
        for (const std::string& text : texts) {
            out += text;
            if (!written(output.maybe_flush(), error)) return false;
        }
    }
    progress.finish();
    results_ = triangle.size();
    result_unit_ = "pairs";
    for (const std::uint64_t u : undefined) undefined_ += u;
    return written(output.flush(), error);
}

}  // namespace plovrin::tool
