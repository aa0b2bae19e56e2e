// The tool's command line: options and the one input file.
#ifndef PLOVRIN_TOOLS_COMMAND_LINE_H
#define PLOVRIN_TOOLS_COMMAND_LINE_H

#include <cstdint>
#include <string>
#include <vector>

#include "csv_reader.h"

namespace plovrin::tool {

struct Settings {
    enum class Action { run, help, version };
    Action action = Action::run;

    std::string file;  // empty: standard input
    csv::Options csv;

    bool mixed = false;
    bool metric_given = false;
    std::int32_t metric = 1;  // 1 Euclidean, 2 Manhattan
    bool types_given = false;
    std::vector<std::int32_t> types;
    bool weights_given = false;
    std::vector<double> weights;

    bool bits = false;     // add each result's 64-bit pattern
    std::string library;   // empty: the library found by its module name
};

// False with `error` set when the command line is not usable; combinations
// that need the data (counts of types and weights) are checked later.
bool parse_command_line(int argc, const char* const* argv, Settings& settings, std::string& error);

const char* usage();

}  // namespace plovrin::tool

#endif
