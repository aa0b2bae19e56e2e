// The rows of a second file, --queries, against the table's rows. The
// queries are read whole first and coded as the table's columns are: the
// same columns (matched by name when both files have a header, by position
// otherwise), types, weights, binary values and nominal levels (one
// numbering for both files, so a text level is the same level in both and a
// level seen only in the queries is one of its own). The table is then
// streamed. Every value has the bits of one call of the routine on the
// query row followed by the table's rows.
//
// The matrix (one line per query, one column per table row) can only be
// written once the table has been read: its results, and the table's row
// names for the header line, are kept in temporary files meanwhile, so
// memory stays bounded whatever the size of the table. With --nearest the
// rows are chosen as the table streams (tasks/nearest.cpp).
#include <algorithm>
#include <map>

#include "platform/temporary_file.h"
#include "tasks/streaming.h"
#include "threads/run_parallel.h"

namespace plovrin::tool {

namespace {

std::string count_of(std::size_t n, const char* what) {
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

// Where each of the table's columns is in the queries: by name when both
// have a header, else by position.
bool match_columns(const csv::Layout& table, const std::string& table_name,
                   const csv::Layout& queries, const std::string& queries_name,
                   std::vector<std::size_t>& at, std::string& error) {
    at.clear();
    if (!(table.header && queries.header)) {
        if (queries.columns != table.columns) {
            error = "--queries: " + queries_name + " has " +
                    count_of(queries.columns, "data column") + ", " + table_name + " " +
                    std::to_string(table.columns);
            return false;
        }
        for (std::size_t j = 0; j < table.columns; ++j) at.push_back(j);
        return true;
    }
    std::map<std::string, std::size_t> in_queries;
    for (std::size_t k = 0; k < queries.names.size(); ++k) {
        if (!in_queries.emplace(queries.names[k], k).second) {
            error = "--queries: " + queries_name + " has column \"" + queries.names[k] +
                    "\" more than once";
            return false;
        }
    }
    for (const std::string& name : table.names) {
        const auto found = in_queries.find(name);
        if (found == in_queries.end()) {
            error =
                "--queries: " + queries_name + " has no column \"" + name + "\" of " + table_name;
            return false;
        }
        if (std::count(table.names.begin(), table.names.end(), name) > 1) {
            error = "--queries: " + table_name + " has column \"" + name +
                    "\" more than once, so the columns cannot be matched by name";
            return false;
        }
        at.push_back(found->second);
    }
    if (queries.columns != table.columns) {
        for (const std::string& name : queries.names) {
            if (std::find(table.names.begin(), table.names.end(), name) == table.names.end()) {
                error = "--queries: " + queries_name + " has column \"" + name + "\", which " +
                        table_name + " does not have";
                return false;
            }
        }
    }
    return true;
}

}  // namespace

bool Job::read_queries(std::string& error) {
    platform::InputFile file;
    const bool standard_input = s_.queries_file == "-";
    if (!file.open(standard_input ? "" : s_.queries_file, standard_input, error)) return false;
    queries_.name = file.name();
    const csv::Layout& table = reader_->layout();
    csv::TableReader reader(file, s_.layout, s_.cells);
    // The table's types, by position, tell what the first row's cells can be.
    if (!reader.start(&types_, error)) return false;
    const csv::Layout& layout = reader.layout();
    std::vector<std::size_t> at;
    if (!match_columns(table, input_.name(), layout, queries_.name, at, error)) return false;
    std::vector<csv::ColumnType> types(layout.columns);
    for (std::size_t j = 0; j < at.size(); ++j) types[at[j]] = types_[j];
    reader.set_types(types);
    std::vector<csv::RowChunk> chunks;
    const std::size_t p = table.columns;
    for (;;) {
        if (!reader.next_round(s_.threads, s_.threads, levels_, chunks, error)) return false;
        if (chunks.empty()) break;
        for (const csv::RowChunk& c : chunks) {
            for (std::size_t r = 0; r < c.rows; ++r) {
                const double* row = c.values.data() + r * layout.columns;
                for (std::size_t j = 0; j < p; ++j) queries_.values.push_back(row[at[j]]);
                if (!c.labels.empty()) queries_.labels.push_back(c.labels[r]);
            }
        }
    }
    queries_.rows = static_cast<std::size_t>(reader.rows());
    if (queries_.rows == 0) {
        error = "--queries: " + queries_.name + ": no data rows";
        return false;
    }
    queries_.label_name = layout.label_name;
    odd_binary_notes(layout, reader.odd_binary(), types, s_.layout.labels, queries_.name + ": ",
                     queries_.notes);
    return true;
}

bool Job::query_matrix(Output& output, std::string& error) {
    platform::Spool results, names;
    if (!results.open(error) || (s_.layout.labels && !names.open(error))) return false;
    const std::size_t q = queries_.rows, p = measure_.columns;
    const plovrin_loops_measure m = measure_.loops();
    const plovrin_loops_table queries = row_major(queries_.values.data(), q, p);
    plovrin_loops_run run = measure_.run();
    std::vector<std::size_t> chunk_rows;
    std::vector<double> block;
    std::string text;
    // A chunk's results, query by query: q blocks of its rows' values.
    const auto chunk = [&](const csv::RowChunk& c) {
        block.resize(q * c.rows);
        const plovrin_loops_table rows = row_major(c.values.data(), c.rows, p);
        check(plovrin_loops_against_queries(&m, &queries, &rows, block.data(),
                                            static_cast<std::int64_t>(c.rows), &run));
        undefined_ += static_cast<std::uint64_t>(
            std::count(block.begin(), block.end(), double{PLOVRIN_UNDEFINED}));
        results_ += block.size();
        chunk_rows.push_back(c.rows);
        if (!results.write(block.data(), block.size() * sizeof(double), error)) return false;
        if (!s_.layout.labels) return true;
        text.clear();
        for (std::size_t r = 0; r < c.rows; ++r) {
            text += ',';
            append_csv_cell(text, c.labels[r], ',');
        }
        return names.write(text.data(), text.size(), error);
    };
    if (!stream_chunks(chunk, error)) return false;

    // The header: the queries' label column, then the table's row names.
    std::string& out = output.text();
    append_csv_cell(out, queries_.label_name, ',');
    const std::uint64_t n = reader_->rows();
    if (s_.layout.labels) {
        for (std::uint64_t at = 0; at < names.size();) {
            const std::size_t piece =
                static_cast<std::size_t>(std::min<std::uint64_t>(names.size() - at, 1u << 20));
            text.resize(piece);
            if (!names.read_at(at, text.data(), piece, error)) return false;
            out += text;
            at += piece;
            if (!written(output.maybe_flush(), error)) return false;
        }
    } else {
        for (std::uint64_t i = 1; i <= n; ++i) {
            out += ',';
            out += std::to_string(i);
            if (!written(output.maybe_flush(), error)) return false;
        }
    }
    out += '\n';

    // One line per query; the chunks' results are formed as text on the
    // threads, a chunk each, and written in order.
    const unsigned threads = s_.threads;
    std::vector<std::vector<double>> values(threads);
    std::vector<std::string> texts(threads);
    for (std::size_t query = 0; query < q; ++query) {
        if (queries_.labels.empty()) {
            out += std::to_string(query + 1);
        } else {
            append_csv_cell(out, queries_.labels[query], ',');
        }
        std::uint64_t offset = 0;  // of the next chunk's block of results
        for (std::size_t c0 = 0; c0 < chunk_rows.size(); c0 += threads) {
            const std::size_t c1 = std::min(chunk_rows.size(), c0 + threads);
            std::uint64_t at = offset;
            for (std::size_t c = c0; c < c1; ++c) {
                std::vector<double>& v = values[c - c0];
                v.resize(chunk_rows[c]);
                if (!results.read_at((at + query * chunk_rows[c]) * sizeof(double), v.data(),
                                     v.size() * sizeof(double), error)) {
                    return false;
                }
                at += q * chunk_rows[c];
            }
            run_parallel(c1 - c0, threads, [&](std::size_t k) {
                std::string& t = texts[k];
                t.clear();
                for (const double v : values[k]) {
                    t += ',';
                    if (s_.bits) {
                        append_bits(t, v);
                    } else {
                        append_number(t, v);
                    }
                }
            });
            for (std::size_t k = 0; k < c1 - c0; ++k) {
                out += texts[k];
                if (!written(output.maybe_flush(), error)) return false;
            }
            offset = at;
        }
        out += '\n';
    }
    return written(output.flush(), error);
}

}  // namespace plovrin::tool
