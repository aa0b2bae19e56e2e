/*
 * Turns values, labels and CSV cells into text appended to the caller's string, and sends a
 * collected buffer to standard output. The append functions leave what the string already holds,
 * so a line is built by calling them in turn on the same buffer.
 */
#include "output/result_text.h"

#include <charconv>
#include <cstdint>
#include <cstring>

namespace plovrin::tool {

void append_number(std::string& out, double value) {
    // The shortest form of a double takes at most 24 characters, so the conversion cannot run out
    // of room.
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    out.append(text, written.ptr);
}

void append_bits(std::string& out, double value) {
    std::uint64_t pattern;
    std::memcpy(&pattern, &value, sizeof pattern);
    static const char hex[] = "0123456789ABCDEF";
    out += "0x";
    // Highest four bits first, so 1.0 gives 0x3FF0000000000000.
    for (int shift = 60; shift >= 0; shift -= 4) out += hex[(pattern >> shift) & 15];
}

void append_label(std::string& out, std::string_view label) {
    // A leading quote forces quoting, since a reader could not otherwise tell the label from an
    // escaped one. A backslash alone does not.
    bool plain = label.empty() || label.front() != '"';
    for (const char c : label) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) plain = false;
    }
    if (plain) {
        out += label;
        return;
    }
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (const char c : label) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                if (u < 0x20 || u == 0x7f) {
                    out += "\\x";
                    out += hex[u >> 4];
                    out += hex[u & 15];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

void append_csv_cell(std::string& out, std::string_view cell, char delimiter) {
    if (cell.find_first_of(std::string{delimiter, '"', '\n', '\r'}) == std::string_view::npos) {
        out += cell;
        return;
    }
    out += '"';
    for (const char c : cell) {
        // The cell a"b becomes "a""b".
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

bool Output::flush() {
    wrote_ = wrote_ || !text_.empty();
    const bool ok = std::fwrite(text_.data(), 1, text_.size(), stdout) == text_.size();
    // Emptied even after a failed write, so no text is sent twice.
    text_.clear();
    return ok && std::fflush(stdout) == 0;
}

void Output::flush_whole_lines() {
    const std::size_t lf = text_.rfind('\n');
    // Without a line feed nothing is kept; "a\nbc" leaves "a\n".
    text_.resize(lf == std::string::npos ? 0 : lf + 1);
    flush();
}

}  // namespace plovrin::tool
