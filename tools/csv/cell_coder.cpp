/*
 * Turns one cell of text into a double, or into a status that says why there is none. The tests in
 * code_cell run in a fixed order: missing, empty, nominal, binary words, then the number grammar,
 * so a cell settled early never reaches a later test. A refused status can then go to refusal with
 * the same cell and type to be worded. No state is kept between cells.
 */
#include "csv/cell_coder.h"

#include <cmath>
#include <limits>

#include "csv/number_grammar.h"
#include "csv/records.h"

namespace plovrin::csv {

namespace {

// Folds only ASCII capitals, and only in `cell`, so `lower` must already be in lower case.
bool same_letters(std::string_view cell, std::string_view lower) {
    if (cell.size() != lower.size()) return false;
    for (std::size_t i = 0; i < cell.size(); ++i) {
        char c = cell[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i]) return false;
    }
    return true;
}

bool is_nan_text(std::string_view cell) {
    // One sign at most is dropped: "-NaN" is a NaN, while "+-nan" is not.
    if (!cell.empty() && (cell.front() == '+' || cell.front() == '-')) cell.remove_prefix(1);
    return same_letters(cell, "nan");
}

}  // namespace

bool is_missing(std::string_view cell, const CellOptions& options) {
    if (!options.missing_is_nan) return false;
    if (cell.empty()) return true;
    // Tokens match exactly, case included: the token "NA" does not cover "na".
    for (const std::string& token : options.missing_tokens) {
        if (cell == token) return true;
    }
    return false;
}

bool binary_text(std::string_view cell, const ColumnType& type, double& value) {
    // Named values replace the built-in words and keep their case: with YES and NO named, "yes"
    // returns false.
    if (!type.one.empty()) {
        if (cell == type.one || cell == type.zero) {
            value = cell == type.one ? 1.0 : 0.0;
            return true;
        }
        return false;
    }
    static constexpr std::string_view ones[] = {"yes", "true", "y"};
    static constexpr std::string_view zeros[] = {"no", "false", "n"};
    for (std::size_t k = 0; k < 3; ++k) {
        if (same_letters(cell, ones[k])) {
            value = 1.0;
            return true;
        }
        if (same_letters(cell, zeros[k])) {
            value = 0.0;
            return true;
        }
    }
    return false;
}

CellStatus code_cell(std::string_view cell, const ColumnType& type, const CellOptions& options,
                     double& value) {
    if (is_missing(cell, options)) {
        value = std::numeric_limits<double>::quiet_NaN();
        return CellStatus::value;
    }
    if (cell.empty()) return CellStatus::empty;
    if (is_nominal(type.code)) {
        // A cell that reads as NaN is missing, as a NaN code is in the
        // library: a mismatch even against another NaN.
        if (is_nan_text(cell)) {
            value = std::numeric_limits<double>::quiet_NaN();
            return CellStatus::value;
        }
        return CellStatus::level;
    }
    // Words come before numbers because a column may name digits: if `zero` is "2", the cell "2"
    // must give 0.0, not 2.0. Without named values, "0" and "1" match no word and are read by
    // parse_number, which also lets "2" through as 2.0.
    if (is_binary(type.code) && binary_text(cell, type, value)) return CellStatus::value;
    switch (parse_number(cell, value)) {
        case NumberStatus::ok:
            return CellStatus::value;
        case NumberStatus::out_of_range:
            return CellStatus::out_of_range;
        // Reached by a cell of blanks alone, which passes the empty test above but is trimmed to
        // nothing by parse_number.
        case NumberStatus::empty:
            return CellStatus::empty;
        case NumberStatus::not_a_number:
            break;
    }
    return is_binary(type.code) ? CellStatus::not_binary : CellStatus::not_a_number;
}

std::string refusal(CellStatus status, std::string_view cell, const ColumnType& type) {
    switch (status) {
        case CellStatus::empty:
            return "empty cell (--missing nan reads empty cells as NaN)";
        case CellStatus::out_of_range:
            return shown(cell) + " is beyond the range of a double";
        case CellStatus::not_binary:
            if (!type.one.empty()) {
                return shown(cell) + " is neither " + shown(type.one) + " nor " + shown(type.zero) +
                       ", the values of this binary column, nor a number";
            }
            return shown(cell) +
                   " is not a binary value (0/1, yes/no, true/false or y/n); other text belongs in "
                   "a nominal column, or in a binary one whose type names its two values, as "
                   "sym:YES/NO";
        default:
            return shown(cell) + " is not a number";
    }
}

}  // namespace plovrin::csv
