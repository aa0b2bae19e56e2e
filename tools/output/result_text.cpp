#include "output/result_text.h"

#include "output/number_text.h"

namespace plovrin::tool {

void append_number(std::string& out, double value) {
    const std::size_t at = out.size();
    out.resize(at + number_room);
    out.resize(static_cast<std::size_t>(write_number(out.data() + at, value) - out.data()));
}

void append_bits(std::string& out, double value) {
    const std::size_t at = out.size();
    out.resize(at + bits_length);
    write_bits(out.data() + at, value);
}

void append_label(std::string& out, std::string_view label) {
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
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

bool Output::flush() {
    wrote_ = wrote_ || !text_.empty();
    const bool ok = std::fwrite(text_.data(), 1, text_.size(), stdout) == text_.size();
    text_.clear();
    return ok && std::fflush(stdout) == 0;
}

bool Output::write_spans(const platform::Span* spans, std::size_t count) {
    if (!flush()) return false;
    for (std::size_t i = 0; i < count && !wrote_; ++i) wrote_ = spans[i].size > 0;
    return platform::write_spans(spans, count);
}

void Output::flush_whole_lines() {
    const std::size_t lf = text_.rfind('\n');
    text_.resize(lf == std::string::npos ? 0 : lf + 1);
    flush();
}

}  // namespace plovrin::tool
