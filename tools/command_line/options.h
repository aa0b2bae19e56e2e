// The tool's command line: options and the one input file.
#ifndef PLOVRIN_TOOLS_COMMAND_LINE_H
#define PLOVRIN_TOOLS_COMMAND_LINE_H

#include <cstdint>
#include <string>
#include <vector>

#include "column_lists.h"
#include "table_layout.h"

namespace plovrin::tool {

struct Settings {
    enum class Action { run, help, version };
    Action action = Action::run;
    enum class Task { one_against_all, nearest, all_pairs };
    Task task = Task::one_against_all;

    std::string file;             // when !standard_input
    bool standard_input = true;   // no FILE, or FILE is -
    LayoutOptions layout;
    CellOptions cells;

    bool mixed = false;
    bool metric_given = false;
    std::int32_t metric = 1;  // 1 Euclidean, 2 Manhattan
    bool types_given = false;
    std::vector<ColumnType> types;
    bool weights_given = false;
    std::vector<ColumnWeight> weights;
    bool raw_weights = false;   // pass weights on unchecked

    bool reference_given = false;
    std::string reference;      // a row number or a label
    std::uint64_t nearest = 0;  // K of --nearest
    unsigned threads = 1;

    bool bits = false;     // add each result's 64-bit pattern
    std::string library;   // empty: the library found by its module name
};

// False with `error` set when the command line is not usable; combinations
// that need the data (counts and names of columns) are checked later.
bool parse_command_line(int argc, const char* const* argv, Settings& settings, std::string& error);

const char* usage();

}  // namespace plovrin::tool

#endif
