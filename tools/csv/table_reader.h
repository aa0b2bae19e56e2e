// Reads a table in rounds of chunks of whole records, so that memory stays
// bounded by a round whatever the size of the input. The chunks of a round
// are parsed side by side; their nominal levels are then coded in file
// order, so every level gets the number of its first appearance.
#ifndef PLOVRIN_TOOLS_CSV_TABLE_READER_H
#define PLOVRIN_TOOLS_CSV_TABLE_READER_H

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "csv/batch_reader.h"
#include "csv/column_type.h"
#include "csv/table_layout.h"
#include "platform/input_file.h"

namespace plovrin::csv {

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// Text levels of nominal columns and their codes 0, 1, 2, ... (one
// numbering for all columns: only equality within a column counts).
class LevelCodes {
  public:
    double code(std::string_view level);

  private:
    std::unordered_map<std::string, double, TextHash, std::equal_to<>> codes_;
};

// Texts end to end in one buffer: a chunk's labels cost no allocation per
// row, which would make the threads that parse side by side queue for the
// allocator.
class TextList {
  public:
    void clear() {
        text_.clear();
        ends_.clear();
    }
    void push_back(std::string_view text) {
        text_.append(text);
        ends_.push_back(text_.size());
    }
    std::size_t size() const { return ends_.size(); }
    bool empty() const { return ends_.empty(); }
    std::string_view operator[](std::size_t i) const {
        const std::size_t from = i == 0 ? 0 : ends_[i - 1];
        return std::string_view(text_).substr(from, ends_[i] - from);
    }

  private:
    std::string text_;
    std::vector<std::size_t> ends_;
};

struct RowChunk {
    Batch batch;
    std::uint64_t first_row = 0;  // data row number of the first row, from 1
    std::size_t rows = 0;
    std::vector<double> values;  // row-major: value (r, j) at r * columns + j
    TextList labels;             // one per row when the table has labels

    // Parse state, before the chunk is placed in the file.
    bool skips_header = false;
    std::size_t lines = 0;            // line feeds in the batch
    std::vector<std::string> levels;  // nominal levels in order of first appearance in the chunk
    std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>> level_index;
    std::vector<std::uint64_t> odd_binary;  // per column: binary values neither 0 nor 1 nor NaN
    bool failed = false;
    std::size_t error_line = 0;    // line feeds before the faulty cell in the batch
    std::size_t error_column = 0;  // from 1, the label column counted; 0 for the record
    std::string error;
};

class TableReader {
  public:
    // `batch_bytes`: about how much input a chunk holds.
    TableReader(platform::InputFile& input, const LayoutOptions& layout, const CellOptions& cells,
                std::size_t batch_bytes = BatchReader::default_target);

    // Reads up to the end of the first record and decides the layout.
    // `types` gives the columns' types when they are known by position.
    bool start(const std::vector<ColumnType>* types, std::string& error);
    const Layout& layout() const { return layout_; }

    // One type per data column, before the first round.
    void set_types(const std::vector<ColumnType>& types);

    // The next round of up to `count` chunks, parsed by up to `threads`
    // threads; `chunks` is empty at the end of the input.
    bool next_round(std::size_t count, unsigned threads, LevelCodes& levels,
                    std::vector<RowChunk>& chunks, std::string& error);

    std::uint64_t rows() const { return row_ - 1; }
    // Per column, binary values neither 0 nor 1 (nor NaN) read so far.
    const std::vector<std::uint64_t>& odd_binary() const { return odd_binary_; }
    // Bytes of input read so far.
    std::uint64_t consumed() const { return batches_.consumed(); }

  private:
    void parse(RowChunk& chunk) const;
    std::string where(std::uint64_t line, std::size_t column) const;

    platform::InputFile& input_;
    BatchReader batches_;
    LayoutOptions layout_options_;
    CellOptions cell_options_;
    Layout layout_;
    std::vector<ColumnType> types_;
    std::vector<std::size_t> nominal_;  // the nominal columns
    bool first_pending_ = false;  // the first batch, read by start(), waits for the first round
    Batch first_;
    std::uint64_t line_ = 1;  // line of the next chunk's first line
    std::uint64_t row_ = 1;   // number of the next data row
    std::vector<std::uint64_t> odd_binary_;
};

}  // namespace plovrin::csv

#endif
