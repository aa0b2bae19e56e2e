// A streaming reader for numeric CSV tables: one observation per row, one
// variable per column, an optional header row and an optional label column.
// Values land in a column-major buffer as they are read, so a file is read in
// one pass however large it is. Any input either yields a table or an error
// with its line and column; the reader never throws on bad input.
#ifndef PLOVRIN_TOOLS_CSV_READER_H
#define PLOVRIN_TOOLS_CSV_READER_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace plovrin::csv {

enum class Header { detect, present, absent };

struct Options {
    char delimiter = ',';
    // detect: the first row is a header when one of its data cells is
    // neither a number nor empty.
    Header header = Header::detect;
    // The first cell of every row is the row's label, not a value.
    bool labels = false;
    // An empty cell reads as a quiet NaN instead of being an error.
    bool empty_is_nan = false;
    // Rows and data columns beyond these counts are an error.
    std::size_t max_rows = INT32_MAX;
    std::size_t max_columns = INT32_MAX;
};

struct Table {
    std::size_t rows = 0;
    std::size_t columns = 0;                // data columns (the label column excluded)
    std::vector<double> values;             // column-major: value (i, j) at i + j * rows
    std::vector<std::string> column_names;  // header cells of the data columns, if a header
    std::vector<std::string> labels;        // one per row when labels are on
};

enum class Problem {
    none,
    bad_delimiter,     // the delimiter is a quote, CR or LF
    not_a_number,
    out_of_range,      // a number beyond the range of a double
    empty_cell,
    ragged_row,        // a row whose cell count differs from the first row's
    bad_quotes,        // text after a closing quote, a quote inside an unquoted cell, or an unclosed quote
    too_many_rows,
    too_many_columns,
    no_data_rows,
    read_failed,       // the file could not be read to its end
};

struct Error {
    Problem problem = Problem::none;
    std::size_t line = 0;    // from 1; 0 when the error concerns the input as a whole
    std::size_t column = 0;  // cell position in the row, from 1 (the label column counts); 0 for the whole row
    std::string message;     // says what is wrong, without the position
};

// Push parser: feed the input in pieces of any size (a piece may end inside
// a cell, a quoted cell or a line ending), then call finish().
class Reader {
public:
    explicit Reader(Options options);

    // False once an error has been found; later calls do nothing.
    bool feed(std::string_view piece);
    // Ends the input. False on error, including an input with no data rows.
    bool finish();

    const Error& error() const { return error_; }
    // The table read, after finish() returned true; leaves the reader empty.
    Table take_table();

private:
    bool record(std::string_view text);
    bool first_record(std::string_view text);
    bool data_record(std::string_view text);
    bool fail(Problem problem, std::size_t column, std::string message);
    bool add_value(std::size_t column, std::string_view cell);

    Options options_;
    Error error_;
    bool failed_ = false;
    bool finished_ = false;

    std::string pending_;      // the unfinished record carried between pieces
    bool in_quotes_ = false;   // quote state at the end of pending_
    std::size_t line_ = 1;     // line where the record being read starts
    std::size_t record_lines_ = 0;  // line breaks inside the current record's quoted cells
    std::size_t cell_line_ = 1;     // line of the cell being parsed

    bool shape_known_ = false;
    std::size_t cells_ = 0;    // cells per row, label included
    std::vector<std::vector<double>> columns_;
    Table table_;
    std::string scratch_;
};

enum class NumberStatus { ok, empty, not_a_number, out_of_range };

// Reads one cell as a double: a decimal number (optional sign, '+' included,
// fraction and exponent), or nan, inf, infinity with an optional sign in any
// case; spaces and tabs around it are ignored. Nothing else is a number.
NumberStatus parse_number(std::string_view cell, double& value);

// The whole input at once.
bool parse(std::string_view text, const Options& options, Table& table, Error& error);

// Streams an open file in pieces until its end. A read error is reported as
// an error with line 0 and the system's message.
bool read(std::FILE* file, const Options& options, Table& table, Error& error);

}  // namespace plovrin::csv

#endif
