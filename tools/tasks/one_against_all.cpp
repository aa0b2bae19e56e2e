// The streamed tasks: every row against the reference row, and the rows
// nearest to it. Both hold one round of chunks at a time.
#include <algorithm>
#include <cmath>

#include "job.h"
#include "progress.h"

namespace plovrin::tool {

namespace {

struct Candidate {
    double value;
    std::uint64_t row;
    std::string name;
};

// How far the input has been read: of its size when it is a file.
Progress reading_progress(const InputFile& input) {
    if (input.size() == 0) return Progress(0, "MB read", 1000000);
    return Progress(input.size(), std::to_string((input.size() + 500000) / 1000000) + " MB read");
}

bool before(const Candidate& a, const Candidate& b) {
    return a.value < b.value || (a.value == b.value && a.row < b.row);
}

// One line of results after the row's name: the value, and its bits when
// asked for.
void append_value(std::string& out, double value, bool bits) {
    out += '\t';
    append_number(out, value);
    if (bits) {
        out += '\t';
        append_bits(out, value);
    }
    out += '\n';
}

}  // namespace

template <class Row, class ChunkDone>
bool Job::stream_results(Row row, ChunkDone chunk_done, std::string& error) {
    Round round;
    if (!reach_reference(round, error)) return false;
    Progress progress = reading_progress(input_);
    std::uint64_t shown = 0;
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
                row(c, r, results[at++]);
            }
            if (!chunk_done()) return false;
        }
        progress.add(reader_->consumed() - shown);
        shown = reader_->consumed();
        if (!reader_->next_round(s_.threads, s_.threads, levels_, round.chunks, error)) return false;
    }
    progress.finish();
    if (reader_->rows() == 0) {
        error = input_.name() + ": no data rows";
        return false;
    }
    return true;
}

bool Job::one_against_all(Output& output, std::string& error) {
    std::string& out = output.text();
    const auto row = [&](const RowChunk& c, std::size_t r, double value) {
        append_name(out, c, r);
        append_value(out, value, s_.bits);
    };
    const auto chunk_done = [&] { return written(output.maybe_flush(), error); };
    return stream_results(row, chunk_done, error) && written(output.flush(), error);
}

bool Job::nearest(Output& output, std::string& error) {
    // The best so far, a heap with the worst of them on top.
    std::vector<Candidate> best;
    const std::size_t k_best = static_cast<std::size_t>(std::min<std::uint64_t>(s_.nearest, SIZE_MAX));
    const auto row = [&](const RowChunk& c, std::size_t r, double v) {
        if (std::isnan(v)) {
            ++left_out_nan_;
            return;
        }
        if (v == -1.0) {
            ++left_out_undefined_;
            return;
        }
        const Candidate next{v, c.first_row + r, {}};
        if (best.size() == k_best && !before(next, best.front())) return;
        Candidate kept = next;
        append_name(kept.name, c, r);
        if (best.size() == k_best) {
            std::pop_heap(best.begin(), best.end(), before);
            best.back() = std::move(kept);
        } else {
            best.push_back(std::move(kept));
        }
        std::push_heap(best.begin(), best.end(), before);
    };
    if (!stream_results(row, [] { return true; }, error)) return false;
    nearest_done_ = true;
    std::sort_heap(best.begin(), best.end(), before);
    std::string& out = output.text();
    for (const Candidate& c : best) {
        out += c.name;
        append_value(out, c.value, s_.bits);
        if (!written(output.maybe_flush(), error)) return false;
    }
    return written(output.flush(), error);
}

}  // namespace plovrin::tool
