/*
 * Turns the text of a column list into one type or weight per column of the table, in three
 * stages. The text, inline or from a file, is first cut into trimmed items; these are then parsed
 * into a value with an optional column name; last, once the table's layout is known, they are
 * matched to its columns. The parsing stage refuses lists that mix named and positional items, and
 * the matching stage relies on that by looking at the first item alone. Each stage reports failure
 * by returning false with a message that names the option.
 */
#include "command_line/column_lists.h"

#include <charconv>
#include <cmath>
#include <map>

#include "csv/number_grammar.h"
#include "platform/input_file.h"

namespace plovrin::tool {

namespace {

// Appends, so that a file can be split line by line into one list. The items are copies, since the
// text of a file is gone when list_items returns. Empty text still gives one empty item, which is
// why list_items does not pass it on.
void split_commas(std::string_view text, std::vector<std::string>& items) {
    for (;;) {
        const std::size_t comma = text.find(',');
        items.emplace_back(csv::trim_blanks(text.substr(0, comma)));
        if (comma == std::string_view::npos) return;
        text.remove_prefix(comma + 1);
    }
}

bool kind_code(std::string_view kind, std::int32_t& code) {
    if (kind == "asym") {
        code = PLOVRIN_ASYMMETRIC_BINARY;
    } else if (kind == "sym") {
        code = PLOVRIN_SYMMETRIC_BINARY;
    } else if (kind == "nominal") {
        code = PLOVRIN_NOMINAL;
    } else if (kind == "quant") {
        code = PLOVRIN_QUANTITATIVE;
    } else {
        // Any 32-bit integer passes, negative ones too, provided the number reaches the end of the
        // text: "3a" is refused although from_chars reads a 3.
        const auto [end, ec] = std::from_chars(kind.data(), kind.data() + kind.size(), code);
        return !kind.empty() && ec == std::errc{} && end == kind.data() + kind.size();
    }
    return true;
}

// "NAME=REST" gives the name; an item without '=' is by position.
void split_name(std::string_view item, std::string& column, std::string_view& rest) {
    // "age = quant" gives "age" and "quant". A text such as "=quant" gives an empty name, which
    // looks like an item by position, so the parsers test for that '=' themselves.
    const std::size_t eq = item.find('=');
    if (eq == std::string_view::npos) {
        column.clear();
        rest = item;
    } else {
        column = std::string(csv::trim_blanks(item.substr(0, eq)));
        rest = csv::trim_blanks(item.substr(eq + 1));
    }
}

template <class Item>
bool check_naming(const std::vector<Item>& items, const char* option, std::string& error) {
    std::map<std::string, int> seen;
    bool named = false, positional = false;
    for (const Item& s : items) {
        (s.column.empty() ? positional : named) = true;
        // The count before the increment is 0 at a name's first item and 1 at its second, where
        // the error is raised.
        if (!s.column.empty() && seen[s.column]++ == 1) {
            error = std::string(option) + " names column \"" + s.column + "\" twice";
            return false;
        }
    }
    if (named && positional) {
        error = std::string(option) + " mixes items by position and items by column name";
        return false;
    }
    return true;
}

std::string columns_of(const std::string& input, std::size_t columns) {
    return input + " has " + std::to_string(columns) + " data column" + (columns == 1 ? "" : "s");
}

// The position of each named column; false for a name that is not one
// data column of the header.
template <class Item>
bool named_positions(const std::vector<Item>& items, const char* option, const csv::Layout& layout,
                     const std::string& input, std::vector<std::size_t>& at, std::string& error) {
    const std::vector<std::string>& names = layout.names;
    if (!layout.header) {
        error = std::string(option) + " names columns, but " + input + " has no header row";
        return false;
    }
    for (const Item& s : items) {
        // found keeps the first match and count tells the rest: 0 is a missing name, more than 1
        // an ambiguous one, since a header may repeat a name.
        std::size_t found = names.size(), count = 0;
        for (std::size_t j = 0; j < names.size(); ++j) {
            if (names[j] == s.column) {
                if (count++ == 0) found = j;
            }
        }
        // Tested only when no data column matches, so a data column that shares the label column's
        // name is still found.
        if (count == 0 && !layout.label_name.empty() && s.column == layout.label_name) {
            error = std::string(option) + " names column \"" + s.column + "\", which is the " +
                    "label column of " + input + " (--labels), not a data column";
            return false;
        }
        if (count == 0) {
            error = std::string(option) + " names column \"" + s.column + "\", which " + input +
                    " does not have";
            return false;
        }
        if (count > 1) {
            error = std::string(option) + " names column \"" + s.column + "\", which " + input +
                    " has more than once";
            return false;
        }
        at.push_back(found);
    }
    return true;
}

// One value for each of the table's columns from a list: by position, one
// item per column; by name, the named columns, the others keeping `rest`.
template <class Item, class Value>
bool resolve(const std::vector<Item>& given, bool listed, Value Item::*field, const Value& rest,
             const char* option, const csv::Layout& layout, const std::string& input,
             std::vector<Value>& values, std::string& error) {
    const std::size_t columns = layout.columns;
    // Done before the early return, so values has one entry per column even without a list.
    values.assign(columns, rest);
    if (!listed) return true;
    // check_naming has made the items uniform, so the first one speaks for the list. A given but
    // empty list counts as positional and fails unless the table has no data columns.
    if (given.empty() || given.front().column.empty()) {
        if (given.size() != columns) {
            error = std::string(option) + " has " + std::to_string(given.size()) +
                    (given.size() == 1 ? " entry" : " entries") + " but " +
                    columns_of(input, columns);
            return false;
        }
        for (std::size_t j = 0; j < columns; ++j) values[j] = given[j].*field;
        return true;
    }
    std::vector<std::size_t> at;
    if (!named_positions(given, option, layout, input, at, error)) return false;
    // at[k] is the column of given[k]. For columns a, b, c and the weights "c=2", at is {2} and
    // the result is 1, 1, 2.
    for (std::size_t k = 0; k < given.size(); ++k) values[at[k]] = given[k].*field;
    return true;
}

}  // namespace

bool list_items(std::string_view value, const char* option, std::vector<std::string>& items,
                std::string& error) {
    items.clear();
    if (value.empty() || value.front() != '@') {
        if (!value.empty()) split_commas(value, items);
        return true;
    }
    std::string text;
    if (!platform::read_whole_file(std::string(value.substr(1)), text, error)) {
        error = std::string(option) + " " + error;
        return false;
    }
    std::string_view rest = text;
    // A UTF-8 byte order mark would otherwise become part of the first item, and its type or
    // column name would not match.
    if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);
    while (!rest.empty()) {
        const std::size_t lf = rest.find('\n');
        std::string_view line = rest.substr(0, lf);
        rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // A blank line would add an empty item. A comma at the end of a line does add one, as the
        // line break already separates: "a," followed by a line "b" gives "a", "" and "b".
        if (!csv::trim_blanks(line).empty()) split_commas(line, items);
    }
    return true;
}

bool parse_types(const std::vector<std::string>& items, std::vector<TypeItem>& types,
                 std::string& error) {
    types.clear();
    for (const std::string& item : items) {
        // "smoker=sym:YES/NO" is split at '=' into the name and "sym:YES/NO", then at ':' into the
        // kind and the two values, then at '/' into one = "YES" and zero = "NO".
        TypeItem t;
        std::string_view kind;
        split_name(item, t.column, kind);
        std::string_view values;
        const std::size_t colon = kind.find(':');
        if (colon != std::string_view::npos) {
            values = csv::trim_blanks(kind.substr(colon + 1));
            kind = csv::trim_blanks(kind.substr(0, colon));
        }
        if (item.find('=') != std::string::npos && t.column.empty()) {
            error = "--types item \"" + item + "\" has no column name before '='";
            return false;
        }
        if (!kind_code(kind, t.type.code)) {
            error = "unknown type \"" + std::string(kind) +
                    "\" in --types (asym, sym, nominal, quant or a 32-bit integer code)";
            return false;
        }
        if (colon != std::string_view::npos) {
            const std::size_t slash = values.find('/');
            // Both cases share a message: "quant:a/b" has values where none are allowed, and
            // "sym:yes" lacks the second one.
            if (!csv::is_binary(t.type.code) || slash == std::string_view::npos) {
                error = "--types item \"" + item +
                        "\": only a binary type names its two values, as sym:YES/NO";
                return false;
            }
            // The first '/' separates, so a further one belongs to the value read as 0.
            t.type.one = std::string(csv::trim_blanks(values.substr(0, slash)));
            t.type.zero = std::string(csv::trim_blanks(values.substr(slash + 1)));
            if (t.type.one.empty() || t.type.zero.empty() || t.type.one == t.type.zero) {
                error = "--types item \"" + item + "\" needs two different values, as sym:YES/NO";
                return false;
            }
        }
        types.push_back(std::move(t));
    }
    // Naming is checked last, so a bad item is reported before a repeated name or a mixed list.
    return check_naming(types, "--types", error);
}

bool parse_weights(const std::vector<std::string>& items, bool checked,
                   std::vector<WeightItem>& weights, std::string& error) {
    weights.clear();
    for (const std::string& item : items) {
        WeightItem w;
        std::string_view number;
        split_name(item, w.column, number);
        if (item.find('=') != std::string::npos && w.column.empty()) {
            error = "--weights item \"" + item + "\" has no column name before '='";
            return false;
        }
        const csv::NumberStatus status = csv::parse_number(number, w.weight);
        if (status == csv::NumberStatus::out_of_range) {
            error = "weight \"" + std::string(number) +
                    "\" in --weights is beyond the range of a double";
            return false;
        }
        if (status != csv::NumberStatus::ok) {
            error = "weight \"" + std::string(number) + "\" in --weights is not a number";
            return false;
        }
        // Written as a negated >= so that NaN, for which the comparison is false, is refused too.
        // Zero passes.
        if (checked && !(w.weight >= 0 && std::isfinite(w.weight))) {
            error =
                "weight \"" + std::string(number) +
                "\" in --weights is negative, NaN or infinite, which can make a result read as the "
                "undefined marker -1 (--raw-weights passes it on)";
            return false;
        }
        weights.push_back(std::move(w));
    }
    return check_naming(weights, "--weights", error);
}

bool resolve_types(const std::vector<TypeItem>& given, bool types_given, const csv::Layout& layout,
                   const std::string& input, std::vector<csv::ColumnType>& types,
                   std::string& error) {
    return resolve(given, types_given, &TypeItem::type, csv::ColumnType{}, "--types", layout, input,
                   types, error);
}

bool resolve_weights(const std::vector<WeightItem>& given, bool weights_given,
                     const csv::Layout& layout, const std::string& input,
                     std::vector<double>& weights, std::string& error) {
    return resolve(given, weights_given, &WeightItem::weight, 1.0, "--weights", layout, input,
                   weights, error);
}

}  // namespace plovrin::tool
