// What a run is asked to do: the command line, read and checked
// (command_line/options.cpp). Combinations that need the table (the counts
// and names of its columns) are checked once it is open (tasks/job.cpp).
#ifndef PLOVRIN_TOOLS_COMMAND_LINE_SETTINGS_H
#define PLOVRIN_TOOLS_COMMAND_LINE_SETTINGS_H

#include <cstdint>
#include <string>
#include <vector>

#include "command_line/column_lists.h"
#include "csv/table_layout.h"
#include "plovrin.h"

namespace plovrin::tool {

struct Settings {
    enum class Action { run, help, version };
    Action action = Action::run;
    // The query tasks measure the rows of a second file (--queries) against
    // the table's rows.
    enum class Task { one_against_all, nearest, all_pairs, query_matrix, query_nearest };
    Task task = Task::one_against_all;

    std::string file;            // when !standard_input
    bool standard_input = true;  // no FILE, or FILE is -
    bool queries_given = false;
    std::string queries_file;  // "-" for standard input
    csv::LayoutOptions layout;
    csv::CellOptions cells;

    bool mixed = false;
    bool metric_given = false;
    std::int32_t metric = PLOVRIN_EUCLIDEAN;
    bool types_given = false;
    std::vector<TypeItem> types;
    bool weights_given = false;
    std::vector<WeightItem> weights;
    bool raw_weights = false;  // pass weights on unchecked

    // The reference row: the first data row, a row by its number, or the
    // first row of a label.
    enum class Reference { first, row, label };
    Reference reference = Reference::first;
    std::uint64_t reference_row = 1;  // the data row's number, from 1
    std::string reference_label;
    std::string reference_option;  // the option that gave it, for messages
    std::uint64_t nearest = 0;     // K of --nearest
    unsigned threads = 1;

    bool bits = false;    // add each result's 64-bit pattern
    std::string library;  // empty: the library found by its module name
};

}  // namespace plovrin::tool

#endif
