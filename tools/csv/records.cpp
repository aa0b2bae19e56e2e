/*
 * Cuts a text into records and a record into cells, copying only where a quoted cell has doubled
 * quotes. Records::next() finds a record and notes whether it holds a quote; that flag goes to
 * CellSplitter::split(), which then takes a plain scan or the quote-aware one. Cells are views, so
 * the text must outlive them, and those unescaped into the splitter's buffer last only until its
 * next quoted record. line_breaks_before_cell() walks a record again to place an error on its
 * line.
 */
#include "csv/records.h"

#include <cstring>

namespace plovrin::csv {

namespace {

// A tab or space that serves as the delimiter is not blank, so a tab-separated row keeps its empty
// cells when trimmed.
bool is_blank(char c, char delimiter) { return (c == ' ' || c == '\t') && c != delimiter; }

std::string_view trim(std::string_view s, char delimiter) {
    std::size_t b = 0, e = s.size();
    while (b < e && is_blank(s[b], delimiter)) ++b;
    while (e > b && is_blank(s[e - 1], delimiter)) --e;
    return s.substr(b, e - b);
}

// Nothing but spaces and tabs that are not the delimiter.
bool is_blank_record(std::string_view record, char delimiter) {
    return trim(record, delimiter).empty();
}

}  // namespace

bool Records::next() {
    const char* p = text_.data();
    const std::size_t n = text_.size();
    for (;;) {
        if (started_) line_ += 1 + breaks_;
        started_ = true;
        if (pos_ >= n) return false;
        start_ = pos_;
        breaks_ = 0;
        const void* lf = std::memchr(p + pos_, '\n', n - pos_);
        std::size_t stop = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - p) : n;
        // Without a quote before the first line feed, that line feed ends the record. With one, it
        // may lie inside quotes, and the end has to be searched for again.
        const void* quote = std::memchr(p + pos_, '"', stop - pos_);
        quoted_ = quote != nullptr;
        if (quoted_) {
            // Through quoted text byte by byte, up to the line feed outside
            // quotes that ends the record.
            bool in_quotes = false;
            std::size_t i = static_cast<std::size_t>(static_cast<const char*>(quote) - p);
            for (; i < n; ++i) {
                if (p[i] == '"') {
                    in_quotes = !in_quotes;
                } else if (p[i] == '\n') {
                    if (!in_quotes) break;
                    ++breaks_;
                }
            }
            // An unclosed quote leaves i at n: the record takes the rest of the text, and
            // split_quoted() refuses it.
            stop = i;
        }
        record_ = text_.substr(start_, stop - start_);
        pos_ = stop < n ? stop + 1 : n;
        if (!record_.empty() && record_.back() == '\r') record_.remove_suffix(1);
        if (!is_blank_record(record_, delimiter_)) return true;
    }
}

bool CellSplitter::split(std::string_view record, bool quoted,
                         std::vector<std::string_view>& cells) {
    cells.clear();
    if (quoted) return split_quoted(record, cells);
    const char* p = record.data();
    const std::size_t n = record.size();
    std::size_t i = 0;
    for (;;) {
        // After a trailing delimiter i equals n, and the search of zero bytes yields one more
        // empty cell: a record of a and a comma has two cells.
        const void* d = std::memchr(p + i, delimiter_, n - i);
        const std::size_t j = d ? static_cast<std::size_t>(static_cast<const char*>(d) - p) : n;
        cells.push_back(trim(record.substr(i, j - i), delimiter_));
        if (j >= n) return true;
        i = j + 1;
    }
}

bool CellSplitter::split_quoted(std::string_view text, std::vector<std::string_view>& cells) {
    // Unquoted copies never outgrow the record, so views into the scratch
    // stay valid while the record's cells are filled in.
    scratch_.clear();
    scratch_.reserve(text.size());
    const std::size_t n = text.size();
    std::size_t i = 0;
    for (;;) {
        const auto fail = [&](const char* problem) {
            problem_ = problem;
            problem_column_ = cells.size() + 1;
            return false;
        };
        while (i < n && is_blank(text[i], delimiter_)) ++i;
        if (i < n && text[i] == '"') {
            ++i;
            // Earlier cells of this record may already lie in the scratch, so this cell's part
            // starts at its current end.
            const std::size_t from = scratch_.size();
            bool copied = false;
            std::size_t first = i;
            std::string_view cell;
            for (;;) {
                const std::size_t q = text.find('"', i);
                if (q == std::string_view::npos) return fail("a quoted cell is not closed");
                if (q + 1 < n && text[q + 1] == '"') {
                    // Copies up to and including the first of the two quotes and skips the second.
                    // For "a""b" this adds a" and the closing quote adds b, giving a"b.
                    scratch_.append(text.substr(first, q + 1 - first));
                    copied = true;
                    i = first = q + 2;
                    continue;
                }
                if (copied) {
                    scratch_.append(text.substr(first, q - first));
                    cell = std::string_view(scratch_).substr(from);
                } else {
                    cell = text.substr(first, q - first);
                }
                i = q + 1;
                break;
            }
            while (i < n && is_blank(text[i], delimiter_)) ++i;
            if (i < n && text[i] != delimiter_)
                return fail("text follows the closing quote of a cell");
            cells.push_back(cell);
        } else {
            std::size_t j = text.find(delimiter_, i);
            if (j == std::string_view::npos) j = n;
            const std::string_view cell = trim(text.substr(i, j - i), delimiter_);
            if (cell.find('"') != std::string_view::npos)
                return fail("a quote inside an unquoted cell");
            cells.push_back(cell);
            i = j;
        }
        if (i >= n) return true;
        ++i;  // past the delimiter
    }
}

std::size_t line_breaks_before_cell(std::string_view record, char delimiter, std::size_t column) {
    std::size_t breaks = 0, cell = 1;
    bool in_quotes = false;
    for (std::size_t i = 0; i < record.size() && cell < column; ++i) {
        const char c = record[i];
        if (c == '"') {
            // A doubled quote flips the state twice and so leaves it unchanged. If the second of
            // three cells is quoted and holds one line feed, column 2 gives 0 and column 3 gives
            // 1.
            in_quotes = !in_quotes;
        } else if (c == '\n') {
            breaks += in_quotes;
        } else if (c == delimiter && !in_quotes) {
            ++cell;
        }
    }
    return breaks;
}

std::string shown(std::string_view cell) {
    // Counts bytes of the cell, not of the output, where an escaped byte takes four characters.
    constexpr std::size_t longest = 40;
    std::string out = "\"";
    for (std::size_t i = 0; i < cell.size() && i < longest; ++i) {
        // A plain char may be negative for bytes above 0x7f and would then index hex out of
        // bounds; byte 0xe9 comes out as \xe9.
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

}  // namespace plovrin::csv
