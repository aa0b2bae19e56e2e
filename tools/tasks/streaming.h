// The streamed tasks' walk over the table (one against all, nearest, the
// query tasks): one round of chunks is held at a time, so memory stays
// bounded whatever the size of the input. Each round is parsed on the
// threads, then its chunks are handed on in file order.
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

template <class Chunk>
bool Job::stream_chunks(Chunk chunk, std::string& error) {
    Round round;
    const bool with_reference =
        s_.task != Settings::Task::query_matrix && s_.task != Settings::Task::query_nearest;
    if (with_reference
            ? !reach_reference(round, error)
            : !reader_->next_round(s_.threads, s_.threads, levels_, round.chunks, error)) {
        return false;
    }
    Progress progress = reading_progress(input_);
    std::uint64_t shown = 0;
    while (!round.chunks.empty()) {
        for (const csv::RowChunk& c : round.chunks) {
            if (s_.reference == Settings::Reference::label) {
                for (std::size_t r = 0; r < c.rows; ++r) {
                    repeated_labels_ += c.labels[r] == reference_.label;
                }
                // The reference row's own label is no repetition.
                repeated_labels_ -= skip_in(c) < c.rows;
            }
            if (!chunk(c)) return false;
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
