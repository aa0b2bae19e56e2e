// Every pair of rows: the table is held in memory, and row i's entries
// (i, j) for j > i are the routine's results with row i as the reference,
// so where both rows hold a NaN in the deciding variable the entry carries
// the earlier row's NaN. The rows are cut into blocks; a thread copies one
// block into a buffer of its own once, puts each earlier row in front of it
// in turn and makes one call for the whole block. The results of a row
// before the block go straight into their place in the condensed triangle.
#include <algorithm>
#include <atomic>

#include "job.h"
#include "parallel.h"
#include "progress.h"

namespace plovrin::tool {

namespace {

std::size_t condensed_index(std::size_t n, std::size_t i, std::size_t j) {
    return n * i - i * (i + 1) / 2 + (j - i - 1);
}

}  // namespace

bool Job::all_pairs(Output& output, std::string& error) {
    const std::size_t p = call_.columns;
    std::vector<double> table;  // row-major
    std::vector<std::string> labels;
    Round round;
    for (;;) {
        if (!reader_->next_round(s_.threads, s_.threads, levels_, round.chunks, error)) return false;
        if (round.chunks.empty()) break;
        for (RowChunk& c : round.chunks) {
            table.insert(table.end(), c.values.begin(), c.values.end());
            for (std::string& l : c.labels) labels.push_back(std::move(l));
        }
    }
    const std::size_t n = static_cast<std::size_t>(reader_->rows());
    if (n == 0) {
        error = input_.name() + ": no data rows";
        return false;
    }
    if (n > static_cast<std::size_t>(INT32_MAX)) {
        error = input_.name() + ": more than " + std::to_string(INT32_MAX) + " rows for --all-pairs";
        return false;
    }
    std::vector<double> triangle(n * (n - 1) / 2);
    // The computation and the text of the n x n entries, in one line.
    Progress progress(static_cast<std::uint64_t>(triangle.size() + n * n),
                      std::to_string(triangle.size()) + (triangle.size() == 1 ? " pair" : " pairs"));

    if (n >= 2) {
        // Blocks of about 2 MiB, and enough of them to share among threads.
        std::size_t block = std::max<std::size_t>(1, (std::size_t{1} << 18) / std::max<std::size_t>(p, 1));
        block = std::min(block, std::max<std::size_t>(64, (n - 1 + 8 * s_.threads - 1) / (8 * s_.threads)));
        block = std::min(block, n - 1);
        const std::size_t blocks = (n - 1 + block - 1) / block;
        run_parallel(blocks, s_.threads, [&](std::size_t k) {
            // The last blocks have the most rows before them: they go first.
            const std::size_t b0 = 1 + (blocks - 1 - k) * block, b1 = std::min(n, b0 + block);
            const std::size_t t = b1 - b0, ld = t + 1;
            std::vector<double> buffer(ld * p), results(t);
            for (std::size_t j = 0; j < p; ++j) {
                for (std::size_t r = 0; r < t; ++r) buffer[j * ld + 1 + r] = table[(b0 + r) * p + j];
            }
            const auto nobs = static_cast<std::int32_t>(ld), nvar = static_cast<std::int32_t>(p);
            std::uint64_t done = 0;
            for (std::size_t i = 0; i + 1 < b1; ++i) {
                for (std::size_t j = 0; j < p; ++j) buffer[j * ld] = table[i * p + j];
                double* into = i < b0 ? triangle.data() + condensed_index(n, i, b0) : results.data();
                call_.cldaisy(&nobs, &nvar, buffer.data(), nullptr, call_.weights.data(), nullptr, &call_.mode,
                              call_.types.data(), &call_.metric, nullptr, into);
                if (i >= b0) {
                    std::copy(results.begin() + static_cast<std::ptrdiff_t>(i + 1 - b0), results.end(),
                              triangle.begin() + static_cast<std::ptrdiff_t>(condensed_index(n, i, i + 1)));
                }
                done += b1 - std::max(b0, i + 1);
                if (done >= (1u << 20)) {
                    progress.add(done);
                    done = 0;
                }
            }
            progress.add(done);
        });
    }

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
                    const double v = i == j ? 0.0
                                     : i < j ? triangle[condensed_index(n, i, j)]
                                             : triangle[condensed_index(n, j, i)];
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
    return written(output.flush(), error);
}

}  // namespace plovrin::tool
