#include "tasks/job.h"

#include <cerrno>
#include <cstring>

#include "threads/run_parallel.h"

namespace plovrin::tool {

namespace {

bool names_columns(const Settings& s) {
    return (s.types_given && !s.types.empty() && !s.types.front().column.empty()) ||
           (s.weights_given && !s.weights.empty() && !s.weights.front().column.empty());
}

std::vector<csv::ColumnType> types_of(const std::vector<TypeItem>& items) {
    std::vector<csv::ColumnType> types;
    for (const TypeItem& t : items) types.push_back(t.type);
    return types;
}

std::string plural(std::uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

Job::Job(const Settings& settings, platform::InputFile& input) : s_(settings), input_(input) {}

bool Job::start_reader(std::string& error) {
    csv::LayoutOptions layout = s_.layout;
    if (names_columns(s_)) {
        if (layout.header == csv::Header::absent) {
            error = std::string(s_.types_given && !s_.types.front().column.empty() ? "--types"
                                                                                   : "--weights") +
                    " names columns, but --no-header says the table has no header row";
            return false;
        }
        layout.header = csv::Header::present;
    }
    reader_ = std::make_unique<csv::TableReader>(input_, layout, s_.cells);
    // Types by position tell the reader what the first row's cells can be.
    const bool positional = s_.types_given && !names_columns(s_);
    const std::vector<csv::ColumnType> given =
        positional ? types_of(s_.types) : std::vector<csv::ColumnType>{};
    if (!reader_->start(positional ? &given : nullptr, error)) return false;
    if (!types_.empty()) reader_->set_types(types_);
    return true;
}

bool Job::prepare(std::string& error) {
    if (!start_reader(error)) return false;
    const csv::Layout& layout = reader_->layout();
    if (s_.mixed) {
        if (!resolve_types(s_.types, s_.types_given, layout, input_.name(), types_, error) ||
            !resolve_weights(s_.weights, s_.weights_given, layout, input_.name(), call_.weights,
                             error)) {
            return false;
        }
    } else {
        types_.assign(layout.columns, csv::ColumnType{});
        call_.weights.assign(layout.columns, 1.0);
    }
    reader_->set_types(types_);
    call_.mode = s_.mixed ? PLOVRIN_MIXED_MODE : PLOVRIN_METRIC_MODE;
    call_.metric = s_.metric;
    call_.columns = layout.columns;
    call_.types.clear();
    for (const csv::ColumnType& t : types_) call_.types.push_back(t.code);
    return true;
}

bool Job::find_reference(const std::vector<csv::RowChunk>& chunks) {
    if (reference_.found) return true;
    const bool by_label = s_.reference == Settings::Reference::label;
    for (const csv::RowChunk& c : chunks) {
        for (std::size_t r = 0; r < c.rows; ++r) {
            if (by_label ? c.labels[r] != s_.reference_label : c.first_row + r != s_.reference_row)
                continue;
            reference_.found = true;
            reference_.row = c.first_row + r;
            const double* row = c.values.data() + r * call_.columns;
            reference_.values.assign(row, row + call_.columns);
            if (!c.labels.empty()) reference_.label = c.labels[r];
            return true;
        }
    }
    return false;
}

bool Job::reach_reference(Round& round, std::string& error) {
    const unsigned threads = s_.threads;
    if (!reader_->next_round(threads, threads, levels_, round.chunks, error)) return false;
    if (find_reference(round.chunks) || round.chunks.empty()) {
        input_.forget();
        return true;
    }
    while (!reference_.found) {
        if (!reader_->next_round(threads, threads, levels_, round.chunks, error)) return false;
        if (round.chunks.empty()) break;
        find_reference(round.chunks);
    }
    if (!reference_.found) {
        if (reader_->rows() == 0) {
            error = input_.name() + ": no data rows";
        } else {
            const bool by_label = s_.reference == Settings::Reference::label;
            error =
                s_.reference_option + " " +
                (by_label ? "\"" + s_.reference_label + "\"" : std::to_string(s_.reference_row)) +
                ": " + input_.name() + " has no " + (by_label ? "row of that label" : "such row") +
                " (it has " + plural(reader_->rows(), "data row", "data rows") + ")";
        }
        return false;
    }
    // Earlier rows are needed again, now that the reference is known.
    return input_.restart(error) && start_reader(error) &&
           reader_->next_round(threads, threads, levels_, round.chunks, error);
}

std::size_t Job::skip_in(const csv::RowChunk& c) const {
    if (reference_.row < c.first_row || reference_.row >= c.first_row + c.rows) return c.rows;
    return static_cast<std::size_t>(reference_.row - c.first_row);
}

void Job::compare_round(Round& round) const {
    const std::size_t n = round.chunks.size();
    if (round.buffers.size() < n) {
        round.buffers.resize(n);
        round.results.resize(n);
    }
    run_parallel(n, s_.threads, [&](std::size_t k) {
        const csv::RowChunk& c = round.chunks[k];
        call_.compare(reference_.values.data(), c.values.data(), c.rows, skip_in(c),
                      round.buffers[k], round.results[k]);
    });
}

void Job::append_name(std::string& out, const csv::RowChunk& c, std::size_t r) const {
    if (c.labels.empty()) {
        out += std::to_string(c.first_row + r);
    } else {
        append_label(out, c.labels[r]);
    }
}

bool Job::written(bool ok, std::string& error) {
    if (!ok) {
        write_failed = true;
        error = std::string("cannot write the results: ") + std::strerror(errno);
    }
    return ok;
}

std::vector<std::string> Job::notes() const {
    std::vector<std::string> notes;
    if (reader_ && reader_->layout().could_be_header) {
        notes.push_back(
            "warning: the first row was read as data, though with its label and numbers it could "
            "be a header: --header reads it as one, --no-header as data without this warning");
    }
    if (reader_) {
        const csv::Layout& layout = reader_->layout();
        const std::vector<std::uint64_t>& odd = reader_->odd_binary();
        for (std::size_t j = 0; j < odd.size(); ++j) {
            if (odd[j] == 0) continue;
            std::string column =
                "column " + std::to_string(j + 1 + (s_.layout.labels ? 1 : 0)) + " (";
            if (!layout.names.empty()) column += "\"" + layout.names[j] + "\", ";
            column += std::string(csv::kind_name(types_[j].code)) + ")";
            notes.push_back(
                "warning: " + column + ": " +
                plural(odd[j], "value is neither 0 nor 1", "values are neither 0 nor 1") +
                "; a pair holding one takes no part in this variable");
        }
    }
    if (repeated_labels_ > 0) {
        notes.push_back("warning: the reference row's label \"" + reference_.label + "\" labels " +
                        plural(repeated_labels_, "later row", "later rows") +
                        " too; the first row of that label is the reference");
    }
    if (undefined_ > 0) {
        std::string why = "the table has no data columns";
        if (call_.columns > 0) {
            why = "the weights of the variables that take part sum to 0.5 or less";
            if (s_.raw_weights) why += ", or negative weights make a quotient of -1";
        }
        notes.push_back(std::to_string(undefined_) + " of " + std::to_string(results_) + " " +
                        result_unit_ + (undefined_ == 1 ? " is" : " are") +
                        " the undefined marker -1: " + why);
    }
    if (nearest_done_ && left_out_undefined_ + left_out_nan_ > 0) {
        notes.push_back("left out of --nearest: " +
                        plural(left_out_undefined_, "row whose dissimilarity is undefined (-1)",
                               "rows whose dissimilarity is undefined (-1)") +
                        " and " +
                        plural(left_out_nan_, "row whose dissimilarity is NaN",
                               "rows whose dissimilarity is NaN"));
    }
    const ThreadShortfall threads = thread_shortfall();
    if (threads.asked > 0) {
        notes.push_back("note: the system started only " + std::to_string(threads.started) +
                        " of the " + std::to_string(threads.asked) + " threads asked for (" +
                        std::strerror(threads.error) +
                        "); the run went on with fewer, and the results are the same");
    }
    return notes;
}

}  // namespace plovrin::tool
