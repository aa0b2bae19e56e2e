// The plovrin command-line tool, run as a user runs it: results bit for bit
// against the literal reference, and every kind of bad input refused with a
// message on standard error, nothing on standard output and a failure status.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "csv_reader.h"
#include "reference/reference.h"

// POSIX leaves this declaration to the program. It is handed to posix_spawnp so that the tool runs
// in the test's own environment.
extern char** environ;

namespace {

struct Outcome {
    // Stays -1 if the tool could not be started, a value no exit status can take.
    int status = -1;
    std::string out, err;
};

// The process id keeps test processes that run at the same time apart. Within one process the
// names repeat for the same tag, so calls of run_tool must follow one another and not overlap.
std::string temp_path(const char* tag) {
    return testing::TempDir() + "plovrin_tool_" + tag + "_" + std::to_string(getpid());
}

// Binary mode keeps carriage returns and zero bytes as they are. A file that cannot be opened
// reads as an empty string.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the tool with `args`, `input` on standard input.
// Standard output goes to `output` when given (then not read back).
Outcome run_tool(const std::vector<std::string>& args, const std::string& input = "",
                 const std::string& output = "") {
    // The three streams are files, not pipes, so the tool can write any amount while this process
    // just waits for it. With pipes, a full buffer would stop the tool until someone read from it.
    const std::string in_path = temp_path("in"), err_path = temp_path("err");
    const std::string out_path = output.empty() ? temp_path("out") : output;
    // The temporary stream is closed at the end of this statement, so the input is completely
    // written before the tool starts.
    std::ofstream(in_path, std::ios::binary) << input;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // These actions run in the child, in the order they were added, and put the files in place of
    // descriptors 0, 1 and 2. The test's own streams are not touched.
    posix_spawn_file_actions_addopen(&actions, 0, in_path.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> words;
    std::string emulator = PLOVRIN_TOOL_EMULATOR;
    // Split the emulator command at each bar: "run|-v" gives the words "run" and "-v". After the
    // last piece `bar` is npos, and erasing that many characters empties the string and ends the
    // loop. An empty command adds no word, so the tool itself becomes argv[0].
    for (std::size_t bar; !emulator.empty(); emulator.erase(0, bar == std::string::npos ? bar : bar + 1)) {
        bar = emulator.find('|');
        words.push_back(emulator.substr(0, bar));
    }
    words.push_back(PLOVRIN_TOOL);
    words.insert(words.end(), args.begin(), args.end());
    // The pointers lead into the strings of `words`, which must not grow or change from here until
    // the spawn. The argument list has to end with a null pointer.
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid;
    Outcome run;
    // The variant with p looks up a name without a slash in PATH, so an emulator can be given by
    // its bare name.
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int wstatus = 0;
        waitpid(pid, &wstatus, 0);
        // Death by a signal becomes 128 plus its number, as in a shell: signal 11 gives 139. A
        // crash thus cannot pass for the refusals' statuses 1 and 2.
        run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    }
    posix_spawn_file_actions_destroy(&actions);
    // A path given by the caller is neither read nor removed. It may be a device such as
    // /dev/full, and `out` then stays empty.
    if (output.empty()) {
        run.out = slurp(out_path);
        std::remove(out_path.c_str());
    }
    run.err = slurp(err_path);
    std::remove(in_path.c_str());
    std::remove(err_path.c_str());
    return run;
}

// Path of a table in the examples directory, which the build sets.
std::string example(const char* name) { return std::string(PLOVRIN_EXAMPLES) + "/" + name; }

// One printed result: the row's name, its value as text, and the bit pattern that --bits adds as a
// third column.
struct Line {
    std::string name, text;
    std::uint64_t pattern = 0;
};

// Splits at tabs, so names may hold commas and spaces. A line without a third cell keeps `hex`
// empty, which strtoull turns into pattern 0; base 16 accepts the "0x" prefix.
std::vector<Line> lines_of(const std::string& out) {
    std::vector<Line> lines;
    std::istringstream in(out);
    std::string row;
    while (std::getline(in, row)) {
        Line l;
        std::istringstream cells(row);
        std::string hex;
        std::getline(cells, l.name, '\t');
        std::getline(cells, l.text, '\t');
        std::getline(cells, hex, '\t');
        l.pattern = std::strtoull(hex.c_str(), nullptr, 16);
        lines.push_back(l);
    }
    return lines;
}

// Comparing patterns tells -0 from 0 and one NaN from another, and lets a NaN equal itself, none
// of which == does.
std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

// The reference's answer for the same table.
std::vector<double> reference(const plovrin::csv::Table& t, std::int32_t mode, std::int32_t metric,
                              const std::vector<std::int32_t>& types, const std::vector<double>& weights) {
    // The routine takes every argument by address, and its counts are 32 bits wide.
    const auto nobs = static_cast<std::int32_t>(t.rows), nvar = static_cast<std::int32_t>(t.columns);
    // Row 1 is what the others are compared with, so there is one result fewer than rows: out[k]
    // belongs to row k + 2, counted from 1.
    std::vector<double> out(t.rows - 1);
    plovrin_reference::cldaisy(&nobs, &nvar, t.values.data(), weights.data(), &mode, types.data(), &metric,
                               out.data());
    return out;
}

// The same file goes two ways: through the tool, and through the CSV reader and the reference
// routine called directly. The two meet again in the bit patterns.
TEST(Results, ExampleTablesMatchTheReferenceBitForBit) {
    struct Case {
        const char* file;
        std::vector<std::string> args;
        std::int32_t mode, metric;
        std::vector<std::int32_t> types;
        std::vector<double> weights;
    };
    // The numbers repeat what the options say: mode 0 is metric and 1 mixed, metric 1 is euclidean
    // and 2 manhattan, and asym, sym, nominal, quant are types 1 to 4. Omitted weights count as 1
    // each. The last case shows that integer codes outside 1 to 4 reach the routine unchanged and
    // are not refused.
    const Case cases[] = {
        {"points.csv", {}, 0, 1, {}, {}},
        {"points.csv", {"--metric", "manhattan"}, 0, 2, {}, {}},
        {"points.csv", {"--metric=euclidean"}, 0, 1, {}, {}},
        {"patients.csv",
         {"--labels", "--mixed", "--types", "asym,sym,nominal,quant,quant", "--weights", "1,1,1,0.1,1"},
         1, 0, {1, 2, 3, 4, 4}, {1, 1, 1, 0.1, 1}},
        {"patients.csv", {"--labels", "--mixed", "--types=1,2,3,4,4"}, 1, 0, {1, 2, 3, 4, 4}, {1, 1, 1, 1, 1}},
        {"patients.csv", {"--labels", "--mixed", "--types", "0,2,3,-7,1000000"}, 1, 0, {0, 2, 3, -7, 1000000},
         {1, 1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back("--bits");
        args.push_back(example(c.file));
        const Outcome run = run_tool(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");

        plovrin::csv::Options o;
        // Must agree with the --labels option in the cases, or the name column would be read as
        // data.
        o.labels = std::string(c.file) == "patients.csv";
        plovrin::csv::Table table;
        plovrin::csv::Error error;
        ASSERT_TRUE(plovrin::csv::parse(slurp(example(c.file)), o, table, error));
        const std::vector<double> expected = reference(table, c.mode, c.metric, c.types, c.weights);
        const std::vector<Line> lines = lines_of(run.out);
        ASSERT_EQ(lines.size(), expected.size()) << c.file;
        for (std::size_t k = 0; k < expected.size(); ++k) {
            // Without labels the tool prints row numbers counted from 1, so the first result is
            // for row 2.
            EXPECT_EQ(lines[k].name, o.labels ? table.labels[k + 1] : std::to_string(k + 2));
            EXPECT_EQ(lines[k].pattern, bits(expected[k])) << c.file << " row " << k + 2;
            // The printed text reads back to the same double.
            EXPECT_EQ(bits(std::strtod(lines[k].text.c_str(), nullptr)), bits(expected[k])) << lines[k].text;
        }
    }
}

// Infinity minus infinity is NaN, as in row 2 of the first two cases. Manhattan takes absolute
// values and so prints each NaN without its sign, while euclidean keeps the sign: there row 3,
// with -nan, ends as 0xFFF8 and row 4, with nan, as 0x7FF8. Row 5 has opposite infinities, whose
// difference is infinite, not NaN.
TEST(Results, SpecialValuesAndTheUndefinedMarkerAsStored) {
    struct Case {
        std::vector<std::string> args;
        const char* input;
        const char* out;
    };
    // A total weight of 0.5 gives the marker -1, while 0.75 gives a real result. The sym,quant
    // case averages 1 and 2.5 to 1.75. Euclidean squares its differences, so 1e200 overflows to
    // infinity and 1e-200 vanishes to 0; manhattan, without squares, keeps both.
    const Case cases[] = {
        {{"--metric", "manhattan"}, "0,inf\n0,inf\n-nan,5\nnan,5\n1,-inf\n",
         "2\tnan\t0x7FF8000000000000\n3\tnan\t0x7FF8000000000000\n4\tnan\t0x7FF8000000000000\n"
         "5\tinf\t0x7FF0000000000000\n"},
        {{}, "0,inf\n0,inf\n-nan,5\nnan,5\n1,-inf\n",
         "2\t-nan\t0xFFF8000000000000\n3\t-nan\t0xFFF8000000000000\n4\tnan\t0x7FF8000000000000\n"
         "5\tinf\t0x7FF0000000000000\n"},
        {{}, "-0,1\n0,1\n", "2\t0\t0x0000000000000000\n"},
        {{"--mixed", "--types", "nominal", "--weights", "0.5"}, "1\n2\n", "2\t-1\t0xBFF0000000000000\n"},
        {{"--mixed", "--types", "nominal", "--weights", "0.75"}, "1\n2\n", "2\t1\t0x3FF0000000000000\n"},
        {{"--mixed", "--types", "sym,quant"}, "0,1.5\n1,4\n", "2\t1.75\t0x3FFC000000000000\n"},
        {{}, "0,0,0\n1e200,0,0\n1e-200,0,0\n", "2\tinf\t0x7FF0000000000000\n3\t0\t0x0000000000000000\n"},
        {{"--metric", "manhattan"}, "0\n1e200\n1e-200\n",
         "2\t1e+200\t0x6974E718D7D7625A\n3\t1e-200\t0x16687E92154EF7AC\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back("--bits");
        const Outcome run = run_tool(args, c.input);
        EXPECT_EQ(run.status, 0) << c.input << run.err;
        EXPECT_EQ(run.out, c.out) << c.input;
    }
}

// Without an option a first row of text is taken as a header. --header skips a numeric first row
// too, which leaves 0,0 as the reference and one result, 5, where otherwise there would be two.
TEST(Results, InputForms) {
    struct Case {
        std::vector<std::string> args;
        const char* input;
        const char* out;
    };
    // Less obvious forms: a quoted label is printed without its quotes, lines may end in CR LF,
    // and a single row succeeds with no output. A table with labels but no data columns is valid
    // as well, and has nothing to compare, so each row gets -1.
    const Case cases[] = {
        {{}, "x,y\n0,0\n3,4\n", "2\t5\n"},
        {{"-"}, "0,0\n3,4\n6,8\n", "2\t5\n3\t10\n"},
        {{"--no-header"}, "0,0\n3,4\n", "2\t5\n"},
        {{"--header"}, "0,0\n0,0\n3,4\n", "2\t5\n"},
        {{"--labels"}, "id,x\nr,1\n\"s, t\",3\n", "s, t\t2\n"},
        {{"--delimiter", ";"}, "0;0\r\n3;4\r\n", "2\t5\n"},
        {{"--delimiter", "tab"}, "a\tb\n0\t0\n3\t4\n", "2\t5\n"},
        {{"--missing", "nan", "--metric", "manhattan"}, "0,1\n,1\n2,3\n", "2\tnan\n3\t4\n"},
        {{}, "1,2\n", ""},
        {{"--labels", "--mixed", "--types", ""}, "a\nb\n", "b\t-1\n"},
        {{"--labels"}, "a\nb\nc\n", "b\t-1\nc\t-1\n"},
    };
    for (const Case& c : cases) {
        const Outcome run = run_tool(c.args, c.input);
        EXPECT_EQ(run.status, 0) << c.input << run.err;
        EXPECT_EQ(run.out, c.out) << c.input;
    }
}

// Manhattan here is |4 - 1| + |-2 - 2| = 7.
TEST(Results, LibraryGivenByPath) {
    const Outcome run = run_tool({"--library", PLOVRIN_LIBRARY_FILE, "--metric", "manhattan"}, "1,2\n4,-2\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "2\t7\n");
}

TEST(Options, HelpAndVersion) {
    const Outcome help = run_tool({"--help"});
    EXPECT_EQ(help.status, 0);
    // Searching backwards from position 0 can match only at the start, so the text after the usage
    // line is free to change.
    EXPECT_EQ(help.out.rfind("Usage: plovrin [OPTIONS] [FILE]\n", 0), 0u);
    const Outcome version = run_tool({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "plovrin " PLOVRIN_VERSION "\n");
}

// On Linux /dev/full can be opened, but each write to it fails for lack of space. Output held in a
// buffer meets that error only when flushed, so the tool has to check there as well before it
// reports success.
TEST(BadInput, AFullOutputDeviceIsReported) {
    const Outcome results = run_tool({example("points.csv")}, "", "/dev/full");
    EXPECT_EQ(results.status, 1);
    EXPECT_EQ(results.err, "plovrin: cannot write the results: No space left on device\n");
    const Outcome help = run_tool({"--help"}, "", "/dev/full");
    EXPECT_EQ(help.status, 1);
    EXPECT_EQ(help.err, "plovrin: cannot write: No space left on device\n");
}

// Status 1 stands for trouble with the data, a file or the library, status 2 for a wrong command
// line. Only the second kind ends with the hint to try --help. A list whose length does not fit
// the table gives status 1, as that shows only once the table is read.
TEST(BadInput, IsRefusedWithAMessageAndNothingOnStandardOutput) {
    const std::string dir = testing::TempDir();
    struct Case {
        std::vector<std::string> args;
        std::string input;
        int status;
        std::string err;
    };
    // Starts with a line break because it follows directly on the message.
    const std::string usage = "\nTry 'plovrin --help'.\n";
    const Case cases[] = {
        {{"/nonexistent/data.csv"}, "", 1,
         "plovrin: /nonexistent/data.csv: cannot open: No such file or directory\n"},
        {{dir}, "", 1, "plovrin: " + dir + ": Is a directory\n"},
        {{}, "1,2\n3\n", 1, "plovrin: standard input:2: column 2: row has 1 cells, the first row 2\n"},
        {{}, "1,2\n3,4,5\n", 1, "plovrin: standard input:2: column 3: row has 3 cells, the first row 2\n"},
        {{}, "a,b\n1,2\n3,x7\n", 1, "plovrin: standard input:3: column 2: \"x7\" is not a number\n"},
        {{}, "1,2\n3,\n", 1,
         "plovrin: standard input:2: column 2: empty cell (--missing nan reads empty cells as NaN)\n"},
        {{}, "1\n1e309\n", 1, "plovrin: standard input:2: column 1: \"1e309\" is beyond the range of a double\n"},
        {{}, "1,\"2\n", 1, "plovrin: standard input:1: a quoted cell is not closed\n"},
        {{}, "1,\"2\"3\n", 1, "plovrin: standard input:1: column 2: text follows the closing quote of a cell\n"},
        {{}, "", 1, "plovrin: standard input: no data rows\n"},
        {{}, "x,y\n", 1, "plovrin: standard input: no data rows\n"},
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
        {{"--mixed"}, "0\n", 2, "plovrin: --mixed needs --types, one per data column" + usage},
        {{"--types", "quant"}, "0\n", 2, "plovrin: --types needs --mixed" + usage},
        {{"--weights", "1"}, "0\n", 2, "plovrin: --weights needs --mixed" + usage},
        {{"--mixed", "--types", "quant", "--metric", "manhattan"}, "0\n", 2,
         "plovrin: --metric applies to metric mode only, not with --mixed" + usage},
        {{"--metric", "cosine"}, "0\n", 2, "plovrin: unknown metric \"cosine\" (euclidean or manhattan)" + usage},
        {{"--metric"}, "0\n", 2, "plovrin: --metric needs a value" + usage},
        {{"--frobnicate"}, "0\n", 2, "plovrin: unknown option --frobnicate" + usage},
        {{"-x"}, "0\n", 2, "plovrin: unknown option -x" + usage},
        {{"--labels=yes"}, "0\n", 2, "plovrin: --labels takes no value" + usage},
        {{"--delimiter", "::"}, "0\n", 2,
         "plovrin: --delimiter takes one character other than a quote or a line break, or \"tab\"" + usage},
        {{"--missing", "zero"}, "0\n", 2, "plovrin: unknown --missing \"zero\" (nan or error)" + usage},
        {{"--header", "--no-header"}, "0\n", 2, "plovrin: --header and --no-header exclude each other" + usage},
        {{"a.csv", "b.csv"}, "", 2, "plovrin: only one input file can be given" + usage},
        {{"--library", "/nonexistent/libplovrin.so"}, "0\n1\n", 1,
         "plovrin: cannot load /nonexistent/libplovrin.so: /nonexistent/libplovrin.so: cannot open shared "
         "object file: No such file or directory\n"},
        {{"--library", "libm.so.6"}, "0\n1\n", 1, "plovrin: libm.so.6 has no routine cldaisy_\n"},
    };
    for (const Case& c : cases) {
        const Outcome run = run_tool(c.args, c.input);
        EXPECT_EQ(run.status, c.status) << c.err;
        EXPECT_EQ(run.err, c.err);
        // Holds also when the first row was good and a later one is bad: no partial result may
        // come out before the refusal.
        EXPECT_EQ(run.out, "") << c.err;
    }
}

}  // namespace
