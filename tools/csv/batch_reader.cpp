#include "csv/batch_reader.h"

#include <cstring>

namespace plovrin::csv {

namespace {

// Where the last record of `text` that is known to be whole ends (just past
// its line feed), scanning from `from` with the quote state `in_quotes` that
// holds there; 0 when no record ends. The state at the end is left behind.
std::size_t last_record_end(const std::string& text, std::size_t from, bool& in_quotes) {
    const char* p = text.data();
    const std::size_t n = text.size();
    if (!in_quotes && !std::memchr(p + from, '"', n - from)) {
        for (std::size_t i = n; i > from; --i) {
            if (p[i - 1] == '\n') return i;
        }
        return 0;
    }
    std::size_t end = 0;
    for (std::size_t i = from; i < n; ++i) {
        if (p[i] == '"') {
            in_quotes = !in_quotes;
        } else if (p[i] == '\n' && !in_quotes) {
            end = i + 1;
        }
    }
    return end;
}

}  // namespace

bool BatchReader::next(Batch& batch) {
    if (at_end_ && carry_.empty()) return false;
    batch.text.swap(carry_);
    carry_.clear();
    std::string& text = batch.text;
    bool in_quotes = false;
    std::size_t scanned = 0;  // bytes of text whose quote state is known
    std::size_t whole = 0;    // end of the last whole record found so far
    while (!at_end_) {
        const std::size_t had = text.size();
        text.resize(had + target_);
        const std::size_t got = input_.read(text.data() + had, target_);
        text.resize(had + got);
        consumed_ += got;
        if (got < target_) at_end_ = true;
        if (at_start_ && (text.size() >= 3 || at_end_)) {
            at_start_ = false;
            if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
                text.erase(0, 3);
            }
        }
        if (at_start_) continue;
        const std::size_t found = last_record_end(text, scanned, in_quotes);
        if (found > 0) whole = found;
        scanned = text.size();
        if (whole > 0 && text.size() >= target_) break;
    }
    if (input_.failed()) return false;
    if (!at_end_) {
        // Keep the unfinished record for the next batch.
        carry_.assign(text, whole, std::string::npos);
        text.resize(whole);
    }
    return !text.empty();
}

}  // namespace plovrin::csv
