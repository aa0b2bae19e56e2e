// Every kind of bad input is refused with a message on standard error,
// nothing on standard output and a failure status.
#include <gtest/gtest.h>

#include "tool_run.h"

namespace {

// The system's own words where a folder is given as the table and where a
// library cannot be loaded or lacks the routine.
#if defined(PLOVRIN_TOOL_ON_WINDOWS)
// plovrin.exe under wine: the C runtime does not open a folder as a file,
// and the loader's messages are wine's.
const std::string folder_refused = ": cannot open: Permission denied\n";
const std::string missing_library = "Module not found (error 126)\n";
const std::string library_without_routine = "kernel32.dll";
#else
const std::string folder_refused = ": Is a directory\n";
const std::string missing_library =
    "/nonexistent/libplovrin.so: cannot open shared object file: No such file or directory\n";
const std::string library_without_routine = "libm.so.6";
#endif

TEST(Refusals, AFullOutputDeviceIsReported) {
    const Outcome results = run_tool({example("points.csv")}, "", "/dev/full");
    EXPECT_EQ(results.status, 1);
    EXPECT_EQ(results.err, "plovrin: cannot write the results: No space left on device\n");
    const Outcome help = run_tool({"--help"}, "", "/dev/full");
    EXPECT_EQ(help.status, 1);
    EXPECT_EQ(help.err, "plovrin: cannot write: No space left on device\n");
}

TEST(Refusals, BadInputGivesAMessageAndNothingOnStandardOutput) {
    const std::string dir = testing::TempDir();
    const std::string usage = "\nTry 'plovrin --help'.\n";
    const std::vector<Refusal> cases = {
        {{"/nonexistent/data.csv"}, "", 1,
         "plovrin: /nonexistent/data.csv: cannot open: No such file or directory\n"},
        {{""}, "0\n3\n", 1, "plovrin: \"\": cannot open: No such file or directory\n"},
        {{"--", ""}, "0\n3\n", 1, "plovrin: \"\": cannot open: No such file or directory\n"},
        {{dir}, "", 1, "plovrin: " + dir + folder_refused},
        {{}, "1,2\n3\n", 1, "plovrin: standard input:2: column 2: row has 1 cells, the first row 2\n"},
        {{}, "1,2\n3,4,5\n", 1, "plovrin: standard input:2: column 3: row has 3 cells, the first row 2\n"},
        {{}, "a,b\n1,2\n3,x7\n", 1, "plovrin: standard input:3: column 2: \"x7\" is not a number\n"},
        {{}, "1,2\n3,\n", 1,
         "plovrin: standard input:2: column 2: empty cell (--missing nan reads empty cells as NaN)\n"},
        {{}, "1\n1e309\n", 1, "plovrin: standard input:2: column 1: \"1e309\" is beyond the range of a double\n"},
        {{}, "1,\"2\n", 1, "plovrin: standard input:1: a quoted cell is not closed\n"},
        {{}, "1,\"2\"3\n", 1, "plovrin: standard input:1: column 2: text follows the closing quote of a cell\n"},
        {{}, "", 1, "plovrin: standard input: no data rows\n"},
        {{}, "\xEF\xBB\xBF", 1, "plovrin: standard input: no data rows\n"},
        {{}, "x,y\n", 1, "plovrin: standard input: no data rows\n"},
        {{"--all-pairs"}, "x,y\n", 1, "plovrin: standard input: no data rows\n"},
        {{"--nearest", "1"}, "x,y\n", 1, "plovrin: standard input: no data rows\n"},
        {{}, "x,0\n3,4\n1,1\n", 1,
         "plovrin: standard input:1: the first row mixes numbers and text: say whether it is a header (--header) "
         "or data (--no-header)\n"},
        {{"--no-header"}, "x,y\n1,2\n", 1, "plovrin: standard input:1: column 1: \"x\" is not a number\n"},
        {{}, std::string("\x7f" "ELF\x02\x01\x01\0\0\0\n\x03\0", 13), 1,
         "plovrin: standard input:2: column 1: \"\\x03\\x00\" is not a number\n"},
        {{"--mixed", "--types", "asym,sym"}, "0,1,2\n1,1,2\n", 1,
         "plovrin: --types has 2 entries but standard input has 3 data columns\n"},
        {{"--mixed", "--types", "asym,sym", "--weights", "1"}, "0,1\n1,1\n", 1,
         "plovrin: --weights has 1 entry but standard input has 2 data columns\n"},
        {{"--mixed", "--types", "asym,ordinal"}, "0,1\n", 2,
         "plovrin: unknown type \"ordinal\" in --types (asym, sym, nominal, quant or a 32-bit integer code)" +
             usage},
        {{"--mixed", "--types", "asym,2147483648"}, "0,1\n", 2,
         "plovrin: unknown type \"2147483648\" in --types (asym, sym, nominal, quant or a 32-bit integer code)" +
             usage},
        {{"--mixed", "--types", "asym,,sym"}, "0,1\n", 2,
         "plovrin: unknown type \"\" in --types (asym, sym, nominal, quant or a 32-bit integer code)" + usage},
        {{"--mixed", "--types", "quant", "--weights", "heavy"}, "0\n", 2,
         "plovrin: weight \"heavy\" in --weights is not a number" + usage},
        {{"--mixed", "--types", "quant,quant,quant", "--weights", "1,1,1e-400"}, "0\n", 2,
         "plovrin: weight \"1e-400\" in --weights is beyond the range of a double" + usage},
        {{"--mixed"}, "0\n", 2, "plovrin: --mixed needs --types, one per data column or NAME=TYPE items" + usage},
        {{"--types", "quant"}, "0\n", 2, "plovrin: --types needs --mixed" + usage},
        {{"--weights", "1"}, "0\n", 2, "plovrin: --weights needs --mixed" + usage},
        {{"--raw-weights"}, "0\n", 2, "plovrin: --raw-weights needs --mixed" + usage},
        {{"--mixed", "--types", "quant", "--metric", "manhattan"}, "0\n", 2,
         "plovrin: --metric applies to metric mode only, not with --mixed" + usage},
        {{"--metric", "cosine"}, "0\n", 2, "plovrin: unknown metric \"cosine\" (euclidean or manhattan)" + usage},
        {{"--metric"}, "0\n", 2, "plovrin: --metric needs a value" + usage},
        {{"--frobnicate"}, "0\n", 2, "plovrin: unknown option --frobnicate" + usage},
        {{"-x"}, "0\n", 2, "plovrin: unknown option -x" + usage},
        {{"--labels=yes"}, "0\n", 2, "plovrin: --labels takes no value" + usage},
        {{"--missing", "zero"}, "0\n", 2, "plovrin: unknown --missing \"zero\" (nan or error)" + usage},
        {{"--header", "--no-header"}, "0\n", 2, "plovrin: --header and --no-header exclude each other" + usage},
        {{"a.csv", "b.csv"}, "", 2, "plovrin: only one input file can be given" + usage},
        {{"--library", "/nonexistent/libplovrin.so"}, "0\n1\n", 1,
         "plovrin: cannot load /nonexistent/libplovrin.so: " + missing_library},
        {{"--library", library_without_routine}, "0\n1\n", 1,
         "plovrin: " + library_without_routine + " has no routine cldaisy_\n"},
    };
    expect_refusals(cases);
}

}  // namespace
