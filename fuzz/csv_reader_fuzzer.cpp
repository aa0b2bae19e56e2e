// Fuzz target for the command-line tool's table reader. Any bytes must
// either give a table or an error, never a crash, a leak or undefined
// behaviour, and the outcome must not depend on how the input is cut into
// chunks or on how many threads parse them. Every cell-like piece of the
// input is also checked against the number grammar the reader documents and
// against the C library's correctly rounded conversion.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "csv/number_grammar.h"
#include "table_text.h"

namespace {

namespace csv = plovrin::csv;

[[noreturn]] void fail(const char* what, std::string_view input) {
    std::fprintf(stderr, "\n*** csv reader: %s\n    input (%zu bytes): ", what, input.size());
    for (unsigned char c : input.substr(0, 200)) {
        if (c >= 0x20 && c < 0x7F)
            std::fputc(c, stderr);
        else
            std::fprintf(stderr, "\\x%02x", c);
    }
    std::fputc('\n', stderr);
    std::abort();
}

std::uint64_t bits(double x) {
    std::uint64_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}

// The first bytes choose the options; the rest is the text.
struct Choice {
    csv::LayoutOptions layout;
    csv::CellOptions cells;
    std::vector<csv::ColumnType> types;
    std::size_t batch = 1;
};

Choice decode_options(std::string_view& in) {
    auto take = [&in]() -> unsigned char {
        if (in.empty()) return 0;
        const unsigned char c = static_cast<unsigned char>(in.front());
        in.remove_prefix(1);
        return c;
    };
    Choice c;
    const unsigned char d = take();
    const char delimiters[] = {',', ',', ';', '\t', ' ', '|', 'x'};
    c.layout.delimiter = d % 8 < 7 ? delimiters[d % 8] : static_cast<char>(take());
    const unsigned char flags = take();
    const csv::Header headers[] = {csv::Header::detect, csv::Header::present, csv::Header::absent};
    c.layout.header = headers[flags % 3];
    c.layout.labels = flags & 0x04;
    c.cells.missing_is_nan = flags & 0x08;
    // Two bits a column for up to four columns: quantitative, nominal,
    // symmetric binary, or asymmetric binary naming its values.
    const unsigned char kinds = take();
    for (int j = 0; j < 4; ++j) {
        csv::ColumnType t;
        switch ((kinds >> (2 * j)) & 3) {
            case 0:
                t.code = PLOVRIN_QUANTITATIVE;
                break;
            case 1:
                t.code = PLOVRIN_NOMINAL;
                break;
            case 2:
                t.code = PLOVRIN_SYMMETRIC_BINARY;
                break;
            default:
                t.code = PLOVRIN_ASYMMETRIC_BINARY;
                t.one = "a";
                t.zero = "b";
                break;
        }
        c.types.push_back(t);
    }
    c.batch = 1 + take() % 64;
    return c;
}

void expect_same(const csv::TableText& x, const csv::TableText& y, const char* how,
                 std::string_view input) {
    if (x.ok != y.ok) fail(how, input);
    // Error messages start with the temporary file's name.
    const auto message = [](const std::string& e) {
        return e.substr(std::min(e.find(':'), e.size()));
    };
    if (!x.ok) {
        if (message(x.error) != message(y.error)) fail(how, input);
        return;
    }
    if (x.values != y.values || x.labels != y.labels || x.rows != y.rows ||
        x.odd_binary != y.odd_binary || x.layout.names != y.layout.names) {
        fail(how, input);
    }
}

void check_table(const csv::TableText& t, const Choice& c, std::string_view input) {
    if (!t.ok) {
        if (t.error.empty()) fail("an error without a message", input);
        return;
    }
    if (t.values.size() != t.rows * t.layout.columns)
        fail("values do not fill rows x columns", input);
    if (t.labels.size() != (c.layout.labels ? t.rows : 0))
        fail("one label per row expected", input);
    if (t.layout.header && t.layout.names.size() != t.layout.columns) {
        fail("one header name per data column expected", input);
    }
}

// The documented grammar, written independently: optional blanks, an
// optional sign, then a decimal number with optional fraction and exponent,
// or nan, inf or infinity in any case, then optional blanks.
bool is_number_text(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) s.remove_prefix(1);
    auto lower_equals = [](std::string_view x, const char* word) {
        if (x.size() != std::strlen(word)) return false;
        for (std::size_t i = 0; i < x.size(); ++i) {
            if (std::tolower(static_cast<unsigned char>(x[i])) != word[i]) return false;
        }
        return true;
    };
    if (lower_equals(s, "nan") || lower_equals(s, "inf") || lower_equals(s, "infinity"))
        return true;
    auto digits = [&s]() {
        std::size_t n = 0;
        while (n < s.size() && s[n] >= '0' && s[n] <= '9') ++n;
        s.remove_prefix(n);
        return n;
    };
    std::size_t mantissa = digits();
    if (!s.empty() && s.front() == '.') {
        s.remove_prefix(1);
        mantissa += digits();
    }
    if (mantissa == 0) return false;
    if (!s.empty() && (s.front() == 'e' || s.front() == 'E')) {
        s.remove_prefix(1);
        if (!s.empty() && (s.front() == '+' || s.front() == '-')) s.remove_prefix(1);
        if (digits() == 0) return false;
    }
    return s.empty();
}

bool is_blank_text(std::string_view s) {
    return s.find_first_not_of(" \t") == std::string_view::npos;
}

void check_number(std::string_view cell, std::string_view input) {
    double value = 0;
    const csv::NumberStatus status = csv::parse_number(cell, value);
    if (is_blank_text(cell)) {
        if (status != csv::NumberStatus::empty) fail("a blank cell is not empty", input);
        return;
    }
    const bool number = is_number_text(cell);
    if (!number) {
        if (status != csv::NumberStatus::not_a_number)
            fail("text outside the number grammar read", input);
        return;
    }
    if (status == csv::NumberStatus::not_a_number || status == csv::NumberStatus::empty) {
        fail("a number of the grammar refused", input);
    }
    const std::string text(cell);
    errno = 0;
    const double expected = std::strtod(text.c_str(), nullptr);
    if (status == csv::NumberStatus::out_of_range) {
        if (errno != ERANGE) fail("a number in range called out of range", input);
        return;
    }
    if (bits(value) != bits(expected)) fail("a number read differs from strtod", input);
}

// Cells as the raw text splits them, quotes and all; quoted cells simply
// exercise the not-a-number path.
void check_numbers(std::string_view text, char delimiter, std::string_view input) {
    std::size_t checked = 0;
    while (checked < 64) {
        const std::size_t end = text.find_first_of(std::string{delimiter, '\n', '\r'});
        check_number(text.substr(0, end), input);
        ++checked;
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(bytes), size);
    std::string_view text = input;
    const Choice c = decode_options(text);
    const std::string table(text);

    const csv::TableText whole = csv::read_text(table, c.layout, c.cells, c.types);
    check_table(whole, c, input);
    expect_same(whole, csv::read_text(table, c.layout, c.cells, c.types, c.batch, 3, 1),
                "small chunks read differently", input);
    expect_same(whole, csv::read_text(table, c.layout, c.cells, c.types, c.batch, 3, 3),
                "chunks parsed by threads read differently", input);
    check_numbers(text, c.layout.delimiter, input);
    return 0;
}
