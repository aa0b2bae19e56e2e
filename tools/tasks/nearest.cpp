// The K rows nearest to the reference row, or to each row of --queries,
// ascending, ties in file order: the loop library chooses them as it walks
// over each chunk's results. Rows whose result is the undefined marker or
// NaN are never nearest, and are counted for a note.
#include <algorithm>
#include <unordered_map>

#include "tasks/streaming.h"

namespace plovrin::tool {

namespace {

// The labels of the rows a selection may still choose: those chosen at the
// last look, and every row fed since. A look costs the size of the
// selection (the loop library hands it out sorted), so one is taken only
// once four times as many rows have been fed as it chooses, and at least
// 2^18: the labels kept are a few times as many as the rows it holds.
class ChosenLabels {
  public:
    explicit ChosenLabels(std::uint64_t k)
        : look_every_(
              std::max<std::uint64_t>(std::uint64_t{1} << 18, 4 * std::min(k, UINT64_MAX / 4))) {}

    void fed(const csv::RowChunk& c) {
        if (pending_.empty()) first_ = c.first_row;
        for (std::size_t r = 0; r < c.rows; ++r) pending_.push_back(c.labels[r]);
    }
    bool due() const { return pending_.size() >= look_every_; }

    void look(const Selection::Chosen& chosen) {
        Kept kept;
        for (std::size_t q = 0; q < chosen.counts.size(); ++q) {
            for (std::int64_t m = 0; m < chosen.counts[q]; ++m) {
                const auto row = static_cast<std::uint64_t>(chosen.rows[q * chosen.width + m]);
                if (kept.count(row)) continue;
                if (row >= first_ && row - first_ < pending_.size()) {
                    kept.emplace(row, std::string(pending_[row - first_]));
                } else {
                    kept.insert(kept_.extract(row));  // chosen before: moved, not copied
                }
            }
        }
        kept_.swap(kept);
        pending_.clear();
    }
    const std::string& label(std::int64_t row) const {
        return kept_.at(static_cast<std::uint64_t>(row));
    }

  private:
    using Kept = std::unordered_map<std::uint64_t, std::string>;
    std::uint64_t look_every_;
    Kept kept_;
    csv::TextList pending_;
    std::uint64_t first_ = 0;  // the row number of pending_[0]
};

}  // namespace

// The walk both tasks share: the query rows (the reference row, or the rows
// of --queries) against every row but the reference row; then each query's
// chosen rows, a line each, after the query's name when there are queries.
bool Job::nearest_of(bool queries, Output& output, std::string& error) {
    const std::size_t count = queries ? queries_.rows : 1;
    Selection selection(static_cast<std::int64_t>(count), s_.nearest);
    ChosenLabels labels(s_.nearest);
    const plovrin_loops_measure m = measure_.loops();
    plovrin_loops_run run = measure_.run();
    const auto chunk = [&](const csv::RowChunk& c) {
        // The reference row is known once the first chunk comes.
        const plovrin_loops_table from = row_major(
            queries ? queries_.values.data() : reference_.values.data(), count, measure_.columns);
        for (const RowSpan& span : rows_without(c.rows, skip_in(c))) {
            if (span.to == span.from) continue;
            const plovrin_loops_table rows = span.table(c.values.data(), measure_.columns);
            check(plovrin_loops_nearest_queries(selection.get(), &m, &from, &rows,
                                                static_cast<std::int64_t>(c.first_row + span.from),
                                                &run));
        }
        if (s_.layout.labels) {
            labels.fed(c);
            if (labels.due()) labels.look(selection.chosen());
        }
        return true;
    };
    if (!stream_chunks(chunk, error)) return false;
    const Selection::Chosen chosen = selection.chosen();
    if (s_.layout.labels) labels.look(chosen);
    std::string& out = output.text();
    for (std::size_t q = 0; q < count; ++q) {
        std::string name;
        if (queries) append_query_name(name, q);
        left_out_note(chosen.undefined[q], chosen.nan[q], queries ? " for query " + name : "");
        for (std::int64_t k = 0; k < chosen.counts[q]; ++k) {
            const std::size_t at =
                q * static_cast<std::size_t>(chosen.width) + static_cast<std::size_t>(k);
            if (queries) {
                out += name;
                out += '\t';
            }
            if (s_.layout.labels) {
                append_label(out, labels.label(chosen.rows[at]));
            } else {
                out += std::to_string(chosen.rows[at]);
            }
            append_result(out, chosen.values[at], s_.bits);
            if (!written(output.maybe_flush(), error)) return false;
        }
    }
    return written(output.flush(), error);
}

bool Job::nearest(Output& output, std::string& error) { return nearest_of(false, output, error); }

// One line per query and chosen row: the query's name, the row's, the value.
bool Job::query_nearest(Output& output, std::string& error) {
    return nearest_of(true, output, error);
}

}  // namespace plovrin::tool
