/*
 * Turns batches of input into chunks of numeric rows. The calls go start(), then set_types(), then
 * next_round() until it yields no chunks. start() reads ahead to the first record to settle the
 * layout and keeps that batch for the first round. In a round, parse() runs on the chunks in
 * parallel and uses numbers local to the chunk for lines, rows and levels; a sequential pass in
 * file order then turns these into positions in the file and shared level codes.
 */
#include "csv/table_reader.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "csv/cell_coder.h"
#include "csv/records.h"
#include "threads/run_parallel.h"

namespace plovrin::csv {

// Looks up by view, so a level already known costs no string. The size before the insertion is the
// next free code.
double LevelCodes::code(std::string_view level) {
    const auto found = codes_.find(level);
    if (found != codes_.end()) return found->second;
    const double next = static_cast<double>(codes_.size());
    codes_.emplace(std::string(level), next);
    return next;
}

TableReader::TableReader(platform::InputFile& input, const LayoutOptions& layout,
                         const CellOptions& cells, std::size_t batch_bytes)
    : input_(input), batches_(input, batch_bytes), layout_options_(layout), cell_options_(cells) {}

// Builds a prefix such as "t.csv:7: column 3: "; column 0 leaves the column out.
std::string TableReader::where(std::uint64_t line, std::size_t column) const {
    std::string at = input_.name() + ":" + std::to_string(line);
    if (column > 0) at += ": column " + std::to_string(column);
    return at + ": ";
}

bool TableReader::start(const std::vector<ColumnType>* types, std::string& error) {
    // Batches of blank lines come before the first record.
    for (;;) {
        const bool got = batches_.next(first_);
        // Checked before the end of input, so that a failed read is not reported as a table
        // without rows.
        if (input_.failed()) {
            error = input_.name() + ": " + input_.error();
            return false;
        }
        if (!got) {
            error = input_.name() + ": no data rows";
            return false;
        }
        Records probe(first_.text, layout_options_.delimiter);
        if (probe.next()) break;
        // A batch dropped here is not seen by next_round(), so its lines have to be added now to
        // keep later line numbers right.
        line_ +=
            static_cast<std::uint64_t>(std::count(first_.text.begin(), first_.text.end(), '\n'));
    }
    // The batch stays whole, and its first record is read again by parse(), which skips it if it
    // is a header.
    first_pending_ = true;
    Records records(first_.text, layout_options_.delimiter);
    records.next();
    CellSplitter splitter(layout_options_.delimiter);
    std::vector<std::string_view> cells;
    if (!splitter.split(records.record(), records.quoted(), cells)) {
        const std::size_t column = splitter.problem_column();
        const std::size_t line =
            line_ + records.line() +
            line_breaks_before_cell(records.record(), layout_options_.delimiter, column);
        // The problem is told apart by its text, which must match the one in split_quoted(). For
        // an unclosed quote the message gives the line but no column.
        error = where(line, std::string_view(splitter.problem()) == "a quoted cell is not closed"
                                ? 0
                                : column) +
                splitter.problem();
        return false;
    }
    if (!decide_layout(cells, layout_options_, cell_options_, types, layout_, error)) {
        error = where(line_ + records.line(), 0) + error;
        return false;
    }
    return true;
}

// Needs one type for each column of the layout, since parse() indexes types_ by column and
// next_round() adds to odd_binary_ by column.
void TableReader::set_types(const std::vector<ColumnType>& types) {
    types_ = types;
    nominal_.clear();
    for (std::size_t j = 0; j < types_.size(); ++j) {
        if (is_nominal(types_[j].code)) nominal_.push_back(j);
    }
    odd_binary_.assign(types_.size(), 0);
}

// Runs on several threads at once, so it writes to its own chunk and only reads the members. On a
// fault it stops at once and leaves the position, relative to the batch, for next_round() to
// report.
void TableReader::parse(RowChunk& c) const {
    const char delimiter = layout_options_.delimiter;
    const std::size_t columns = layout_.columns, skip = layout_options_.labels ? 1 : 0;
    // Chunks are used again from round to round; clearing keeps their buffers but must remove the
    // last round's rows and levels.
    c.rows = 0;
    c.values.clear();
    c.labels.clear();
    c.levels.clear();
    c.level_index.clear();
    c.odd_binary.assign(columns, 0);
    c.failed = false;
    // Counts all line feeds, those in blank lines, the header and quoted cells too, since they
    // move the next chunk's first line.
    c.lines = static_cast<std::size_t>(std::count(c.batch.text.begin(), c.batch.text.end(), '\n'));

    Records records(c.batch.text, delimiter);
    CellSplitter splitter(delimiter);
    std::vector<std::string_view> cells;
    bool header = c.skips_header;
    const auto fail = [&](std::size_t column, std::string message) {
        c.failed = true;
        c.error_line =
            records.line() + line_breaks_before_cell(records.record(), delimiter, column);
        c.error_column = column;
        c.error = std::move(message);
    };
    while (records.next()) {
        if (header) {
            header = false;
            continue;
        }
        if (!splitter.split(records.record(), records.quoted(), cells)) {
            const std::string problem = splitter.problem();
            fail(splitter.problem_column(), problem);
            if (problem == "a quoted cell is not closed") c.error_column = 0;
            return;
        }
        // A bad cell before the end of a short or long row is named first.
        const std::size_t present =
            cells.size() >= skip ? std::min(cells.size() - skip, columns) : 0;
        if (skip && !cells.empty()) c.labels.push_back(cells[0]);
        for (std::size_t j = 0; j < present; ++j) {
            const std::string_view cell = cells[skip + j];
            const ColumnType& type = types_[j];
            double value = 0;
            const CellStatus status = code_cell(cell, type, cell_options_, value);
            if (status == CellStatus::level) {
                const auto found = c.level_index.find(cell);
                if (found != c.level_index.end()) {
                    value = found->second;
                } else {
                    // Levels get numbers local to the chunk, shared by its nominal columns: cells
                    // b, a, b become 0, 1, 0, with levels b, a. next_round() replaces them with
                    // the final codes.
                    value = static_cast<double>(c.levels.size());
                    c.level_index.emplace(std::string(cell),
                                          static_cast<std::uint32_t>(c.levels.size()));
                    c.levels.emplace_back(cell);
                }
            } else if (status != CellStatus::value) {
                fail(skip + j + 1, refusal(status, cell, type));
                return;
            } else if (is_binary(type.code) && value != 0 && value != 1 && !std::isnan(value)) {
                // Such a value is kept and counted, not refused.
                ++c.odd_binary[j];
            }
            c.values.push_back(value);
        }
        if (cells.size() != layout_.cells) {
            // Points at the first missing or first surplus cell: with 4 cells expected, a row of 3
            // is faulted at column 4 and a row of 6 at column 5.
            fail(std::min(cells.size(), layout_.cells) + 1,
                 "row has " + std::to_string(cells.size()) + " cells, the first row " +
                     std::to_string(layout_.cells));
            return;
        }
        ++c.rows;
    }
}

bool TableReader::next_round(std::size_t count, unsigned threads, LevelCodes& levels,
                             std::vector<RowChunk>& chunks, std::string& error) {
    // Chunks that remain keep their buffers for this round.
    chunks.resize(count);
    std::size_t filled = 0;
    while (filled < count) {
        RowChunk& c = chunks[filled];
        c.skips_header = false;
        if (first_pending_) {
            first_pending_ = false;
            // Hands over the batch that start() read; it must be the first chunk, as the rest of
            // the input follows it.
            c.batch.text.swap(first_.text);
            c.skips_header = layout_.header;
        } else if (!batches_.next(c.batch)) {
            if (input_.failed()) {
                error = input_.name() + ": " + input_.error();
                return false;
            }
            break;
        }
        ++filled;
    }
    chunks.resize(filled);
    run_parallel(filled, threads, [&](std::size_t k) { parse(chunks[k]); });

    // File order matters here: the first faulty chunk is the one reported, and line_ and row_
    // already include the chunks before it.
    for (RowChunk& c : chunks) {
        if (c.failed) {
            error = where(line_ + c.error_line, c.error_column) + c.error;
            return false;
        }
        if (!c.levels.empty()) {
            std::vector<double> codes;
            codes.reserve(c.levels.size());
            // Maps local numbers to shared codes. If a already has code 0 from an earlier chunk
            // and b is new, levels b, a give codes 1, 0, and the values 0, 1, 0 become 1, 0, 1.
            for (const std::string& level : c.levels) codes.push_back(levels.code(level));
            const std::size_t columns = layout_.columns;
            for (std::size_t r = 0; r < c.rows; ++r) {
                for (std::size_t j : nominal_) {
                    double& v = c.values[r * columns + j];
                    // A NaN is no index into codes and stays as it is.
                    if (!std::isnan(v)) v = codes[static_cast<std::size_t>(v)];
                }
            }
        }
        for (std::size_t j = 0; j < c.odd_binary.size(); ++j) odd_binary_[j] += c.odd_binary[j];
        c.first_row = row_;
        row_ += c.rows;
        line_ += c.lines;
    }
    return true;
}

}  // namespace plovrin::csv
