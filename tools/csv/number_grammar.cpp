#include "csv/number_grammar.h"

#include <charconv>
#include <cstdint>
#include <system_error>

namespace plovrin::csv {

std::string_view trim_blanks(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return s.substr(b, e - b);
}

namespace {

// Plain decimals of at most 15 digits: the digits make
// an integer that a double holds exactly, and so does the power of ten, so
// one division gives the correctly rounded value.
bool short_decimal(std::string_view s, double& value) {
    static const double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                    1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                    1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const bool negative = !s.empty() && s.front() == '-';
    if (negative) s.remove_prefix(1);
    // Shape first, so that long numbers leave at once for the full reader.
    if (s.empty() || s.size() > 16) return false;
    const std::size_t point = s.find('.');
    const std::size_t count = point == std::string_view::npos ? s.size() : s.size() - 1;
    const std::size_t places = point == std::string_view::npos ? 0 : s.size() - 1 - point;
    if (count == 0 || count > 15) return false;
    std::uint64_t digits = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (i == point) continue;
        const auto d = static_cast<unsigned char>(s[i] - '0');
        if (d > 9) return false;
        digits = digits * 10 + d;
    }
    const double magnitude = static_cast<double>(digits) / powers[places];
    value = negative ? -magnitude : magnitude;
    return true;
}

}  // namespace

NumberStatus parse_number(std::string_view cell, double& value) {
    std::string_view s = trim_blanks(cell);
    if (s.empty()) return NumberStatus::empty;
    // A plus sign is accepted once, before a number without a sign of its own.
    if (s.front() == '+') {
        s.remove_prefix(1);
        if (s.empty() || s.front() == '+' || s.front() == '-') return NumberStatus::not_a_number;
    }
    if (short_decimal(s, value)) return NumberStatus::ok;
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
