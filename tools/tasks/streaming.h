// The streamed tasks' walk over the table (one against all, nearest): one
// round of chunks is held at a time, so memory stays bounded whatever the
// size of the input. Each round is parsed and compared on the threads, then
// its results are handed on in file order.
#ifndef PLOVRIN_TOOLS_TASKS_STREAMING_H
#define PLOVRIN_TOOLS_TASKS_STREAMING_H

#include "output/progress.h"
#include "tasks/job.h"

namespace plovrin::tool {

// How far the input has been read: of its size when it is a file.
inline Progress reading_progress(const platform::InputFile& input) {
    if (input.size() == 0) return Progress(0, "MB read", 1000000);
    return Progress(input.size(), std::to_string((input.size() + 500000) / 1000000) + " MB read");
}

template <class Row, class ChunkDone>
bool Job::stream_results(Row row, ChunkDone chunk_done, std::string& error) {
    Round round;
    if (!reach_reference(round, error)) return false;
    Progress progress = reading_progress(input_);
    std::uint64_t shown = 0;
    while (!round.chunks.empty()) {
        compare_round(round);
        for (std::size_t k = 0; k < round.chunks.size(); ++k) {
            const csv::RowChunk& c = round.chunks[k];
            const std::vector<double>& results = round.results[k];
            const std::size_t skip = skip_in(c);
            std::size_t at = 0;
            for (std::size_t r = 0; r < c.rows; ++r) {
                if (r == skip) continue;
                if (s_.reference == Settings::Reference::label && c.labels[r] == reference_.label) {
                    ++repeated_labels_;
                }
                row(c, r, results[at++]);
            }
            if (!chunk_done()) return false;
        }
        progress.add(reader_->consumed() - shown);
        shown = reader_->consumed();
        if (!reader_->next_round(s_.threads, s_.threads, levels_, round.chunks, error))
            return false;
    }
    progress.finish();
    if (reader_->rows() == 0) {
        error = input_.name() + ": no data rows";
        return false;
    }
    return true;
}

}  // namespace plovrin::tool

#endif
