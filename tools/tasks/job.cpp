/*
 * Sets up a run over one table and holds the steps its tasks share: building the reader, matching
 * types and weights, finding the reference row, comparing a chunk with it, and wording names and
 * messages. prepare has to come first, because it creates reader_ and fills types_ and measure_,
 * which the later steps use. The input may be read twice to reach the reference row, so
 * reference_, types_ and levels_ belong to the Job and outlive any one reader. Bad input and
 * failed writes come back as false with the error text set.
 */
#include "tasks/job.h"

#include <cerrno>
#include <cstring>

#include "threads/run_parallel.h"

namespace plovrin::tool {

namespace {

// Only the first item of each list is looked at, so a list counts as named or positional as a
// whole; one list that names columns is enough.
bool names_columns(const Settings& s) {
    return (s.types_given && !s.types.empty() && !s.types.front().column.empty()) ||
           (s.weights_given && !s.weights.empty() && !s.weights.front().column.empty());
}

std::vector<csv::ColumnType> types_of(const std::vector<TypeItem>& items) {
    std::vector<csv::ColumnType> types;
    for (const TypeItem& t : items) types.push_back(t.type);
    return types;
}

// Zero takes the plural form, which left_out_note relies on when just one of its two counts is
// above zero.
std::string plural(std::uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

void odd_binary_notes(const csv::Layout& layout, const std::vector<std::uint64_t>& odd,
                      const std::vector<csv::ColumnType>& types, bool labels,
                      const std::string& file, std::vector<std::string>& notes) {
    for (std::size_t j = 0; j < odd.size(); ++j) {
        if (odd[j] == 0) continue;
        // File columns count from 1 and the labels take up one of them: j = 0 is reported as
        // column 2 with labels and as column 1 without.
        std::string column = file + "column " + std::to_string(j + 1 + (labels ? 1 : 0)) + " (";
        if (!layout.names.empty()) column += "\"" + layout.names[j] + "\", ";
        column += std::string(csv::kind_name(types[j].code)) + ")";
        notes.push_back("warning: " + column + ": " +
                        plural(odd[j], "value is neither 0 nor 1", "values are neither 0 nor 1") +
                        "; a pair holding one takes no part in this variable");
    }
}

Job::Job(const Settings& settings, platform::InputFile& input) : s_(settings), input_(input) {}

// Runs from prepare, and again from reach_reference once the input has been restarted. Each run
// replaces reader_, so the layout and counts of the earlier pass go with the old reader.
bool Job::start_reader(std::string& error) {
    csv::LayoutOptions layout = s_.layout;
    if (names_columns(s_)) {
        if (layout.header == csv::Header::absent) {
            error = std::string(s_.types_given && !s_.types.front().column.empty() ? "--types"
                                                                                   : "--weights") +
                    " names columns, but --no-header says the table has no header row";
            return false;
        }
        // Names can be matched only against a header row, so the layout option is overridden, in a
        // local copy that leaves the settings as given.
        layout.header = csv::Header::present;
    }
    reader_ = std::make_unique<csv::TableReader>(input_, layout, s_.cells);
    // Types by position tell the reader what the first row's cells can be.
    const bool positional = s_.types_given && !names_columns(s_);
    const std::vector<csv::ColumnType> given =
        positional ? types_of(s_.types) : std::vector<csv::ColumnType>{};
    if (!reader_->start(positional ? &given : nullptr, error)) return false;
    // On the first pass types_ is still empty, since prepare resolves it from the layout that
    // start has just found. On a second pass it is already known and the new reader has to be
    // given it again.
    if (!types_.empty()) reader_->set_types(types_);
    return true;
}

bool Job::prepare(std::string& error) {
    if (!start_reader(error)) return false;
    const csv::Layout& layout = reader_->layout();
    if (s_.mixed) {
        if (!resolve_types(s_.types, s_.types_given, layout, input_.name(), types_, error) ||
            !resolve_weights(s_.weights, s_.weights_given, layout, input_.name(), measure_.weights,
                             error)) {
            return false;
        }
    } else {
        // Outside mixed mode every column gets the default type and weight 1, so both arrays still
        // hold one entry per column for the calls.
        types_.assign(layout.columns, csv::ColumnType{});
        measure_.weights.assign(layout.columns, 1.0);
    }
    reader_->set_types(types_);
    measure_.mode = s_.mixed ? PLOVRIN_MIXED_MODE : PLOVRIN_METRIC_MODE;
    measure_.metric = s_.metric;
    measure_.columns = layout.columns;
    measure_.threads = s_.threads;
    measure_.types.clear();
    for (const csv::ColumnType& t : types_) measure_.types.push_back(t.code);
    return true;
}

// Keeps the first match in file order: once found it returns at once, so a later row with the same
// label cannot replace it. A row's number is the chunk's first row plus its offset, so first_row
// 101 and r = 4 give row 105.
bool Job::find_reference(const std::vector<csv::RowChunk>& chunks) {
    if (reference_.found) return true;
    const bool by_label = s_.reference == Settings::Reference::label;
    for (const csv::RowChunk& c : chunks) {
        for (std::size_t r = 0; r < c.rows; ++r) {
            if (by_label ? c.labels[r] != s_.reference_label : c.first_row + r != s_.reference_row)
                continue;
            reference_.found = true;
            reference_.row = c.first_row + r;
            const double* row = c.values.data() + r * measure_.columns;
            // The values are copied out because reach_reference passes the same chunks to the next
            // read.
            reference_.values.assign(row, row + measure_.columns);
            if (!c.labels.empty()) reference_.label = c.labels[r];
            return true;
        }
    }
    return false;
}

bool Job::reach_reference(Round& round, std::string& error) {
    const unsigned threads = s_.threads;
    if (!reader_->next_round(threads, threads, levels_, round.chunks, error)) return false;
    // With the reference in the first round no earlier row has been dropped, so the round is used
    // as it stands. An empty first round also returns true, with reference_.found still false.
    if (find_reference(round.chunks) || round.chunks.empty()) {
        input_.forget();
        return true;
    }
    // Each round read here replaces the one before, and only the reference row is kept, which is
    // why the input has to be read again afterwards. levels_ is not reset between the passes, as
    // the reference's values were read with it.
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
    // Returning c.rows means that nothing is skipped, as rows_without expects. For first_row 101
    // and 50 rows, reference row 120 gives 19 and row 151 gives 50. An unset reference has row 0,
    // below any data row. The range is tested first because the subtraction is unsigned.
    if (reference_.row < c.first_row || reference_.row >= c.first_row + c.rows) return c.rows;
    return static_cast<std::size_t>(reference_.row - c.first_row);
}

void Job::against_reference(const csv::RowChunk& c, std::vector<double>& results) const {
    const std::size_t skip = skip_in(c);
    results.resize(c.rows - (skip < c.rows ? 1 : 0));
    const plovrin_loops_measure m = measure_.loops();
    const plovrin_loops_table reference = row_major(reference_.values.data(), 1, measure_.columns);
    plovrin_loops_run run = measure_.run();
    double* into = results.data();
    // The rows on either side of the reference are computed separately, and into moves on so that
    // their results join without a gap: with 5 rows and skip 2, rows 0 and 1 fill results 0 and 1,
    // and rows 3 and 4 fill results 2 and 3. A span is empty when the reference is the first or
    // last row, or is not in this chunk.
    for (const RowSpan& span : rows_without(c.rows, skip)) {
        if (span.to == span.from) continue;
        const plovrin_loops_table rows = span.table(c.values.data(), measure_.columns);
        check(plovrin_loops_against_queries(&m, &reference, &rows, into, rows.rows, &run));
        into += rows.rows;
    }
}

void Job::append_name(std::string& out, const csv::RowChunk& c, std::size_t r) const {
    if (c.labels.empty()) {
        out += std::to_string(c.first_row + r);
    } else {
        append_label(out, c.labels[r]);
    }
}

void Job::append_query_name(std::string& out, std::size_t q) const {
    if (queries_.labels.empty()) {
        // q counts from 0, while unlabelled queries are numbered from 1, like the data rows.
        out += std::to_string(q + 1);
    } else {
        append_label(out, queries_.labels[q]);
    }
}

// Notes are collected here, not printed, and notes() adds them after the other warnings about the
// results. Nothing is recorded when no row was left out.
void Job::left_out_note(std::int64_t undefined, std::int64_t nan, const std::string& of) {
    if (undefined + nan == 0) return;
    const auto u = static_cast<std::uint64_t>(undefined), n = static_cast<std::uint64_t>(nan);
    task_notes_.push_back(
        "left out of --nearest" + of + ": " +
        plural(u, "row whose dissimilarity is undefined (-1)",
               "rows whose dissimilarity is undefined (-1)") +
        " and " + plural(n, "row whose dissimilarity is NaN", "rows whose dissimilarity is NaN"));
}

// Pass the write's result straight in: errno is read here, and another library call in between
// could change it. write_failed lets the caller tell a failed write from bad input.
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
    // This is the last reader built, so after a second pass the odd values of the first are not
    // counted twice.
    if (reader_) {
        odd_binary_notes(reader_->layout(), reader_->odd_binary(), types_, s_.layout.labels, "",
                         notes);
    }
    notes.insert(notes.end(), queries_.notes.begin(), queries_.notes.end());
    if (repeated_labels_ > 0) {
        notes.push_back("warning: the reference row's label \"" + reference_.label + "\" labels " +
                        plural(repeated_labels_, "later row", "later rows") +
                        " too; the first row of that label is the reference");
    }
    if (undefined_ > 0) {
        // This reason holds only for a table without data columns and is replaced otherwise. Raw
        // weights add a second cause, because a true quotient of -1 cannot be told from the
        // marker.
        std::string why = "the table has no data columns";
        if (measure_.columns > 0) {
            why = "the weights of the variables that take part sum to 0.5 or less";
            if (s_.raw_weights) why += ", or negative weights make a quotient of -1";
        }
        notes.push_back(std::to_string(undefined_) + " of " + std::to_string(results_) + " " +
                        result_unit_ + (undefined_ == 1 ? " is" : " are") +
                        " the undefined marker -1: " + why);
    }
    notes.insert(notes.end(), task_notes_.begin(), task_notes_.end());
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
