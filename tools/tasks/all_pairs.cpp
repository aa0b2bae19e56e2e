// Every pair of rows, as a square CSV table. The table is held in memory;
// entry (i, j) for i < j has the bits of one call with row i as the
// reference, so where both rows hold a NaN in the deciding variable it
// carries the earlier row's NaN, and entry (j, i) is the same value.
//
// The rows are taken in bands. The loop library computes a band's rows
// against every later row, and each result is formed as text once, in its
// row's line right of the diagonal. Its copy for the later row's line, left
// of the diagonal, goes into a block of text kept for the band of that
// later row: a block holds, for each of those lines, the band's entries end
// to end, and is made once its size is known, so no text is moved again
// until the line is written. The blocks hold about a quarter of the square
// at the most; a band's blocks are freed as soon as its lines are written.
#include <algorithm>
#include <cstring>
#include <memory>

#include "output/number_text.h"
#include "output/progress.h"
#include "tasks/job.h"
#include "threads/run_parallel.h"

namespace plovrin::tool {

namespace {

// Text with room for the whole words that the number conversion and the
// copies below store past its end.
struct Text {
    std::unique_ptr<char[]> bytes;
    std::size_t capacity = 0;
    // Makes room for `size` bytes and the words past them; the text is lost.
    char* reserve(std::size_t size) {
        if (capacity < size + number_room) {
            bytes.reset();
            capacity = size + number_room;
            bytes.reset(new char[capacity]);
        }
        return bytes.get();
    }
};

// One band row's entries right of the diagonal: ",v" for each, end to end,
// and where each ends.
struct RowText {
    Text text;
    std::size_t size = 0;
    std::vector<std::uint32_t> ends;
    // Where entry e of the row's text starts and how long it is.
    std::uint32_t start(std::size_t e) const { return e == 0 ? 0 : ends[e - 1]; }
};

// A band's entries for the lines of a later band (or of its own), left of
// their diagonal: line l's piece ends at ends[l].
struct Block {
    Text text;
    std::vector<std::uint32_t> ends;
};

// Entries are at most 25 bytes: copied 32 at a time, the excess written
// over by the next entries or left in the room past the text.
constexpr std::size_t copy_width = 32;
static_assert(1 + max_number_length <= copy_width && copy_width <= number_room);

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
    std::string& out = output.text();
    append_csv_cell(out, reader_->layout().label_name, d);
    for (std::size_t i = 0; i < n; ++i) {
        out += d;
        name(out, i);
    }
    out += '\n';
    char diagonal_text[numbers_room(1)];
    const double zero = 0.0;  // no call compares a row with itself
    const std::string diagonal(diagonal_text, write_numbers(diagonal_text, &zero, 1, d, s_.bits));

    // Bands of results of about 4 MiB, with a few rows for each thread.
    const unsigned threads = s_.threads;
    const std::size_t band =
        std::max<std::size_t>(4 * threads, std::min<std::size_t>(256, (std::size_t{1} << 19) / n));
    const std::size_t bands = (n + band - 1) / band;
    // blocks[s]: the blocks of every band so far for the lines of band s.
    std::vector<std::vector<Block>> blocks(bands);
    std::vector<RowText> rows(band);
    std::vector<std::uint32_t> lengths;  // of each later line's piece, by line
    std::vector<double> results;
    const plovrin_loops_measure m = measure_.loops();
    plovrin_loops_run run = measure_.run();
    for (std::size_t b = 0; b < bands; ++b) {
        const std::size_t i0 = b * band, i1 = std::min(n, i0 + band), later = n - i0 - 1;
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
            const std::size_t i = i0 + k, count = n - i - 1;
            RowText& row = rows[k];
            row.ends.resize(count);
            const double* from = results.data() + k * later + k;
            char* text = row.text.reserve(numbers_room(count));
            row.size = static_cast<std::size_t>(
                write_numbers(text, from, count, d, s_.bits, row.ends.data()) - text);
        });
        for (std::size_t k = 0; k < i1 - i0; ++k) {
            const double* from = results.data() + k * later + k;
            undefined_ += static_cast<std::uint64_t>(
                std::count(from, from + (n - i0 - k - 1), PLOVRIN_UNDEFINED));
        }

        // The band's entries for the lines j > i0, a block for each band
        // from this one on. Work items of a few lines of one block each:
        // first the length of each line's piece, then the blocks made, then
        // the pieces copied, exactly near the item's end so that no copy
        // reaches text another thread writes.
        struct Item {
            std::size_t block, first, last;  // lines first..last
        };
        std::vector<Item> items;
        for (std::size_t s = b; s < bands; ++s) {
            const std::size_t first = std::max(s * band, i0 + 1),
                              last = std::min(n, (s + 1) * band);
            for (std::size_t j = first; j < last; j += 16) {
                items.push_back({s, j, std::min(last, j + 16)});
            }
        }
        lengths.resize(n);
        run_parallel(items.size(), threads, [&](std::size_t t) {
            const Item& item = items[t];
            for (std::size_t j = item.first; j < item.last; ++j) {
                std::uint32_t length = 0;
                for (std::size_t i = i0; i < std::min(i1, j); ++i) {
                    const RowText& row = rows[i - i0];
                    const std::size_t e = j - i - 1;
                    length += row.ends[e] - row.start(e);
                }
                lengths[j] = length;
            }
        });
        for (std::size_t s = b; s < bands; ++s) {
            const std::size_t first = std::max(s * band, i0 + 1),
                              last = std::min(n, (s + 1) * band);
            Block& block = blocks[s].emplace_back();
            block.ends.resize(last - first);
            std::uint32_t end = 0;
            for (std::size_t j = first; j < last; ++j) {
                end += lengths[j];
                block.ends[j - first] = end;
            }
            block.text.reserve(end);
        }
        run_parallel(items.size(), threads, [&](std::size_t t) {
            const Item& item = items[t];
            Block& block = blocks[item.block].back();
            const std::size_t first = std::max(item.block * band, i0 + 1);
            char* const text = block.text.bytes.get();
            char* to = text + (item.first == first ? 0 : block.ends[item.first - first - 1]);
            char* const end = text + block.ends[item.last - first - 1];
            for (std::size_t j = item.first; j < item.last; ++j) {
                const std::size_t top = std::min(i1, j);
                for (std::size_t i = i0; i < top; ++i) {
                    const RowText& row = rows[i - i0];
                    const std::size_t e = j - i - 1;
                    const std::uint32_t a = row.start(e), length = row.ends[e] - a;
                    const char* from = row.text.bytes.get() + a;
                    if (end - to >= static_cast<std::ptrdiff_t>(copy_width)) {
                        std::memcpy(to, from, copy_width);
                    } else {
                        std::memcpy(to, from, length);
                    }
                    to += length;
                }
            }
        });

        for (std::size_t i = i0; i < i1; ++i) {
            name(out, i);
            for (const Block& block : blocks[b]) {
                const std::size_t first = i1 - block.ends.size();  // i0 + 1 in the band's own
                if (i < first) continue;
                const std::size_t l = i - first;
                const std::uint32_t a = l == 0 ? 0 : block.ends[l - 1];
                out.append(block.text.bytes.get() + a, block.ends[l] - a);
            }
            out += diagonal;
            out.append(rows[i - i0].text.bytes.get(), rows[i - i0].size);
            out += '\n';
            if (!written(output.maybe_flush(), error)) return false;
        }
        std::vector<Block>().swap(blocks[b]);
        progress.add(static_cast<std::uint64_t>(i1 - i0) * n - (i1 - i0) * (i0 + i1 + 1) / 2);
    }
    progress.finish();
    results_ = pairs;
    result_unit_ = "pairs";
    return written(output.flush(), error);
}

}  // namespace plovrin::tool
