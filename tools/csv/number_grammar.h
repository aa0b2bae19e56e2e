// The number grammar of the tool's cells and lists.
#ifndef PLOVRIN_TOOLS_CSV_NUMBER_GRAMMAR_H
#define PLOVRIN_TOOLS_CSV_NUMBER_GRAMMAR_H

#include <string_view>

namespace plovrin::csv {

enum class NumberStatus { ok, empty, not_a_number, out_of_range };

// Reads one cell as a double: a decimal number (optional sign, '+' included,
// fraction and exponent), or nan, inf, infinity with an optional sign in any
// case; spaces and tabs around it are ignored. Nothing else is a number.
// `value` is left alone unless the status is ok.
NumberStatus parse_number(std::string_view cell, double& value);

// Spaces and tabs around `text` removed.
std::string_view trim_blanks(std::string_view text);

}  // namespace plovrin::csv

#endif
