/*
 * Reads a whole table of numbers into memory from text that may arrive in pieces cut anywhere.
 * Reader::feed() finds the ends of records and holds an unfinished one back for the next piece;
 * finish() handles a last record without a line feed and must be called before take_table(). Each
 * record goes through record() to first_record(), which fixes the number of cells, or to
 * data_record(), which checks against it; both walk the cells and store numbers through
 * add_value(). The first failure is final: it is kept in error_, and later calls return false.
 * parse() and read() wrap this sequence for a text and an open file.
 */
#include "csv_reader.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>
#include <system_error>
#include <utility>

namespace plovrin::csv {

namespace {

// The delimiter itself does not count as blank, or trimming would eat the empty cells of a
// tab-separated row.
bool is_blank(char c, char delimiter) { return (c == ' ' || c == '\t') && c != delimiter; }

std::string_view trim(std::string_view s, char delimiter) {
    std::size_t b = 0, e = s.size();
    while (b < e && is_blank(s[b], delimiter)) ++b;
    while (e > b && is_blank(s[e - 1], delimiter)) --e;
    return s.substr(b, e - b);
}

// The cell as it can be shown in a message: quoted, cut short, with bytes
// that are not printable ASCII escaped.
std::string shown(std::string_view cell) {
    // The limit applies to bytes of the cell; an escape takes four characters, so the result can
    // be longer.
    constexpr std::size_t longest = 40;
    std::string out = "\"";
    for (std::size_t i = 0; i < cell.size() && i < longest; ++i) {
        // Keeps the shift below from working on a negative char, which would index hex out of
        // bounds.
        const auto c = static_cast<unsigned char>(cell[i]);
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
            out += static_cast<char>(c);
        } else {
            static const char hex[] = "0123456789abcdef";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    if (cell.size() > longest) out += "...";
    out += '"';
    return out;
}

// Walks the cells of one record (its line ending removed). A cell is either
// unquoted text or a quoted text in which "" stands for one quote; blanks
// around either are not part of the cell.
class Cells {
public:
    // Borrows the scratch string: a quoted cell is a view into it that the next quoted cell
    // overwrites, so the caller must use or copy a cell before going on.
    Cells(std::string_view text, char delimiter, std::string& scratch)
        : text_(text), delimiter_(delimiter), scratch_(scratch) {}

    // Becomes true along with the last cell, so it is asked before each next(). Even an empty text
    // yields one cell.
    bool done() const { return done_; }
    // Line breaks met inside quoted cells so far.
    std::size_t line_breaks() const { return line_breaks_; }

    // The next cell; false with `problem` set when its quotes are malformed.
    bool next(std::string_view& cell, const char*& problem) {
        std::size_t i = pos_;
        const std::size_t n = text_.size();
        while (i < n && is_blank(text_[i], delimiter_)) ++i;
        if (i < n && text_[i] == '"') {
            // Each quoted cell is rebuilt from the start of the scratch, one stretch between
            // quotes at a time.
            scratch_.clear();
            ++i;
            for (;;) {
                const std::size_t q = text_.find('"', i);
                if (q == std::string_view::npos) {
                    problem = "a quoted cell is not closed";
                    return false;
                }
                // Counted after the closing quote of the stretch is found, so line_breaks() before
                // a call to next() gives the line on which that cell starts, relative to the
                // record.
                for (std::size_t k = i; k < q; ++k) line_breaks_ += text_[k] == '\n';
                scratch_.append(text_.substr(i, q - i));
                if (q + 1 < n && text_[q + 1] == '"') {
                    // Of two quotes one is kept and reading goes on behind the second: "a""b"
                    // gives a, then a quote, then b.
                    scratch_ += '"';
                    i = q + 2;
                } else {
                    i = q + 1;
                    break;
                }
            }
            while (i < n && is_blank(text_[i], delimiter_)) ++i;
            if (i < n && text_[i] != delimiter_) {
                problem = "text follows the closing quote of a cell";
                return false;
            }
            cell = scratch_;
        } else {
            std::size_t j = text_.find(delimiter_, i);
            if (j == std::string_view::npos) j = n;
            cell = trim(text_.substr(i, j - i), delimiter_);
            if (cell.find('"') != std::string_view::npos) {
                problem = "a quote inside an unquoted cell";
                return false;
            }
            i = j;
        }
        if (i >= n) {
            done_ = true;
        } else {
            // If the delimiter was the last character, pos_ is now the text's length, and the next
            // call returns one more empty cell.
            pos_ = i + 1;  // past the delimiter
        }
        return true;
    }

private:
    std::string_view text_;
    char delimiter_;
    std::string& scratch_;
    std::size_t pos_ = 0;
    std::size_t line_breaks_ = 0;
    bool done_ = false;
};

}  // namespace

// Writes value only when the result is ok. The whole cell must be one number: "12abc" and "0x10"
// are refused because parsing stops before their end.
NumberStatus parse_number(std::string_view cell, double& value) {
    // With '\0' as the delimiter, both spaces and tabs are trimmed, whatever the table's delimiter
    // is.
    std::string_view s = trim(cell, '\0');
    if (s.empty()) return NumberStatus::empty;
    // A plus sign is accepted once, before a number without a sign of its own.
    if (s.front() == '+') {
        // from_chars takes no plus sign, so it is removed here. Without the check below, "+-5"
        // would pass as -5.
        s.remove_prefix(1);
        if (s.empty() || s.front() == '+' || s.front() == '-') return NumberStatus::not_a_number;
    }
    double parsed = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), parsed);
    // The end is compared before the range, so "1e999" is out of range but "1e999x" is not a
    // number.
    if (end != s.data() + s.size()) return NumberStatus::not_a_number;
    if (ec == std::errc::result_out_of_range) return NumberStatus::out_of_range;
    if (ec != std::errc{}) return NumberStatus::not_a_number;
    value = parsed;
    return NumberStatus::ok;
}

Reader::Reader(Options options) : options_(options) {
    const char d = options_.delimiter;
    if (d == '"' || d == '\n' || d == '\r') {
        cell_line_ = 0;
        fail(Problem::bad_delimiter, 0, "the delimiter cannot be a quote, CR or LF");
    }
}

// Takes the line from cell_line_, which callers must have set beforehand. The result is always
// false, so a caller can return the call itself.
bool Reader::fail(Problem problem, std::size_t column, std::string message) {
    failed_ = true;
    error_.problem = problem;
    error_.line = cell_line_;
    error_.column = column;
    error_.message = std::move(message);
    return false;
}

// Whether the text is inside quotes, and how many line feeds the record has had so far, carry over
// from piece to piece. After finish() has succeeded, a piece is ignored and the result is true.
bool Reader::feed(std::string_view piece) {
    if (failed_ || finished_) return !failed_;
    const char* p = piece.data();
    const std::size_t n = piece.size();
    std::size_t start = 0;  // where the record being read begins in this piece
    std::size_t i = 0;
    while (i < n) {
        // Outside quotes a record runs to the next line feed; a stretch
        // without quotes needs no closer look.
        const void* lf = in_quotes_ ? nullptr : std::memchr(p + i, '\n', n - i);
        const std::size_t stop = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - p) : n;
        if (!in_quotes_ && !std::memchr(p + i, '"', stop - i)) {
            i = stop;
        } else {
            // Byte by byte through quoted text, up to the line feed that
            // ends the record.
            for (; i < n; ++i) {
                if (p[i] == '"') {
                    in_quotes_ = !in_quotes_;
                } else if (p[i] == '\n') {
                    if (!in_quotes_) break;
                    ++record_lines_;
                }
            }
        }
        // The piece ended before the record did; what there is of it goes to pending_ below.
        if (i >= n) break;
        std::string_view text(p + start, i - start);
        // A record that lies within one piece is read in place; only one that spans pieces is
        // joined. After "1,2\n3," and then "4\n", pending_ holds "3," and the second record
        // becomes "3,4".
        if (!pending_.empty()) {
            pending_.append(text);
            text = pending_;
        }
        if (!record(text)) return false;
        pending_.clear();
        // Done after record(), which needs the line on which the record starts. A record with 2
        // line feeds in quotes moves line_ by 3.
        line_ += record_lines_ + 1;
        record_lines_ = 0;
        start = ++i;
    }
    pending_.append(p + start, n - start);
    return true;
}

bool Reader::finish() {
    if (failed_ || finished_) return !failed_;
    finished_ = true;
    // The open cell may have begun many lines back; the line given is the one where its record
    // starts.
    if (in_quotes_) {
        cell_line_ = line_;
        return fail(Problem::bad_quotes, 0, "a quoted cell is not closed");
    }
    if (!pending_.empty()) {
        if (!record(pending_)) return false;
        pending_.clear();
    }
    // A text that is empty, blank or only a header ends up here.
    if (table_.rows == 0) {
        cell_line_ = 0;
        return fail(Problem::no_data_rows, 0, "no data rows");
    }
    return true;
}

bool Reader::record(std::string_view text) {
    cell_line_ = line_;
    // One CR is dropped, which makes CRLF endings work even when the CR and LF came in different
    // pieces.
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    if (trim(text, options_.delimiter).empty()) return true;  // blank lines carry no row
    return shape_known_ ? data_record(text) : first_record(text);
}

bool Reader::first_record(std::string_view text) {
    const std::size_t skip = options_.labels ? 1 : 0;
    // The cells are copied, since they must all be at hand to decide about the header and the
    // scratch is reused meanwhile.
    std::vector<std::string> cells;
    std::vector<std::size_t> lines;  // where each cell starts
    Cells walk(text, options_.delimiter, scratch_);
    while (!walk.done()) {
        std::string_view cell;
        const char* problem = nullptr;
        cell_line_ = line_ + walk.line_breaks();
        lines.push_back(cell_line_);
        if (!walk.next(cell, problem)) return fail(Problem::bad_quotes, cells.size() + 1, problem);
        // Tested before the cell is stored, so a huge first row stops at the limit. The first
        // comparison keeps the unsigned subtraction from wrapping while the label is read.
        if (cells.size() >= skip && cells.size() - skip >= options_.max_columns) {
            return fail(Problem::too_many_columns, cells.size() + 1,
                        "more than " + std::to_string(options_.max_columns) + " data columns");
        }
        cells.emplace_back(cell);
    }
    // Set for a header as well, so the next record is read as data and must have the same number
    // of cells.
    shape_known_ = true;
    cells_ = cells.size();
    table_.columns = cells_ >= skip ? cells_ - skip : 0;
    columns_.resize(table_.columns);

    bool header = options_.header == Header::present;
    if (options_.header == Header::detect) {
        // One data cell that is not a number makes a header. Empty cells and numbers out of range
        // do not, and the label cell is not looked at.
        for (std::size_t c = skip; c < cells_ && !header; ++c) {
            double ignored;
            const NumberStatus s = parse_number(cells[c], ignored);
            header = s == NumberStatus::not_a_number;
        }
    }
    if (header) {
        table_.column_names.assign(cells.begin() + static_cast<std::ptrdiff_t>(skip), cells.end());
        return true;
    }
    // The walk left this at the line of the last cell; a row limit concerns the record as a whole.
    cell_line_ = line_;
    if (options_.max_rows == 0) return fail(Problem::too_many_rows, 0, "more than 0 rows");
    if (options_.labels) table_.labels.push_back(cells[0]);
    for (std::size_t c = skip; c < cells_; ++c) {
        cell_line_ = lines[c];
        if (!add_value(c, cells[c])) return false;
    }
    ++table_.rows;
    return true;
}

// Values are stored as they are read, so a row that fails halfway leaves part of itself in
// columns_. The row is not counted, and the failure bars further reading.
bool Reader::data_record(std::string_view text) {
    if (table_.rows >= options_.max_rows) {
        return fail(Problem::too_many_rows, 0, "more than " + std::to_string(options_.max_rows) + " rows");
    }
    Cells walk(text, options_.delimiter, scratch_);
    std::size_t c = 0;
    while (!walk.done()) {
        std::string_view cell;
        const char* problem = nullptr;
        cell_line_ = line_ + walk.line_breaks();
        if (!walk.next(cell, problem)) return fail(Problem::bad_quotes, c + 1, problem);
        if (c == cells_) {
            // A surplus cell was found; the rest is walked only to give the full count. With 3
            // cells expected and 5 present, count runs from 4 to 5, and the fault is at column 4.
            // Malformed quotes further on are reported instead.
            std::size_t count = c + 1;
            while (!walk.done()) {
                if (!walk.next(cell, problem)) return fail(Problem::bad_quotes, count + 1, problem);
                ++count;
            }
            return fail(Problem::ragged_row, cells_ + 1,
                        "row has " + std::to_string(count) + " cells, the first row " +
                            std::to_string(cells_));
        }
        if (options_.labels && c == 0) {
            table_.labels.emplace_back(cell);
        } else if (!add_value(c, cell)) {
            return false;
        }
        ++c;
    }
    if (c != cells_) {
        return fail(Problem::ragged_row, c + 1,
                    "row has " + std::to_string(c) + " cells, the first row " + std::to_string(cells_));
    }
    ++table_.rows;
    return true;
}

// The column counts from 0 and includes the label cell: with labels, the first data cell comes as
// 1, is stored in columns_[0] and is named column 2 in errors.
bool Reader::add_value(std::size_t column, std::string_view cell) {
    double value = 0;
    switch (parse_number(cell, value)) {
        case NumberStatus::ok:
            break;
        case NumberStatus::empty:
            if (!options_.empty_is_nan) return fail(Problem::empty_cell, column + 1, "empty cell");
            value = std::numeric_limits<double>::quiet_NaN();
            break;
        case NumberStatus::not_a_number:
            return fail(Problem::not_a_number, column + 1, shown(cell) + " is not a number");
        case NumberStatus::out_of_range:
            return fail(Problem::out_of_range, column + 1, shown(cell) + " is beyond the range of a double");
    }
    columns_[column - (options_.labels ? 1 : 0)].push_back(value);
    return true;
}

// Joins the columns one after another, so value (r, c) lies at c * rows + r: rows (1, 2) and (3,
// 4) become 1, 3, 2, 4.
Table Reader::take_table() {
    Table out = std::move(table_);
    table_ = Table{};
    out.values.reserve(out.rows * out.columns);
    for (auto& column : columns_) {
        out.values.insert(out.values.end(), column.begin(), column.end());
        // Swapping with an empty vector releases the column's memory at once, which clear() would
        // not do; the joined copy grows while the columns go.
        std::vector<double>().swap(column);
    }
    columns_.clear();
    return out;
}

// The table is written only on success and the error only on failure.
bool parse(std::string_view text, const Options& options, Table& table, Error& error) {
    Reader reader(options);
    if (!reader.feed(text) || !reader.finish()) {
        error = reader.error();
        return false;
    }
    table = reader.take_table();
    return true;
}

// Leaves the file open for the caller. As in parse(), the table is touched only on success.
bool read(std::FILE* file, const Options& options, Table& table, Error& error) {
    Reader reader(options);
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), file);
        if (got > 0 && !reader.feed(std::string_view(buffer.data(), got))) break;
        // fread returns less than asked only at the end of the file or on an error, so no further
        // read is needed to tell that the input is over.
        if (got < buffer.size()) {
            // Must come before finish(), or a table cut short by a read error could pass as
            // complete.
            if (std::ferror(file)) {
                error = Error{Problem::read_failed, 0, 0, std::strerror(errno)};
                return false;
            }
            if (reader.finish()) {
                table = reader.take_table();
                return true;
            }
            break;
        }
    }
    error = reader.error();
    return false;
}

}  // namespace plovrin::csv
