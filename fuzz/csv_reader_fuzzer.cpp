// Fuzz target for the command-line tool's CSV reader. Any bytes must either
// give a table or an error, never a crash, a leak or undefined behaviour, and
// the outcome must not depend on how the input reaches the reader: all at
// once, in pieces of any size, or from a file. Every cell-like piece of the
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

#include "csv_reader.h"

namespace {

namespace csv = plovrin::csv;

[[noreturn]] void fail(const char* what, std::string_view input) {
    std::fprintf(stderr, "\n*** csv reader: %s\n    input (%zu bytes): ", what, input.size());
    for (unsigned char c : input.substr(0, 200)) {
        if (c >= 0x20 && c < 0x7F) std::fputc(c, stderr);
        else std::fprintf(stderr, "\\x%02x", c);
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
csv::Options decode_options(std::string_view& in) {
    auto take = [&in]() -> unsigned char {
        if (in.empty()) return 0;
        const unsigned char c = static_cast<unsigned char>(in.front());
        in.remove_prefix(1);
        return c;
    };
    csv::Options options;
    const unsigned char d = take();
    const char delimiters[] = {',', ',', ';', '\t', ' ', '|', '"', '\n', '\r'};
    options.delimiter = d % 10 < 9 ? delimiters[d % 10] : static_cast<char>(take());
    const unsigned char flags = take();
    const csv::Header headers[] = {csv::Header::detect, csv::Header::present, csv::Header::absent};
    options.header = headers[flags % 3];
    options.labels = flags & 0x04;
    options.empty_is_nan = flags & 0x08;
    if (flags & 0x10) {
        const unsigned char limits = take();
        options.max_rows = limits % 8;
        options.max_columns = limits / 8 % 8;
    }
    return options;
}

struct Outcome {
    bool ok = false;
    csv::Table table;
    csv::Error error;
};

void expect_same(const Outcome& x, const Outcome& y, const char* how, std::string_view input) {
    if (x.ok != y.ok) fail(how, input);
    if (!x.ok) {
        if (x.error.problem != y.error.problem || x.error.line != y.error.line ||
            x.error.column != y.error.column || x.error.message != y.error.message) {
            fail(how, input);
        }
        return;
    }
    const csv::Table& a = x.table;
    const csv::Table& b = y.table;
    if (a.rows != b.rows || a.columns != b.columns || a.column_names != b.column_names ||
        a.labels != b.labels || a.values.size() != b.values.size()) {
        fail(how, input);
    }
    for (std::size_t i = 0; i < a.values.size(); ++i) {
        if (bits(a.values[i]) != bits(b.values[i])) fail(how, input);
    }
}

Outcome whole(std::string_view text, const csv::Options& options) {
    Outcome out;
    out.ok = csv::parse(text, options, out.table, out.error);
    return out;
}

// Pieces whose sizes follow the text's own bytes, so that splits fall inside
// cells, quotes and line endings.
Outcome in_pieces(std::string_view text, const csv::Options& options, unsigned seed) {
    csv::Reader reader(options);
    Outcome out;
    std::size_t at = 0;
    bool going = true;
    while (going && at < text.size()) {
        seed = seed * 1103515245u + 12345u;
        const std::size_t size = std::min<std::size_t>(text.size() - at, seed >> 16 & 7);
        going = reader.feed(text.substr(at, size));
        at += size;
    }
    out.ok = going && reader.finish();
    if (out.ok) out.table = reader.take_table();
    else out.error = reader.error();
    return out;
}

Outcome from_file(std::string_view text, const csv::Options& options) {
    Outcome out;
    std::string copy(text);
    std::FILE* file = fmemopen(copy.data(), copy.size(), "r");
    if (!file) std::abort();
    out.ok = csv::read(file, options, out.table, out.error);
    std::fclose(file);
    return out;
}

void check_table(const Outcome& out, const csv::Options& options, std::string_view input) {
    if (!out.ok) {
        if (out.error.problem == csv::Problem::none || out.error.message.empty()) {
            fail("an error without a problem or a message", input);
        }
        return;
    }
    const csv::Table& t = out.table;
    if (t.rows == 0 || t.rows > options.max_rows || t.columns > options.max_columns) {
        fail("a table outside the limits", input);
    }
    if (t.values.size() != t.rows * t.columns) fail("values do not fill rows x columns", input);
    if (t.labels.size() != (options.labels ? t.rows : 0)) fail("one label per row expected", input);
    if (!t.column_names.empty() && t.column_names.size() != t.columns) {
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
    if (lower_equals(s, "nan") || lower_equals(s, "inf") || lower_equals(s, "infinity")) return true;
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
        if (status != csv::NumberStatus::not_a_number) fail("text outside the number grammar read", input);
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
    const csv::Options options = decode_options(text);
    const unsigned seed = size > 0 ? bytes[size - 1] : 0;

    const Outcome at_once = whole(text, options);
    check_table(at_once, options, input);
    expect_same(at_once, in_pieces(text, options, seed), "pieces read differently", input);
    expect_same(at_once, from_file(text, options), "a file read differently", input);
    check_numbers(text, options.delimiter, input);
    return 0;
}
