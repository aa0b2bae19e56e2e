// What --types and --weights say about the columns: lists given on the
// command line or in a file (@FILE), by position or by column name, checked
// and then matched against the table's columns.
#ifndef PLOVRIN_TOOLS_COMMAND_LINE_COLUMN_LISTS_H
#define PLOVRIN_TOOLS_COMMAND_LINE_COLUMN_LISTS_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "csv/column_type.h"
#include "csv/table_layout.h"

namespace plovrin::tool {

// One item of --types: a type, for one column by position or by name. A
// binary type may name the column's two values as text (the first reads as
// 1, the second as 0).
struct TypeItem {
    std::string column;  // empty: by position
    csv::ColumnType type;
};

struct WeightItem {
    std::string column;  // empty: by position
    double weight = 1;
};

// The items of a list: `value`, or with a leading @ the text of that file.
// Items are separated by commas (and, in a file, by line breaks); blanks
// around an item are not part of it; blank lines of a file are skipped.
bool list_items(std::string_view value, const char* option, std::vector<std::string>& items,
                std::string& error);

bool parse_types(const std::vector<std::string>& items, std::vector<TypeItem>& types,
                 std::string& error);

// Weights as numbers; with `checked`, negative, NaN and infinite weights are
// refused, since they can make a result that reads as the undefined marker.
bool parse_weights(const std::vector<std::string>& items, bool checked,
                   std::vector<WeightItem>& weights, std::string& error);

// A type and a weight for each of the table's data columns: the positional
// lists must have one item per column; named items name data columns of the
// header (the rest quantitative, of weight 1).
bool resolve_types(const std::vector<TypeItem>& given, bool types_given, const csv::Layout& layout,
                   const std::string& input, std::vector<csv::ColumnType>& types,
                   std::string& error);
bool resolve_weights(const std::vector<WeightItem>& given, bool weights_given,
                     const csv::Layout& layout, const std::string& input,
                     std::vector<double>& weights, std::string& error);

}  // namespace plovrin::tool

#endif
