#include "number_text.h"

#include <charconv>
#include <system_error>

namespace plovrin::csv {

std::string_view trim_blanks(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return s.substr(b, e - b);
}

NumberStatus parse_number(std::string_view cell, double& value) {
    std::string_view s = trim_blanks(cell);
    if (s.empty()) return NumberStatus::empty;
    // A plus sign is accepted once, before a number without a sign of its own.
    if (s.front() == '+') {
        s.remove_prefix(1);
        if (s.empty() || s.front() == '+' || s.front() == '-') return NumberStatus::not_a_number;
    }
    double parsed = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), parsed);
    if (end != s.data() + s.size()) return NumberStatus::not_a_number;
    // from_chars also reads "nan(chars)"; a parenthesis is never part of a
    // number here, and only a NaN can have consumed one.
    if (parsed != parsed && s.back() == ')') return NumberStatus::not_a_number;
    if (ec == std::errc::result_out_of_range) return NumberStatus::out_of_range;
    if (ec != std::errc{}) return NumberStatus::not_a_number;
    value = parsed;
    return NumberStatus::ok;
}

}  // namespace plovrin::csv
