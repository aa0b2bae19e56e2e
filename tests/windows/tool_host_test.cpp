// plovrin.exe as Windows users run it: started with CreateProcess, its
// standard streams redirected to files, from folders of its own. The
// README's command-line examples, CR LF tables and Windows paths, the folder
// it loads plovrin.dll from, one file with no MinGW runtime DLL beside it,
// and refusals with their exit status and nothing on standard output.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "windows/pe_file.h"

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string folder_of_this_program() {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string p(path, n);
    return p.substr(0, p.find_last_of("\\/") + 1);
}

const std::string bin = folder_of_this_program();

// The folders new_folder made, removed when the tests end.
struct Folders {
    std::vector<std::string> made;
    ~Folders() {
        for (const std::string& f : made) {
            std::error_code ignored;
            std::filesystem::remove_all(f, ignored);
        }
    }
} folders;

// A new, empty folder under the system's temporary folder (a Windows path).
std::string new_folder(const std::string& tag) {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    static int serial = 0;
    const std::string path = std::string(temp) + "plovrin_tool_" + std::to_string(GetCurrentProcessId()) +
                             "_" + std::to_string(++serial) + "_" + tag;
    CreateDirectoryA(path.c_str(), nullptr);
    folders.made.push_back(path);
    return path + "\\";
}

struct Outcome {
    DWORD status = 0xFFFFFFFF;
    std::string out, err;
};

struct Launch {
    std::string program = bin + "plovrin.exe";
    std::string folder;   // working folder; empty: this program's
    std::string path;     // PATH of the tool; empty: inherited
};

std::string quoted(const std::string& arg) {
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
    std::string q = "\"";
    for (char c : arg) {
        if (c == '"') q += '\\';
        q += c;
    }
    return q + "\"";
}

// The environment block of this process with PATH replaced.
std::string environment_with_path(const std::string& path) {
    std::string block;
    char* env = GetEnvironmentStringsA();
    for (const char* e = env; *e != '\0'; e += std::strlen(e) + 1) {
        std::string entry = e;
        std::string name = entry.substr(0, entry.find('='));
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        if (name != "PATH") block += entry + '\0';
    }
    FreeEnvironmentStringsA(env);
    block += "PATH=" + path + '\0';
    return block + '\0';
}

Outcome run_tool(const std::vector<std::string>& args, const std::string& input = "",
                 const Launch& launch = {}) {
    const std::string io = new_folder("io");
    write_file(io + "in", input);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const auto open = [&](const std::string& name, DWORD access, DWORD disposition) {
        return CreateFileA((io + name).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                           disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    HANDLE in = open("in", GENERIC_READ, OPEN_EXISTING);
    HANDLE out = open("out", GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE err = open("err", GENERIC_WRITE, CREATE_ALWAYS);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    std::string command = quoted(launch.program);
    for (const std::string& a : args) command += " " + quoted(a);
    std::string environment = launch.path.empty() ? std::string() : environment_with_path(launch.path);
    PROCESS_INFORMATION process{};
    Outcome run;
    if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0,
                       environment.empty() ? nullptr : environment.data(),
                       launch.folder.empty() ? nullptr : launch.folder.c_str(), &startup, &process)) {
        WaitForSingleObject(process.hProcess, INFINITE);
        GetExitCodeProcess(process.hProcess, &run.status);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(in);
    CloseHandle(out);
    CloseHandle(err);
    run.out = slurp(io + "out");
    run.err = slurp(io + "err");
    return run;
}

// The README's command-line examples, run from the source folder, print the
// README's text.
TEST(WindowsTool, TheReadmesExamples) {
    std::istringstream readme(slurp(PLOVRIN_SOURCE_DIR "/README.md"));
    std::string line, expected;
    std::vector<std::string> commands;
    bool in_section = false;
    enum { none, commands_block, text_block } block = none;
    while (std::getline(readme, line)) {
        if (line.rfind("#", 0) == 0 && block == none) in_section = line == "### The command line";
        if (!in_section) continue;
        if (line.rfind("```", 0) == 0) {
            block = block != none ? none : line == "```sh" ? commands_block : text_block;
            continue;
        }
        if (block == commands_block && line.rfind("plovrin ", 0) == 0) commands.push_back(line);
        if (block == text_block) expected += line + "\n";
    }
    ASSERT_FALSE(commands.empty());
    ASSERT_FALSE(expected.empty());
    std::string printed;
    Launch from_sources;
    from_sources.folder = PLOVRIN_SOURCE_DIR;
    for (const std::string& command : commands) {
        std::istringstream words(command.substr(std::string("plovrin ").size()));
        std::vector<std::string> args;
        for (std::string w; words >> w;) {
            std::replace(w.begin(), w.end(), '/', '\\');  // examples\patients.csv
            args.push_back(w);
        }
        const Outcome run = run_tool(args, "", from_sources);
        ASSERT_EQ(run.status, 0u) << command << ": " << run.err;
        EXPECT_EQ(run.err, "") << command;
        printed += run.out;
    }
    EXPECT_EQ(printed, expected);
}

// CR LF and LF tables give the same bytes, from a file named by a Windows
// path (absolute, relative with backslashes) or from standard input, and the
// output lines end in LF alone.
TEST(WindowsTool, CrLfTablesAndWindowsPaths) {
    const std::string lf = "x,y\n0,0\n3,4\n6,8\n";
    const std::string crlf = "x,y\r\n0,0\r\n3,4\r\n6,8\r\n";
    const std::string expected = "2\t5\n3\t10\n";
    const std::string folder = new_folder("paths");
    CreateDirectoryA((folder + "sub folder").c_str(), nullptr);
    write_file(folder + "sub folder\\table.csv", crlf);
    // Read as data, not as the end of the input, a Ctrl-Z byte makes line 3
    // a row that cannot be used.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string input;
        DWORD status;
        std::string out, err_start;
    };
    const Case cases[] = {
        {"LF on standard input", {}, lf, 0, expected, ""},
        {"CR LF on standard input", {}, crlf, 0, expected, ""},
        {"Ctrl-Z is data on standard input", {"--no-header"}, "0,0\r\n3,4\r\n\x1a\r\n6,8\r\n", 1, "",
         "plovrin: standard input:3: "},
        {"absolute path", {folder + "sub folder\\table.csv"}, "", 0, expected, ""},
        {"relative path with backslashes", {"sub folder\\table.csv"}, "", 0, expected, ""},
        {"forward slashes", {"sub folder/table.csv"}, "", 0, expected, ""},
    };
    Launch in_folder;
    in_folder.folder = folder;
    for (const Case& c : cases) {
        const Outcome run = run_tool(c.args, c.input, in_folder);
        EXPECT_EQ(run.status, c.status) << c.name << ": " << run.err;
        EXPECT_EQ(run.out, c.out) << c.name;
        EXPECT_EQ(run.err.substr(0, c.err_start.size()), c.err_start) << c.name;
    }
}

// plovrin.dll is taken from the program's own folder first, then by name
// through the search path; the current folder is never searched.
TEST(WindowsTool, LoadsTheDllBesideItThenByName) {
    const std::string with_dll = new_folder("with_dll"), alone = new_folder("alone"),
                      broken = new_folder("broken"), planted = new_folder("planted");
    for (const std::string& folder : {with_dll, alone, broken}) {
        ASSERT_TRUE(CopyFileA((bin + "plovrin.exe").c_str(), (folder + "plovrin.exe").c_str(), FALSE));
    }
    ASSERT_TRUE(CopyFileA((bin + "plovrin.dll").c_str(), (with_dll + "plovrin.dll").c_str(), FALSE));
    write_file(broken + "plovrin.dll", "not a DLL");
    write_file(planted + "plovrin.dll", "not a DLL either");
    const std::string table = "0,0\n3,4\n";
    char system_folder[MAX_PATH];
    GetSystemDirectoryA(system_folder, MAX_PATH);

    struct Case {
        const char* name;
        std::string folder, path, working;
        DWORD status;
        std::string out, err_start;
    };
    const Case cases[] = {
        {"beside the program", with_dll, system_folder, planted, 0, "2\t5\n", ""},
        {"by name on the search path", alone, std::string(system_folder) + ";" + bin, planted, 0, "2\t5\n",
         ""},
        {"nowhere (a DLL in the current folder is not used)", alone, system_folder, planted, 1, "",
         "plovrin: cannot load plovrin.dll: "},
        {"a broken DLL beside the program is reported, not passed over", broken,
         std::string(system_folder) + ";" + bin, planted, 1, "", "plovrin: cannot load " + broken + "plovrin.dll: "},
    };
    for (const Case& c : cases) {
        Launch launch;
        launch.program = c.folder + "plovrin.exe";
        launch.path = c.path;
        launch.folder = c.working;
        const Outcome run = run_tool({}, table, launch);
        EXPECT_EQ(run.status, c.status) << c.name << ": " << run.err;
        EXPECT_EQ(run.out, c.out) << c.name;
        EXPECT_EQ(run.err.substr(0, c.err_start.size()), c.err_start) << c.name;
    }
}

// One file: the C++ runtime is linked in, so the program needs no DLL but
// the system's (and loads plovrin.dll itself).
TEST(WindowsTool, NeedsNoRuntimeDllBesideItself) {
    const plovrin_test::PeFile exe = plovrin_test::read_pe_file(bin + "plovrin.exe");
    for (const auto& import : exe.imports) {
        std::string name = import.dll_name;
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        EXPECT_TRUE(name == "kernel32.dll" || name == "msvcrt.dll") << import.dll_name;
    }
}

// Refusals: a message on standard error, nothing on standard output, 1 for
// input that cannot be used and 2 for a command line that cannot.
TEST(WindowsTool, RefusalsAndExitStatus) {
    const std::string folder = new_folder("refusals");
    struct Case {
        std::vector<std::string> args;
        std::string input;
        DWORD status;
        std::string err_part;
    };
    const Case cases[] = {
        {{"C:\\nonexistent\\data.csv"}, "", 1, "C:\\nonexistent\\data.csv: cannot open: "},
        {{folder}, "", 1, folder},
        {{}, "1,2\r\n3\r\n", 1, "standard input:2: column 2: row has 1 cells, the first row 2"},
        {{}, "a,b\r\n1,2\r\n3,x7\r\n", 1, "\"x7\" is not a number"},
        {{}, "1,2\r\n3,\r\n", 1, "empty cell"},
        {{}, "", 1, "no data rows"},
        {{"--mixed", "--types", "asym,sym"}, "0,1,2\r\n1,1,2\r\n", 1, "--types has 2 entries"},
        {{"--metric", "cosine"}, "0\n", 2, "unknown metric \"cosine\""},
        {{"--frobnicate"}, "0\n", 2, "unknown option --frobnicate"},
        {{"a.csv", "b.csv"}, "", 2, "only one input file can be given"},
        {{"--library", "C:\\nonexistent\\plovrin.dll"}, "0\n1\n", 1,
         "cannot load C:\\nonexistent\\plovrin.dll: "},
        {{"--library", "kernel32.dll"}, "0\n1\n", 1, "kernel32.dll has no routine cldaisy_"},
    };
    for (const Case& c : cases) {
        const Outcome run = run_tool(c.args, c.input);
        EXPECT_EQ(run.status, c.status) << c.err_part << ": " << run.err;
        EXPECT_EQ(run.err.rfind("plovrin: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.err_part), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find('\r'), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "") << c.err_part;
    }
    const Outcome version = run_tool({"--version"});
    EXPECT_EQ(version.status, 0u);
    EXPECT_EQ(version.out, "plovrin " PLOVRIN_VERSION "\n");
    const Outcome library = run_tool({"--library", bin + "plovrin.dll", "--metric", "manhattan"}, "1,2\n4,-2\n");
    EXPECT_EQ(library.status, 0u) << library.err;
    EXPECT_EQ(library.out, "2\t7\n");
}

}  // namespace
