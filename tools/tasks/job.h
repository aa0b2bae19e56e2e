// One run of the tool over a table: the input and how to read it, the
// library call, and the three tasks (one row against all the others, the
// rows nearest to it, every pair of rows), each in a file of its own.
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
#include "tasks/host_loops.h"

namespace plovrin::tool {

class Job {
  public:
    Job(const Settings& settings, platform::InputFile& input);

    // Reads the layout, then checks and matches the types and weights.
    bool prepare(std::string& error);
    void set_library(platform::cldaisy_fn cldaisy) { call_.cldaisy = cldaisy; }

    // Each writes its results to `output`; false with `error` set on bad
    // input or when writing fails (then `write_failed` is set).
    bool one_against_all(Output& output, std::string& error);
    bool nearest(Output& output, std::string& error);
    bool all_pairs(Output& output, std::string& error);

    bool write_failed = false;

    // Notes for standard error after a run: a first row that could have
    // been a header, binary columns holding other values, repeated
    // reference labels, results that are the undefined marker, rows left
    // out of --nearest, threads that could not be started.
    std::vector<std::string> notes() const;

  private:
    struct Reference {
        bool found = false;
        std::uint64_t row = 0;  // data row number, from 1
        std::vector<double> values;
        std::string label;
    };
    struct Round {
        std::vector<csv::RowChunk> chunks;
        std::vector<std::vector<double>> buffers, results;
    };

    bool start_reader(std::string& error);
    bool find_reference(const std::vector<csv::RowChunk>& chunks);
    // Reads until the reference row is known; afterwards `round` holds the
    // first round of the rows to compare (the input read again if need be).
    bool reach_reference(Round& round, std::string& error);
    void compare_round(Round& round) const;
    std::size_t skip_in(const csv::RowChunk& chunk) const;
    void append_name(std::string& out, const csv::RowChunk& chunk, std::size_t r) const;
    // Every result of the streamed rows in file order, the reference row's
    // own left out: row(chunk, r, value) for each, chunk_done() after each
    // chunk (false stops). False on a read error or a table with no data
    // rows. Defined in tasks/streaming.h.
    template <class Row, class ChunkDone>
    bool stream_results(Row row, ChunkDone chunk_done, std::string& error);
    // ok, or else marks the run as failed in writing and says why.
    bool written(bool ok, std::string& error);

    const Settings& s_;
    platform::InputFile& input_;
    std::unique_ptr<csv::TableReader> reader_;
    std::vector<csv::ColumnType> types_;
    LibraryCall call_;
    csv::LevelCodes levels_;
    Reference reference_;
    std::uint64_t repeated_labels_ = 0;
    std::uint64_t left_out_undefined_ = 0, left_out_nan_ = 0;
    // Results of one against all, or pairs of all pairs, and how many of
    // them are the undefined marker.
    std::uint64_t results_ = 0, undefined_ = 0;
    const char* result_unit_ = "results";
    bool nearest_done_ = false;
};

}  // namespace plovrin::tool

#endif
