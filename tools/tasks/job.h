// One run of the tool over a table: the input and how to read it, the
// measure, and the tasks (one row against all the others, the rows nearest
// to it, every pair of rows, and the rows of a second file against the
// table's), each in a file of its own.
#ifndef PLOVRIN_TOOLS_TASKS_JOB_H
#define PLOVRIN_TOOLS_TASKS_JOB_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "command_line/settings.h"
#include "csv/table_reader.h"
#include "output/result_text.h"
#include "platform/input_file.h"
#include "tasks/loop_calls.h"

namespace plovrin::tool {

// Warnings for the binary columns of a file (named by `file`, e.g.
// "queries.csv: ", or empty for the table) that hold values other than 0
// and 1, appended to `notes`.
void odd_binary_notes(const csv::Layout& layout, const std::vector<std::uint64_t>& odd,
                      const std::vector<csv::ColumnType>& types, bool labels,
                      const std::string& file, std::vector<std::string>& notes);

class Job {
  public:
    Job(const Settings& settings, platform::InputFile& input);

    // Reads the layout, then checks and matches the types and weights.
    bool prepare(std::string& error);
    void set_library(platform::cldaisy_fn cldaisy) { measure_.routine = cldaisy; }

    // Reads the rows of --queries (held in memory), coded as the table's
    // columns are: the same columns, types and nominal levels.
    bool read_queries(std::string& error);

    // Each writes its results to `output`; false with `error` set on bad
    // input or when writing fails (then `write_failed` is set).
    bool one_against_all(Output& output, std::string& error);
    bool nearest(Output& output, std::string& error);
    bool all_pairs(Output& output, std::string& error);
    bool query_matrix(Output& output, std::string& error);
    bool query_nearest(Output& output, std::string& error);

    bool write_failed = false;

    // Notes for standard error after a run: a first row that could have
    // been a header, binary columns holding other values, repeated
    // reference labels, results that are the undefined marker, rows left
    // out of --nearest, threads that could not be started.
    std::vector<std::string> notes() const;

  private:
    struct Reference {
        bool found = false;
        std::uint64_t row = 0;  // data row number, from 1; 0 for none
        std::vector<double> values;
        std::string label;
    };
    // The rows of --queries, in the table's column order.
    struct Queries {
        std::string name;  // of the file, for messages
        std::size_t rows = 0;
        std::vector<double> values;  // row-major
        csv::TextList labels;
        std::string label_name;
        std::vector<std::string> notes;
    };
    struct Round {
        std::vector<csv::RowChunk> chunks;
    };

    bool start_reader(std::string& error);
    bool find_reference(const std::vector<csv::RowChunk>& chunks);
    // Reads until the reference row is known; afterwards `round` holds the
    // first round of the rows to compare (the input read again if need be).
    bool reach_reference(Round& round, std::string& error);
    std::size_t skip_in(const csv::RowChunk& chunk) const;
    // The results of the chunk's rows other than the reference row against
    // the reference row, in file order.
    void against_reference(const csv::RowChunk& chunk, std::vector<double>& results) const;
    void append_name(std::string& out, const csv::RowChunk& chunk, std::size_t r) const;
    void append_query_name(std::string& out, std::size_t q) const;
    // Every chunk of the table in file order, after the reference row is
    // known (for the tasks that have one): chunk(c) for each (false stops).
    // False on a read error or a table with no data rows. Defined in
    // tasks/streaming.h.
    template <class Chunk>
    bool stream_chunks(Chunk chunk, std::string& error);
    bool nearest_of(bool queries, Output& output, std::string& error);
    void left_out_note(std::int64_t undefined, std::int64_t nan, const std::string& of);
    // ok, or else marks the run as failed in writing and says why.
    bool written(bool ok, std::string& error);

    const Settings& s_;
    platform::InputFile& input_;
    std::unique_ptr<csv::TableReader> reader_;
    std::vector<csv::ColumnType> types_;
    Measure measure_;
    csv::LevelCodes levels_;
    Reference reference_;
    Queries queries_;
    std::uint64_t repeated_labels_ = 0;
    // Results of one against all, or pairs of all pairs, and how many of
    // them are the undefined marker.
    std::uint64_t results_ = 0, undefined_ = 0;
    const char* result_unit_ = "results";
    std::vector<std::string> task_notes_;  // rows left out of --nearest
};

}  // namespace plovrin::tool

#endif
