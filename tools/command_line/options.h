// The tool's command line: the options and the one input file. One table in
// options.cpp names every option, says whether it takes a value, reads and
// checks that value, and gives its lines of --help.
#ifndef PLOVRIN_TOOLS_COMMAND_LINE_OPTIONS_H
#define PLOVRIN_TOOLS_COMMAND_LINE_OPTIONS_H

#include <string>

#include "command_line/settings.h"

namespace plovrin::tool {

// False with `error` set when the command line is not usable; combinations
// that need the data (counts and names of columns) are checked later.
bool parse_command_line(int argc, const char* const* argv, Settings& settings, std::string& error);

// The text of --help.
std::string usage();

}  // namespace plovrin::tool

#endif
