/*
 * Runs the tool in a child process whose standard streams are files, and computes the results its
 * output is compared with. run_tool goes through run_once, which spawns the child, waits for it
 * and reads the files back into an Outcome; expect_successes and expect_refusals do this for each
 * of their cases. On the other side, with_reference turns rows into the column-major matrix that
 * reference and library_results take, and expected_lines turns results into the text to expect.
 */
#include "tool_run.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "reference/reference.h"

extern char** environ;

namespace {

int serial = 0;

// The process id keeps apart test programs that run at the same time, the counter the files of one
// program.
std::string temp_path(const char* tag) {
    return testing::TempDir() + "plovrin_tool_" + tag + "_" + std::to_string(getpid()) + "_" +
           std::to_string(++serial);
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

Outcome run_once(const std::vector<std::string>& args, const std::string& input,
                 const std::string& output) {
    const std::string in_path = temp_path("in"), err_path = temp_path("err");
    const std::string out_path = output.empty() ? temp_path("out") : output;
    // The unnamed stream is closed at the end of this statement, so the whole input is in the file
    // before the child opens it.
    std::ofstream(in_path, std::ios::binary) << input;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in_path.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::vector<std::string> words;
    std::string emulator = PLOVRIN_TOOL_EMULATOR;
    // Splits the emulator's command at the bars into words that go before the tool: a|-b gives a
    // and -b. After the last word bar is npos, erase empties the string and the loop ends. An
    // empty command adds no word.
    for (std::size_t bar; !emulator.empty();
         emulator.erase(0, bar == std::string::npos ? bar : bar + 1)) {
        bar = emulator.find('|');
        words.push_back(emulator.substr(0, bar));
    }
    words.push_back(PLOVRIN_TOOL);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into the strings of words, so words must not change between here and the spawn.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid;
    Outcome run;
    // When the child cannot be spawned, the status keeps the -1 it has in a new Outcome, and the
    // cleanup below still runs.
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int wstatus = 0;
        waitpid(pid, &wstatus, 0);
        // A child ended by a signal gets 128 plus the signal's number, as in a shell: signal 9
        // gives 137.
        run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    }
    posix_spawn_file_actions_destroy(&actions);
    // A file named by the caller is left in place, and run.out stays empty.
    if (output.empty()) {
        run.out = slurp(out_path);
        std::remove(out_path.c_str());
    }
    run.err = slurp(err_path);
    std::remove(in_path.c_str());
    std::remove(err_path.c_str());
    return run;
}

}  // namespace

Outcome run_tool(const std::vector<std::string>& args, const std::string& input,
                 const std::string& output) {
    Outcome run = run_once(args, input, output);
    // The tool writes a message with every failure. A failure without one
    // under an emulator is the emulator's own (wine has been seen to fail to
    // start a program now and then): the run is made once more, and said so.
    const bool emulated = !std::string(PLOVRIN_TOOL_EMULATOR).empty();
    // With an output file given, run.out is empty in every run, so the status and standard error
    // alone decide. The second run opens that file with O_TRUNC, so nothing of the first stays in
    // it.
    if (emulated && run.status != 0 && run.out.empty() && run.err.empty()) {
        std::fprintf(
            stderr,
            "[ note ] the emulator ended a run with status %d and no output; running it again\n",
            run.status);
        run = run_once(args, input, output);
    }
    return run;
}

ScratchFile::ScratchFile(const std::string& text, const char* tag) : path(temp_path(tag)) {
    std::ofstream(path, std::ios::binary) << text;
}

ScratchFile::~ScratchFile() { std::remove(path.c_str()); }

std::string example(const char* name) { return std::string(PLOVRIN_EXAMPLES) + "/" + name; }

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
        // A row without a third cell leaves hex empty, which gives pattern 0. Base 16 also accepts
        // a leading 0x.
        l.pattern = std::strtoull(hex.c_str(), nullptr, 16);
        lines.push_back(l);
    }
    return lines;
}

std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

std::string shortest(double x) {
    char text[32];
    // to_chars writes no closing null, so its end pointer bounds the string. A double needs at
    // most 24 characters in this form, such as -2.2250738585072014e-308.
    return std::string(text, std::to_chars(text, text + sizeof text, x).ptr);
}

std::vector<double> reference(const std::vector<double>& columns, std::size_t nobs,
                              std::int32_t mode, std::int32_t metric,
                              const std::vector<std::int32_t>& types,
                              const std::vector<double>& weights) {
    const auto n = static_cast<std::int32_t>(nobs);
    const auto p = static_cast<std::int32_t>(nobs ? columns.size() / nobs : 0);
    // One result for each row after the first, and none for an empty matrix. The number of columns
    // follows from the size: 6 values in 3 rows make 2 columns.
    std::vector<double> out(nobs > 0 ? nobs - 1 : 0);
    const std::vector<std::int32_t> t =
        types.empty() ? std::vector<std::int32_t>(p, PLOVRIN_QUANTITATIVE) : types;
    const std::vector<double> w = weights.empty() ? std::vector<double>(p, 1.0) : weights;
    plovrin_reference::cldaisy(&n, &p, columns.data(), w.data(), &mode, t.data(), &metric,
                               out.data());
    return out;
}

// Unlike reference, this passes types and weights on as they are, so the caller gives one of each
// per column.
std::vector<double> library_results(const std::vector<double>& columns, std::size_t nobs,
                                    std::int32_t mode, std::int32_t metric,
                                    const std::vector<std::int32_t>& types,
                                    const std::vector<double>& weights) {
#if defined(PLOVRIN_TOOL_ON_WINDOWS)
    return reference(columns, nobs, mode, metric, types, weights);
#else
    // The library is loaded and its routine looked up on the first call only; later calls reuse
    // the pointer, so the module is never closed.
    static const auto routine = [] {
        void* module = dlopen(PLOVRIN_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            std::fprintf(stderr, "cannot load %s: %s\n", PLOVRIN_LIBRARY_FILE, dlerror());
            std::abort();
        }
        return reinterpret_cast<decltype(&cldaisy_)>(dlsym(module, "cldaisy_"));
    }();
    const auto n = static_cast<std::int32_t>(nobs);
    const auto p = static_cast<std::int32_t>(nobs ? columns.size() / nobs : 0);
    std::vector<double> out(nobs > 0 ? nobs - 1 : 0);
    routine(&n, &p, columns.data(), nullptr, weights.data(), nullptr, &mode, types.data(), &metric,
            nullptr, out.data());
    return out;
#endif
}

// The other rows keep their order. Rows {a,b}, {c,d}, {e,f} with first = 1 are taken in the order
// 1, 0, 2 and give c, a, e, d, b, f. The rows must be of one length, as the first one sets the
// number of columns.
std::vector<double> with_reference(const std::vector<std::vector<double>>& rows,
                                   std::size_t first) {
    std::vector<std::size_t> order = {first};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i != first) order.push_back(i);
    }
    std::vector<double> m;
    const std::size_t p = rows.empty() ? 0 : rows[0].size();
    for (std::size_t j = 0; j < p; ++j) {
        for (std::size_t i : order) m.push_back(rows[i][j]);
    }
    return m;
}

// The values set the number of lines, so there must be at least as many names.
std::string expected_lines(const std::vector<std::string>& names,
                           const std::vector<double>& values) {
    std::string out;
    for (std::size_t k = 0; k < values.size(); ++k)
        out += names[k] + "\t" + shortest(values[k]) + "\n";
    return out;
}

// The EXPECT checks let the remaining cases run after one has failed; the input in the message
// tells which case it was.
void expect_successes(const std::vector<Success>& cases) {
    for (const Success& c : cases) {
        const Outcome run = run_tool(c.args, c.input);
        EXPECT_EQ(run.status, 0) << c.input << run.err;
        EXPECT_EQ(run.out, c.out) << c.input;
        EXPECT_EQ(run.err, c.err) << c.input;
    }
}

void expect_refusals(const std::vector<Refusal>& cases) {
    for (const Refusal& c : cases) {
        const Outcome run = run_tool(c.args, c.input);
        EXPECT_EQ(run.status, c.status) << c.err;
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "") << c.err;
    }
}
