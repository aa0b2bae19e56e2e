// The streamed tasks: every row against the reference row, and the rows
// nearest to it. Both hold one round of chunks at a time.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "job.h"
#include "progress.h"

namespace plovrin::tool {

namespace {

// Reads errno, so call it straight after the failed write, before another library call can change
// it.
std::string write_error() { return std::string("cannot write the results: ") + std::strerror(errno); }

// `row` counts through the whole input and settles ties; `name` stays empty until the row is kept.
struct Candidate {
    double value;
    std::uint64_t row;
    std::string name;
};

// How far the input has been read: of its size when it is a file.
Progress reading_progress(const InputFile& input) {
    if (input.size() == 0) return Progress(0, "MB read", 1000000);
    // Adding 500000 rounds to the nearest million: 2600000 bytes show as 3 MB, 2400000 as 2.
    return Progress(input.size(), std::to_string((input.size() + 500000) / 1000000) + " MB read");
}

// Smaller values come first and equal ones in input order, so ties have one fixed outcome. A NaN
// would break the ordering the heap calls rely on, so it must be filtered out beforehand.
bool before(const Candidate& a, const Candidate& b) {
    return a.value < b.value || (a.value == b.value && a.row < b.row);
}

}  // namespace

// reach_reference supplies the first round and next_round each later one, until a round comes back
// without chunks. Lines are appended as rounds finish, so an error in a later round leaves earlier
// results in the output.
bool Job::one_against_all(Output& output, std::string& error) {
    Round round;
    if (!reach_reference(round, error)) return false;
    Progress progress = reading_progress(input_);
    std::uint64_t shown = 0;
    std::string& out = output.text();
    while (!round.chunks.empty()) {
        compare_round(round);
        for (std::size_t k = 0; k < round.chunks.size(); ++k) {
            const RowChunk& c = round.chunks[k];
            const std::vector<double>& results = round.results[k];
            const std::size_t skip = skip_in(c);
            // The results have no entry for the skipped reference row, so they need their own
            // index: with 4 rows and skip 1, rows 0, 2 and 3 take results 0, 1 and 2.
            std::size_t at = 0;
            for (std::size_t r = 0; r < c.rows; ++r) {
                if (r == skip) continue;
                if (!c.labels.empty() && s_.reference_given && c.labels[r] == reference_.label) ++repeated_labels_;
                append_name(out, c, r);
                out += '\t';
                append_number(out, results[at]);
                if (s_.bits) {
                    out += '\t';
                    append_bits(out, results[at]);
                }
                out += '\n';
                ++at;
            }
            if (!output.maybe_flush()) {
                // Tells run_task not to flush again after a failed write.
                write_failed = true;
                error = write_error();
                return false;
            }
        }
        // consumed() is a running total, so only the growth since the last round is added.
        progress.add(reader_->consumed() - shown);
        shown = reader_->consumed();
        if (!reader_->next_round(s_.threads, s_.threads, levels_, round.chunks, error)) return false;
    }
    progress.finish();
    if (reader_->rows() == 0) {
        error = input_.name() + ": no data rows";
        return false;
    }
    if (!output.flush()) {
        write_failed = true;
        error = write_error();
        return false;
    }
    return true;
}

// Keeps at most k_best candidates while streaming and appends text only after the last round, so a
// read error leaves no partial list in the output.
bool Job::nearest(Output& output, std::string& error) {
    Round round;
    if (!reach_reference(round, error)) return false;
    Progress progress = reading_progress(input_);
    std::uint64_t shown = 0;
    // The best so far, a heap with the worst of them on top.
    std::vector<Candidate> best;
    const std::size_t k_best = static_cast<std::size_t>(std::min<std::uint64_t>(s_.nearest, SIZE_MAX));
    while (!round.chunks.empty()) {
        compare_round(round);
        for (std::size_t k = 0; k < round.chunks.size(); ++k) {
            const RowChunk& c = round.chunks[k];
            const std::vector<double>& results = round.results[k];
            const std::size_t skip = skip_in(c);
            std::size_t at = 0;
            for (std::size_t r = 0; r < c.rows; ++r) {
                if (r == skip) continue;
                if (!c.labels.empty() && s_.reference_given && c.labels[r] == reference_.label) ++repeated_labels_;
                // The index advances before the filters below, so a row left out still uses up its
                // result.
                const double v = results[at++];
                if (std::isnan(v)) {
                    ++left_out_nan_;
                    continue;
                }
                // Left in, -1 would sort ahead of every value from 0 up and pass for the nearest.
                if (v == -1.0) {
                    ++left_out_undefined_;
                    continue;
                }
                const Candidate next{v, c.first_row + r, {}};
                // With a full heap of 0.3 and 0.5, a later row at 0.5 loses the tie and is dropped
                // before its name is formed.
                if (best.size() == k_best && !before(next, best.front())) continue;
                Candidate kept = next;
                append_name(kept.name, c, r);
                if (best.size() == k_best) {
                    // pop_heap moves the worst candidate to the back, where it is overwritten;
                    // push_heap below then restores the heap.
                    std::pop_heap(best.begin(), best.end(), before);
                    best.back() = std::move(kept);
                } else {
                    best.push_back(std::move(kept));
                }
                std::push_heap(best.begin(), best.end(), before);
            }
        }
        progress.add(reader_->consumed() - shown);
        shown = reader_->consumed();
        if (!reader_->next_round(s_.threads, s_.threads, levels_, round.chunks, error)) return false;
    }
    progress.finish();
    nearest_done_ = true;
    if (reader_->rows() == 0) {
        error = input_.name() + ": no data rows";
        return false;
    }
    // Turns the heap into ascending order, nearest first; it needs the heap intact and the same
    // comparison.
    std::sort_heap(best.begin(), best.end(), before);
    std::string& out = output.text();
    for (const Candidate& c : best) {
        out += c.name;
        out += '\t';
        append_number(out, c.value);
        if (s_.bits) {
            out += '\t';
            append_bits(out, c.value);
        }
        out += '\n';
        if (!output.maybe_flush()) {
            write_failed = true;
            error = write_error();
            return false;
        }
    }
    if (!output.flush()) {
        write_failed = true;
        error = write_error();
        return false;
    }
    return true;
}

}  // namespace plovrin::tool
