// How results are written: numbers with the fewest digits that read back to
// the same double (or as 64-bit patterns), labels so that every result stays
// one line of tab-separated fields, and cells of the square CSV.
#ifndef PLOVRIN_TOOLS_OUTPUT_RESULT_TEXT_H
#define PLOVRIN_TOOLS_OUTPUT_RESULT_TEXT_H

#include <cstdio>
#include <string>
#include <string_view>

namespace plovrin::tool {

void append_number(std::string& out, double value);
// "0x" and the 16 hexadecimal digits of the value's bits.
void append_bits(std::string& out, double value);

// The rest of a result line after the row's name: a tab and the value, with
// a tab and its bits when asked for, and the line feed. Inline: it is
// written once for every row of a streamed task.
inline void append_result(std::string& out, double value, bool bits) {
    out += '\t';
    append_number(out, value);
    if (bits) {
        out += '\t';
        append_bits(out, value);
    }
    out += '\n';
}

// A label as it is, unless it starts with a double quote or holds a tab, a
// line break or another control character: then in double quotes, with
// \" \\ \t \n \r and \xHH escapes.
void append_label(std::string& out, std::string_view label);

// A CSV cell: in double quotes, with quotes doubled, when it holds the
// delimiter, a quote or a line break.
void append_csv_cell(std::string& out, std::string_view cell, char delimiter);

// Standard output in large writes.
class Output {
  public:
    std::string& text() { return text_; }
    // Writes the text once it is large; false when writing fails.
    bool maybe_flush() { return text_.size() < (1u << 16) || flush(); }
    bool flush();
    // After a run was cut short: writes the text up to its last whole line
    // and drops the rest.
    void flush_whole_lines();
    // Whether any text has reached standard output.
    bool wrote() const { return wrote_; }

  private:
    std::string text_;
    bool wrote_ = false;
};

}  // namespace plovrin::tool

#endif
