// Runs the plovrin tool as a user runs it, and the literal reference for
// the results it should print.
#ifndef PLOVRIN_TOOLS_TESTS_SUPPORT_TOOL_RUN_H
#define PLOVRIN_TOOLS_TESTS_SUPPORT_TOOL_RUN_H

#include <cstdint>
#include <string>
#include <vector>

#include "plovrin.h"

struct Outcome {
    int status = -1;
    std::string out, err;
};

// Runs the tool with `args`, `input` on standard input. Standard output goes
// to `output` when given (then not read back).
Outcome run_tool(const std::vector<std::string>& args, const std::string& input = "",
                 const std::string& output = "");

// A run the tool must complete: status 0, and all it writes on standard
// output and standard error.
struct Success {
    std::vector<std::string> args;
    std::string input;
    std::string out;
    std::string err = "";
};

void expect_successes(const std::vector<Success>& cases);

// A run the tool must refuse: its exit status and the whole of its message.
struct Refusal {
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string err;
};

// Runs each case: the status and the message as given, nothing on standard
// output.
void expect_refusals(const std::vector<Refusal>& cases);

// A file for the duration of a test; removed when the object goes.
struct ScratchFile {
    explicit ScratchFile(const std::string& text, const char* tag = "data");
    ~ScratchFile();
    std::string path;
};

std::string example(const char* name);

struct Line {
    std::string name, text;
    std::uint64_t pattern = 0;
};
// Output lines split at tabs: name, value text, and the pattern of --bits.
std::vector<Line> lines_of(const std::string& out);

std::uint64_t bits(double x);
std::string shortest(double x);

// The reference's results for a column-major matrix; without types every
// variable is quantitative, without weights every weight is 1.
std::vector<double> reference(const std::vector<double>& columns, std::size_t nobs,
                              std::int32_t mode, std::int32_t metric,
                              const std::vector<std::int32_t>& types = {},
                              const std::vector<double>& weights = {});

// The same from one call of the library itself (plovrin.dll's literal
// reference where the tool under test is the Windows build).
std::vector<double> library_results(const std::vector<double>& columns, std::size_t nobs,
                                    std::int32_t mode, std::int32_t metric,
                                    const std::vector<std::int32_t>& types,
                                    const std::vector<double>& weights);

// Rows (one vector per row) as a column-major matrix with row `first` in front.
std::vector<double> with_reference(const std::vector<std::vector<double>>& rows, std::size_t first);

// "name<TAB>value" lines, as the tool prints them.
std::string expected_lines(const std::vector<std::string>& names,
                           const std::vector<double>& values);

#endif
