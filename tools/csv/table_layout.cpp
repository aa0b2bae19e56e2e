/*
 * Settles whether a table's first record is a header by sorting its data cells into numbers,
 * names, texts that could be either, and missing ones, and then weighing the counts. An explicit
 * header option bypasses the sorting. The label cell takes no part in the vote, and names are
 * copied into the layout, so it does not depend on the record's text afterwards.
 */
#include "csv/table_layout.h"

#include <cstdint>

#include "csv/cell_coder.h"
#include "csv/number_grammar.h"

namespace plovrin::csv {

namespace {

enum class Looks { missing, number, name, either };

// What a first-row cell in a column of this type looks like.
Looks looks(std::string_view cell, const ColumnType& type, const CellOptions& options) {
    // Missing comes first, so that a token such as NA does not count as a name and turn a data row
    // into a header.
    if (cell.empty() || is_missing(cell, options)) return Looks::missing;
    double value;
    const NumberStatus status = parse_number(cell, value);
    // A number too large for a double is still written as a number, so it speaks for data.
    if (status == NumberStatus::ok || status == NumberStatus::out_of_range) return Looks::number;
    if (is_nominal(type.code)) return Looks::either;  // any text is a level
    if (is_binary(type.code) && binary_text(cell, type, value)) return Looks::either;
    return Looks::name;
}

}  // namespace

bool decide_layout(const std::vector<std::string_view>& cells, const LayoutOptions& options,
                   const CellOptions& cell_options, const std::vector<ColumnType>* types,
                   Layout& layout, std::string& error) {
    const std::size_t skip = options.labels ? 1 : 0;
    layout = Layout{};
    layout.cells = cells.size();
    // The subtraction is unsigned and would wrap for a labelled record without cells.
    layout.columns = cells.size() >= skip ? cells.size() - skip : 0;
    if (layout.columns > static_cast<std::size_t>(INT32_MAX)) {
        error = "more than " + std::to_string(INT32_MAX) + " data columns";
        return false;
    }
    // The types are indexed by column below, so a list of another length must not be used.
    if (types && types->size() != layout.columns)
        types = nullptr;  // refused later, with the counts

    bool header = options.header == Header::present;
    if (options.header == Header::detect) {
        std::size_t numbers = 0, names = 0, either = 0;
        const ColumnType quantitative;
        for (std::size_t j = 0; j < layout.columns; ++j) {
            switch (looks(cells[skip + j], types ? (*types)[j] : quantitative, cell_options)) {
                case Looks::number:
                    ++numbers;
                    break;
                case Looks::name:
                    ++names;
                    break;
                case Looks::either:
                    ++either;
                    break;
                case Looks::missing:
                    break;
            }
        }
        if (numbers > 0 && names > 0) {
            error =
                "the first row mixes numbers and text: say whether it is a header (--header) or "
                "data (--no-header)";
            return false;
        }
        if (names == 0 && numbers == 0 && either > 0) {
            error =
                "the first row could be a header or a row of text categories: say which (--header "
                "or --no-header)";
            return false;
        }
        // One name is enough, even beside cells that could be either; a row of missing cells alone
        // is data.
        header = names > 0;
        // Example: with labels, a first row of "country", 1990, 2000 has two numbers and no names,
        // so it is read as data and marked.
        layout.could_be_header = options.labels && numbers > 0 && names == 0 && either == 0;
    }
    layout.header = header;
    if (header) {
        if (options.labels && !cells.empty()) layout.label_name = std::string(cells[0]);
        for (std::size_t j = 0; j < layout.columns; ++j) layout.names.emplace_back(cells[skip + j]);
    }
    return true;
}

}  // namespace plovrin::csv
