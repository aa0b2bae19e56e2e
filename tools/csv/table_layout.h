// The shape of a table, read from its first record: whether that record is
// a header, how many data columns there are and what they are called.
#ifndef PLOVRIN_TOOLS_CSV_TABLE_LAYOUT_H
#define PLOVRIN_TOOLS_CSV_TABLE_LAYOUT_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "csv/column_type.h"

namespace plovrin::csv {

enum class Header { detect, present, absent };

struct LayoutOptions {
    char delimiter = ',';
    Header header = Header::detect;
    bool labels = false;  // the first cell of every record labels the row
};

struct CellOptions {
    bool missing_is_nan = false;  // empty cells and missing tokens read as NaN
    std::vector<std::string> missing_tokens = {"NA", "N/A", "null", "?"};
};

struct Layout {
    bool header = false;
    std::size_t cells = 0;           // per record, the label included
    std::size_t columns = 0;         // data columns
    std::string label_name;          // the header's cell above the labels
    std::vector<std::string> names;  // the header's cells above the data columns
    // Detection read the first record as data, though it could be a header:
    // a label and cells that are all numbers or missing.
    bool could_be_header = false;
};

// Decides from the first record's cells. Detection takes the record for a
// header only when it is plainly one: some cell is text that no column of
// its type could hold, and no cell is a number. A record of numbers (or
// missing cells) is data. `types` is null when the columns' types are not
// known yet (then every column counts as quantitative). A labelled record
// of numbers is data too, but marked: a header of years or codes looks just
// the same. False with `error` set when the record could be either.
bool decide_layout(const std::vector<std::string_view>& cells, const LayoutOptions& options,
                   const CellOptions& cell_options, const std::vector<ColumnType>* types,
                   Layout& layout, std::string& error);

}  // namespace plovrin::csv

#endif
