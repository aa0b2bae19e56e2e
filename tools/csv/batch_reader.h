// Cuts the input into batches of whole records, about `target` bytes each,
// so that batches can be read side by side. A UTF-8 byte-order mark at the
// start of the input is dropped.
#ifndef PLOVRIN_TOOLS_CSV_BATCH_READER_H
#define PLOVRIN_TOOLS_CSV_BATCH_READER_H

#include <cstdint>
#include <string>

#include "platform/input_file.h"

namespace plovrin::csv {

struct Batch {
    std::string text;  // whole records, each with its line feed (the last may lack one)
};

class BatchReader {
  public:
    static constexpr std::size_t default_target = std::size_t{1} << 20;

    explicit BatchReader(platform::InputFile& input, std::size_t target = default_target)
        : input_(input), target_(target) {}

    // The next batch, reusing its storage; false at the end of the input or
    // when reading fails (then the input says why).
    bool next(Batch& batch);

    // Bytes taken from the input so far.
    std::uint64_t consumed() const { return consumed_; }

  private:
    platform::InputFile& input_;
    std::size_t target_;
    std::string carry_;  // the start of a record that the last batch did not hold
    std::uint64_t consumed_ = 0;
    bool at_start_ = true;
    bool at_end_ = false;
};

}  // namespace plovrin::csv

#endif
