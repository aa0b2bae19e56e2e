// Reads a whole text as the tool reads a table (through a temporary file),
// for the reader's tests and fuzz target: the layout, every row's values and
// labels, or the first error.
#ifndef PLOVRIN_TOOLS_TESTS_SUPPORT_TABLE_TEXT_H
#define PLOVRIN_TOOLS_TESTS_SUPPORT_TABLE_TEXT_H

#include <cstdint>
#include <string>
#include <vector>

#include "csv/table_reader.h"

namespace plovrin::csv {

struct TableText {
    bool ok = false;
    std::string error;
    Layout layout;
    std::vector<std::uint64_t> values;  // row-major bit patterns
    std::vector<std::string> labels;
    std::vector<std::uint64_t> odd_binary;
    std::uint64_t rows = 0;
};

// `types`: one per data column (repeated when there are fewer), or empty
// for all quantitative. Each round holds `per_round` chunks of about
// `batch_bytes` bytes.
TableText read_text(const std::string& text, const LayoutOptions& layout = {},
                    const CellOptions& cells = {}, const std::vector<ColumnType>& types = {},
                    std::size_t batch_bytes = 1 << 20, std::size_t per_round = 1,
                    unsigned threads = 1);

}  // namespace plovrin::csv

#endif
