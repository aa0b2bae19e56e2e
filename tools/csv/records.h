// CSV records and cells. A record is one row of the table: it ends at a line
// feed outside quotes (a CR before it is dropped). A cell is unquoted text or
// a quoted text in which "" stands for one quote; spaces and tabs around a
// cell are not part of it (unless the delimiter is one of them). Blank
// records carry no row. The reader works on texts that hold whole records,
// as the batch reader hands them out, and never throws on bad input.
#ifndef PLOVRIN_TOOLS_CSV_RECORDS_H
#define PLOVRIN_TOOLS_CSV_RECORDS_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace plovrin::csv {

// The records of a text, in order, blank ones skipped.
class Records {
  public:
    Records(std::string_view text, char delimiter) : text_(text), delimiter_(delimiter) {}

    // Moves to the next record that is not blank; false at the end of the text.
    bool next();

    std::string_view record() const { return record_; }  // without its line ending
    std::size_t line() const { return line_; }           // line breaks before it in the text
    bool quoted() const { return quoted_; }              // whether it holds a quote

  private:
    std::string_view text_;
    char delimiter_;
    std::size_t pos_ = 0;
    std::string_view record_;
    std::size_t start_ = 0;
    std::size_t line_ = 0;
    std::size_t breaks_ = 0;  // line breaks inside the current record's quoted cells
    bool quoted_ = false;
    bool started_ = false;
};

// The cells of one record. Cells point into the record or, for quoted cells
// with doubled quotes, into `scratch`, which is reused from record to record.
class CellSplitter {
  public:
    explicit CellSplitter(char delimiter) : delimiter_(delimiter) {}

    // False when a quote is malformed; then problem() says how and
    // problem_column() gives the cell (from 1).
    bool split(std::string_view record, bool quoted, std::vector<std::string_view>& cells);

    const char* problem() const { return problem_; }
    std::size_t problem_column() const { return problem_column_; }

  private:
    bool split_quoted(std::string_view record, std::vector<std::string_view>& cells);

    char delimiter_;
    std::string scratch_;
    const char* problem_ = nullptr;
    std::size_t problem_column_ = 0;
};

// Line breaks inside quoted cells before cell `column` (from 1) of a record:
// with the record's line, the line on which that cell starts.
std::size_t line_breaks_before_cell(std::string_view record, char delimiter, std::size_t column);

// The cell as it can be shown in a message: quoted, cut short, with bytes
// that are not printable ASCII escaped.
std::string shown(std::string_view cell);

}  // namespace plovrin::csv

#endif
