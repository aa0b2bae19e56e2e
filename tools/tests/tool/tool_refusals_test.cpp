// Every refusal of the tool, in one table: a bad command line (status 2),
// bad input or a library that cannot be used (status 1). Each gives its
// whole message on standard error and nothing on standard output.
#include <gtest/gtest.h>

#include "tool_run.h"

namespace {

// The system's own words where a folder is given as the table and where a
// library cannot be loaded or lacks the routine.
#if defined(PLOVRIN_TOOL_ON_WINDOWS)
// plovrin.exe under wine: the C runtime does not open a folder as a file,
// and the loader's messages are wine's.
const std::string folder_refused = ": cannot open: Permission denied";
// Unlike the Linux text, this one does not repeat the path, so the whole expected line names the
// library once, in the "cannot load /nonexistent/libplovrin.so: " that the case puts before it.
const std::string missing_library = "Module not found (error 126)";
// This has to be a library that does load, or the run would stop at the "cannot load" message and
// not reach the search for the routine. The string serves twice, as the argument of --library and
// as the start of the expected message.
const std::string library_without_routine = "kernel32.dll";
#else
// There is no "cannot open" here because Linux lets a folder be opened for reading and fails only
// the read that follows.
const std::string folder_refused = ": Is a directory";
// The loader's own text begins with the path, so the expected line holds the path twice: once from
// the tool's "cannot load" and once from here.
const std::string missing_library =
    "/nonexistent/libplovrin.so: cannot open shared object file: No such file or directory";
// A bare name without a slash is looked up on the loader's search path, so the case does not
// depend on where a distribution keeps the file.
const std::string library_without_routine = "libm.so.6";
#endif

// /dev/full opens normally and fails each write with "No space left on device", so the error shows
// up only once output is written. These two runs stand outside the tables because a Case has no
// field for where standard output goes.
TEST(Refusals, AFullOutputDeviceIsReported) {
    const Outcome results = run_tool({example("points.csv")}, "", "/dev/full");
    // A table this small gives only a few lines of results. Where output is buffered they may not
    // reach the device before the last flush, so an error noticed only there must still turn the
    // status into 1.
    EXPECT_EQ(results.status, 1);
    EXPECT_EQ(results.err, "plovrin: cannot write the results: No space left on device\n");
    // Help is written without any table being read, and its message says "cannot write" without
    // "the results", so it needs a check of its own.
    const Outcome help = run_tool({"--help"}, "", "/dev/full");
    EXPECT_EQ(help.status, 1);
    EXPECT_EQ(help.err, "plovrin: cannot write: No space left on device\n");
}

// One refusal: the arguments, standard input, and the message after
// "plovrin: " on its line.
struct Case {
    // The program's name is not included. An empty string counts as an argument: {""} is a file
    // with an empty name, whereas {} gives no file and the tool reads standard input.
    std::vector<std::string> args;
    // A std::string so that zero bytes survive. The case starting with "\x7f" "ELF" passes its
    // length, 13, because a plain literal would end at the first \0 and lose the second line,
    // which the message is about.
    std::string input;
    // Written without "plovrin: ", the final line break or the --help line. refusals() adds those,
    // so repeating them here would make the comparison fail.
    std::string message;
};

// A bad command line adds a pointer to --help.
std::vector<Refusal> refusals(int status, const std::vector<Case>& cases) {
    // The ending follows from the status alone. With status 2 the message "--metric needs a value"
    // becomes "plovrin: --metric needs a value\nTry 'plovrin --help'.\n"; with status 1 only the
    // line break is added.
    const std::string end = status == 2 ? "\nTry 'plovrin --help'.\n" : "\n";
    std::vector<Refusal> out;
    for (const Case& c : cases)
        out.push_back({c.args, c.input, status, "plovrin: " + c.message + end});
    return out;
}

// Cases that are refused whatever the table's columns turn out to be. One of them gives three
// types and the weight 1e-400 for a table of one column, and the weight is still what gets
// reported. A name in --types that the table lacks can be told only from its header, so that case
// belongs in input_refusals(). Two loops after the fixed list add 13 delimiters and 6 weights that
// share one message each.
std::vector<Case> command_line_refusals() {
    // The upper bound is 2^64 - 1. The text stops just after an opening quote, so each case must
    // add the rejected value and a closing quote: "--nearest " + count + "-3\"" ends in: not "-3".
    const std::string count = "takes a whole number from 1 to 18446744073709551615, not \"";
    // Begins with the quote that closes the value left open by count. Only --reference uses it,
    // since that option also takes a label; the --reference-row cases spell out a shorter ending
    // with no hint about --labels.
    const std::string row = "\" (a row number, the first data row being 1; a label needs --labels)";
    // Also begins with a closing quote, so "unknown type \"ordinal" + type quotes just the one bad
    // item and not the whole list. The item 2147483648 is one above the largest signed 32-bit
    // integer, and the empty item in "asym,,sym" is reported as "".
    const std::string type = "\" in --types (asym, sym, nominal, quant or a 32-bit integer code)";
    // A table with a header that has both names used in the items, so these refusals can come only
    // from how the items are written and not from a column that does not exist.
    const std::string named = "a,b\n0,1\n";
    // clang-format off
    std::vector<Case> cases = {
        // Options and files.
        {{"--frobnicate"}, "0\n", "unknown option --frobnicate"},
        {{"-x"}, "0\n", "unknown option -x"},
        {{"--labels=yes"}, "0\n", "--labels takes no value"},
        {{"--metric"}, "0\n", "--metric needs a value"},
        {{"a.csv", "b.csv"}, "", "only one input file can be given"},
        // Values.
        {{"--metric", "cosine"}, "0\n", "unknown metric \"cosine\" (euclidean or manhattan)"},
        {{"--missing", "zero"}, "0\n", "unknown --missing \"zero\" (nan or error)"},
        {{"--reference", "0"}, "0\n1\n", "--reference " + count + "0" + row},
        {{"--reference", "ann"}, "0\n1\n", "--reference " + count + "ann" + row},
        {{"--reference", ""}, "0\n1\n", "--reference needs a row number or a label"},
        {{"--reference-row", "0"}, "0\n1\n",
         "--reference-row " + count + "0\" (the first data row being 1)"},
        {{"--labels", "--reference-row", "b"}, "a,0\nb,1\n",
         "--reference-row " + count + "b\" (the first data row being 1)"},
        {{"--reference", "2", "--reference-row", "2"}, "0\n1\n",
         "--reference and --reference-row exclude each other"},
        {{"--reference-row", "2", "--labels", "--reference", "a"}, "a,0\nb,1\n",
         "--reference and --reference-row exclude each other"},
        {{"--nearest", "0"}, "0\n1\n", "--nearest " + count + "0\""},
        {{"--nearest", "-3"}, "0\n1\n", "--nearest " + count + "-3\""},
        {{"--threads", "0"}, "0\n1\n", "--threads takes a whole number from 1 to 1024, not \"0\""},
        {{"--threads", "many"}, "0\n1\n",
         "--threads takes a whole number from 1 to 1024, not \"many\""},
        // Lists of --types and --weights.
        {{"--mixed", "--types", "asym,ordinal"}, "0,1\n", "unknown type \"ordinal" + type},
        {{"--mixed", "--types", "asym,2147483648"}, "0,1\n", "unknown type \"2147483648" + type},
        {{"--mixed", "--types", "asym,,sym"}, "0,1\n", "unknown type \"" + type},
        {{"--mixed", "--types", "a=asym,quant"}, named,
         "--types mixes items by position and items by column name"},
        {{"--mixed", "--types", "a=asym,a=sym"}, named, "--types names column \"a\" twice"},
        {{"--mixed", "--types", "=asym"}, named,
         "--types item \"=asym\" has no column name before '='"},
        {{"--mixed", "--types", "quant:a/b"}, "a\n0\n",
         "--types item \"quant:a/b\": only a binary type names its two values, as sym:YES/NO"},
        {{"--mixed", "--types", "sym:a/a"}, "a\n0\n",
         "--types item \"sym:a/a\" needs two different values, as sym:YES/NO"},
        {{"--mixed", "--types", "@/nonexistent/types"}, "0\n",
         "--types /nonexistent/types: cannot open: No such file or directory"},
        {{"--mixed", "--types", "quant", "--weights", "@"}, "0\n",
         "--weights \"\": cannot open: No such file or directory"},
        {{"--mixed", "--types", "quant", "--weights", "heavy"}, "0\n",
         "weight \"heavy\" in --weights is not a number"},
        {{"--mixed", "--types", "quant,quant,quant", "--weights", "1,1,1e-400"}, "0\n",
         "weight \"1e-400\" in --weights is beyond the range of a double"},
        // Options that need or exclude others.
        {{"--mixed"}, "0\n", "--mixed needs --types, one per data column or NAME=TYPE items"},
        {{"--types", "quant"}, "0\n", "--types needs --mixed"},
        {{"--weights", "1"}, "0\n", "--weights needs --mixed"},
        {{"--raw-weights"}, "0\n", "--raw-weights needs --mixed"},
        {{"--mixed", "--types", "quant", "--metric", "manhattan"}, "0\n",
         "--metric applies to metric mode only, not with --mixed"},
        {{"--header", "--no-header"}, "0\n", "--header and --no-header exclude each other"},
        {{"--na-values", "NA"}, "0\n", "--na-values needs --missing nan"},
        {{"--all-pairs", "--reference", "2"}, "0\n1\n",
         "--all-pairs compares every pair of rows: --reference does not apply"},
        {{"--all-pairs", "--nearest", "2"}, "0\n1\n",
         "--all-pairs compares every pair of rows: --nearest does not apply"},
        {{"--all-pairs", "--reference-row", "2"}, "0\n1\n",
         "--all-pairs compares every pair of rows: --reference-row does not apply"},
    };
    // clang-format on
    // Characters that numbers are written with cannot be delimiters.
    for (const char* d : {"e", "E", "0", "5", "9", ".", "+", "-", "\"", "\r", "\n", "::", ""}) {
        cases.push_back({{"--delimiter", d},
                         "0e0\n3e4\n",
                         "--delimiter takes one character that is not part of a number (a digit, "
                         "'.', 'e', 'E', '+' or '-'), a quote or a line break, or \"tab\""});
    }
    // Weights that can make a result read as the undefined marker.
    for (const char* w : {"-0.5", "nan", "-nan", "inf", "-inf", "-1e-300"}) {
        // The first weight, 2, is acceptable, so the message must pick out the second item:
        // "2,-0.5" is reported as weight "-0.5". The value -1e-300 checks that the sign decides,
        // however small the number. The std::string is needed because two character pointers
        // cannot be added.
        cases.push_back({{"--mixed", "--types", "quant,quant", "--weights", std::string("2,") + w},
                         "0,0\n1,2\n",
                         std::string("weight \"") + w +
                             "\" in --weights is negative, NaN or infinite, which can make a "
                             "result read as the undefined marker -1 (--raw-weights passes it "
                             "on)"});
    }
    return cases;
}

std::vector<Case> input_refusals() {
    // A folder that exists on the machine running the test. The same string is passed as the
    // argument and put in the message, so a trailing separator does no harm.
    const std::string dir = testing::TempDir();
    // The cases with an empty name also supply a good table on standard input, so a tool that took
    // "" to mean standard input would succeed and fail the test.
    const std::string no_file = ": cannot open: No such file or directory";
    // No line number follows, as there is no row to point at. Empty input, a lone byte-order mark
    // and a header by itself all end here; a single data row does not, and gives an empty result
    // with status 0.
    const std::string no_rows = "standard input: no data rows";
    const std::string not_binary =
        "standard input:2: column 1: \"f\" is not a binary value (0/1, yes/no, true/false or "
        "y/n); other text belongs in a nominal column, or in a binary one whose type names its "
        "two values, as sym:YES/NO";
    // clang-format off
    return {
        // The file.
        {{"/nonexistent/data.csv"}, "", "/nonexistent/data.csv" + no_file},
        {{""}, "0\n3\n", "\"\"" + no_file},
        {{"--", ""}, "0\n3\n", "\"\"" + no_file},
        {{dir}, "", dir + folder_refused},
        {{}, "", no_rows},
        {{}, "\xEF\xBB\xBF", no_rows},
        {{}, "x,y\n", no_rows},
        {{"--all-pairs"}, "x,y\n", no_rows},
        {{"--nearest", "1"}, "x,y\n", no_rows},
        // Records and cells.
        {{}, "1,2\n3\n", "standard input:2: column 2: row has 1 cells, the first row 2"},
        {{}, "1,2\n3,4,5\n", "standard input:2: column 3: row has 3 cells, the first row 2"},
        {{}, "a,b\n1,2\n3,x7\n", "standard input:3: column 2: \"x7\" is not a number"},
        {{}, "1,2\n3,\n",
         "standard input:2: column 2: empty cell (--missing nan reads empty cells as NaN)"},
        // A nonzero number that rounds to infinity or to 0.
        {{}, "1\n1e309\n",
         "standard input:2: column 1: \"1e309\" is beyond the range of a double"},
        {{}, "1\n-1.8e308\n",
         "standard input:2: column 1: \"-1.8e308\" is beyond the range of a double"},
        {{}, "1\n1e-400\n",
         "standard input:2: column 1: \"1e-400\" is beyond the range of a double"},
        {{}, "1\n2.4703282292062327e-324\n",
         "standard input:2: column 1: \"2.4703282292062327e-324\" is beyond the range of a double"},
        {{}, "1,\"2\n", "standard input:1: a quoted cell is not closed"},
        {{}, "1,\"2\"3\n", "standard input:1: column 2: text follows the closing quote of a cell"},
        {{}, std::string("\x7f" "ELF\x02\x01\x01\0\0\0\n\x03\0", 13),
         "standard input:2: column 1: \"\\x03\\x00\" is not a number"},
        {{"--mixed", "--types", "s=sym"}, "s\nf\n", not_binary},
        // Missing tokens are text unless --missing nan, and only the ones given.
        {{}, "0,0\nNA,1\n", "standard input:2: column 1: \"NA\" is not a number"},
        {{"--missing", "nan", "--na-values", "-"}, "0,0\nNA,1\n",
         "standard input:2: column 1: \"NA\" is not a number"},
        // The first row.
        {{}, "x,0\n3,4\n1,1\n",
         "standard input:1: the first row mixes numbers and text: say whether it is a header "
         "(--header) or data (--no-header)"},
        {{"--mixed", "--types", "nominal,sym"}, "f,yes\nm,no\n",
         "standard input:1: the first row could be a header or a row of text categories: say "
         "which (--header or --no-header)"},
        {{"--no-header"}, "x,y\n1,2\n", "standard input:1: column 1: \"x\" is not a number"},
        // Types and weights against the table's columns.
        {{"--mixed", "--types", "asym,sym"}, "0,1,2\n1,1,2\n",
         "--types has 2 entries but standard input has 3 data columns"},
        {{"--mixed", "--types", "asym,sym", "--weights", "1"}, "0,1\n1,1\n",
         "--weights has 1 entry but standard input has 2 data columns"},
        {{"--mixed", "--types", "c=asym"}, "a,b\n0,1\n1,1\n",
         "--types names column \"c\", which standard input does not have"},
        {{"--mixed", "--types", "a=asym"}, "a,a\n0,1\n1,1\n",
         "--types names column \"a\", which standard input has more than once"},
        {{"--mixed", "--types", "a=asym", "--no-header"}, "0,1\n1,1\n",
         "--types names columns, but --no-header says the table has no header row"},
        {{"--labels", "--mixed", "--types", "name=nominal"}, "name,x\na,1\nb,2\n",
         "--types names column \"name\", which is the label column of standard input (--labels), "
         "not a data column"},
        {{"--labels", "--mixed", "--types", "x=quant", "--weights", "name=2"}, "name,x\na,1\nb,2\n",
         "--weights names column \"name\", which is the label column of standard input "
         "(--labels), not a data column"},
        // The reference row.
        {{"--reference", "5"}, "0\n1\n",
         "--reference 5: standard input has no such row (it has 2 data rows)"},
        {{"--labels", "--no-header", "--reference", "zed"}, "a,0\nb,1\n",
         "--reference \"zed\": standard input has no row of that label (it has 2 data rows)"},
        {{"--labels", "--no-header", "--reference-row", "3"}, "a,0\nb,1\n",
         "--reference-row 3: standard input has no such row (it has 2 data rows)"},
        // The library.
        {{"--library", "/nonexistent/libplovrin.so"}, "0\n1\n",
         "cannot load /nonexistent/libplovrin.so: " + missing_library},
        {{"--library", library_without_routine}, "0\n1\n",
         library_without_routine + " has no routine cldaisy_"},
    };
    // clang-format on
}

// The status is given per table and not per case, so moving a case from one table to the other
// changes both the status and the ending expected of it.
TEST(Refusals, EachGivesItsMessageAndStatusAndNothingOnStandardOutput) {
    expect_refusals(refusals(2, command_line_refusals()));
    expect_refusals(refusals(1, input_refusals()));
}

}  // namespace
