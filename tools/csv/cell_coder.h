// How a cell becomes the library's double, by the kind of its column:
// quantitative cells are numbers; binary cells are 0/1, yes/no, true/false
// or y/n in any case (or the two values the column's type names) as 1 and
// 0, or other numbers; every other nominal cell is a text level. Empty cells
// and the missing tokens are NaN on request.
#ifndef PLOVRIN_TOOLS_CSV_CELL_CODER_H
#define PLOVRIN_TOOLS_CSV_CELL_CODER_H

#include <string>
#include <string_view>

#include "csv/column_type.h"
#include "csv/table_layout.h"

namespace plovrin::csv {

enum class CellStatus {
    value,  // `value` holds the double
    level,  // a nominal text level: the trimmed cell, coded by the caller
    empty,  // an empty cell, refused
    not_a_number,
    out_of_range,
    not_binary,  // text that a binary column cannot read
};

// Whether the cell reads as missing: empty, or a missing token, when
// missing cells are NaN.
bool is_missing(std::string_view cell, const CellOptions& options);

// Whether `cell` (trimmed) is binary text of the column, and its value.
bool binary_text(std::string_view cell, const ColumnType& type, double& value);

CellStatus code_cell(std::string_view cell, const ColumnType& type, const CellOptions& options,
                     double& value);

// The message for a refused cell (after its position).
std::string refusal(CellStatus status, std::string_view cell, const ColumnType& type);

}  // namespace plovrin::csv

#endif
