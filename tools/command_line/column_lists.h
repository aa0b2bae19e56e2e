// What --types and --weights say about the columns: lists given on the
// command line or in a file (@FILE), by position or by column name, checked
// and then matched against the table's columns.
#ifndef PLOVRIN_TOOLS_COLUMN_LISTS_H
#define PLOVRIN_TOOLS_COLUMN_LISTS_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plovrin::tool {

// One item of --types: a kind, for one column by position or by name. A
// binary kind may name the column's two values as text (the first reads as
// 1, the second as 0).
struct ColumnType {
    std::string column;  // empty: by position
    std::int32_t code = 4;
    std::string one, zero;  // both empty unless named
};

struct ColumnWeight {
    std::string column;  // empty: by position
    double weight = 1;
};

// The items of a list: `value`, or with a leading @ the text of that file.
// Items are separated by commas (and, in a file, by line breaks); blanks
// around an item are not part of it; blank lines of a file are skipped.
bool list_items(std::string_view value, const char* option, std::vector<std::string>& items,
                std::string& error);

bool parse_types(const std::vector<std::string>& items, std::vector<ColumnType>& types, std::string& error);

// Weights as numbers; with `checked`, negative, NaN and infinite weights are
// refused, since they can make a result that reads as the undefined marker.
bool parse_weights(const std::vector<std::string>& items, bool checked, std::vector<ColumnWeight>& weights,
                   std::string& error);

// The kind of a type code in words, for messages.
const char* kind_name(std::int32_t code);
inline bool is_binary(std::int32_t code) { return code <= 2; }

// A type and a weight for each of the table's columns: the positional lists
// must have one item per column; named items name columns of the header
// (the rest quantitative, of weight 1). `names` is empty without a header.
bool resolve_types(const std::vector<ColumnType>& given, bool types_given, const std::vector<std::string>& names,
                   std::size_t columns, const std::string& input, std::vector<ColumnType>& types,
                   std::string& error);
bool resolve_weights(const std::vector<ColumnWeight>& given, bool weights_given,
                     const std::vector<std::string>& names, std::size_t columns, const std::string& input,
                     std::vector<double>& weights, std::string& error);

}  // namespace plovrin::tool

#endif
