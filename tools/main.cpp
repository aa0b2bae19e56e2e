// plovrin: dissimilarities of the rows of a CSV table to its first row.
// Everything the routine leaves to its caller (counts that fit 32 bits, one
// type and one weight per variable, storage of the right size) is checked
// here before the call.
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "command_line.h"
#include "csv_reader.h"
#include "library_loader.h"

namespace {

using namespace plovrin;

constexpr int input_failure = 1;
constexpr int usage_failure = 2;

int complain(const std::string& message, int status) {
    std::fprintf(stderr, "plovrin: %s\n", message.c_str());
    return status;
}

std::string position(const std::string& name, const csv::Error& e) {
    std::string where = name;
    if (e.line > 0) where += ":" + std::to_string(e.line);
    if (e.column > 0) where += ": column " + std::to_string(e.column);
    return where;
}

bool read_table(const tool::Settings& s, const std::string& name, csv::Table& table, std::string& error) {
    std::FILE* file = stdin;
    if (!s.file.empty()) {
        file = std::fopen(s.file.c_str(), "rb");
        if (!file) {
            error = name + ": cannot open: " + std::strerror(errno);
            return false;
        }
    }
    // The routine's counts are 32-bit: larger tables are refused while read.
    csv::Options options = s.csv;
    options.max_rows = options.max_columns = std::numeric_limits<std::int32_t>::max();
    csv::Error e;
    const bool ok = csv::read(file, options, table, e);
    if (file != stdin) std::fclose(file);
    if (!ok) {
        error = position(name, e) + ": " + e.message;
        if (e.problem == csv::Problem::empty_cell) error += " (--missing nan reads empty cells as NaN)";
    }
    return ok;
}

bool check_lengths(const tool::Settings& s, const std::string& name, const csv::Table& table,
                   std::string& error) {
    const auto mismatch = [&](const char* option, std::size_t count) {
        error = std::string(option) + " has " + std::to_string(count) + (count == 1 ? " entry" : " entries") +
                " but " + name + " has " + std::to_string(table.columns) + " data column" +
                (table.columns == 1 ? "" : "s");
        return false;
    };
    if (s.types_given && s.types.size() != table.columns) return mismatch("--types", s.types.size());
    if (s.weights_given && s.weights.size() != table.columns) return mismatch("--weights", s.weights.size());
    return true;
}

bool print_results(const tool::Settings& s, const csv::Table& table, const std::vector<double>& dissim) {
    std::string out;
    out.reserve(1 << 16);
    char number[64];
    for (std::size_t k = 0; k < dissim.size(); ++k) {
        if (table.labels.empty()) {
            out += std::to_string(k + 2);
        } else {
            out += table.labels[k + 1];
        }
        out += '\t';
        const auto written = std::to_chars(number, number + sizeof number, dissim[k]);
        out.append(number, written.ptr);
        if (s.bits) {
            std::uint64_t pattern;
            std::memcpy(&pattern, &dissim[k], sizeof pattern);
            std::snprintf(number, sizeof number, "\t0x%016llX", static_cast<unsigned long long>(pattern));
            out += number;
        }
        out += '\n';
        if (out.size() >= (1 << 16) - 256) {
            if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size()) return false;
            out.clear();
        }
    }
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size()) return false;
    return std::fflush(stdout) == 0;
}

int run(int argc, char** argv) {
    tool::Settings s;
    std::string error;
    if (!tool::parse_command_line(argc, argv, s, error)) {
        return complain(error + "\nTry 'plovrin --help'.", usage_failure);
    }
    if (s.action != tool::Settings::Action::run) {
        std::fputs(s.action == tool::Settings::Action::help ? tool::usage() : "plovrin " PLOVRIN_VERSION "\n",
                   stdout);
        if (std::fflush(stdout) != 0) {
            return complain(std::string("cannot write: ") + std::strerror(errno), input_failure);
        }
        return 0;
    }

    const std::string name = s.file.empty() ? "standard input" : s.file;
    csv::Table table;
    if (!read_table(s, name, table, error)) return complain(error, input_failure);
    if (!check_lengths(s, name, table, error)) return complain(error, input_failure);
    const tool::cldaisy_fn cldaisy = tool::load_cldaisy(s.library, error);
    if (!cldaisy) return complain(error, input_failure);

    const auto nobs = static_cast<std::int32_t>(table.rows);
    const auto nvar = static_cast<std::int32_t>(table.columns);
    std::vector<double> weights = s.weights_given ? s.weights : std::vector<double>(table.columns, 1.0);
    std::vector<double> dissim(table.rows - 1);
    const std::int32_t mode = s.mixed ? 1 : 0;
    cldaisy(&nobs, &nvar, table.values.data(), nullptr, weights.data(), nullptr, &mode, s.types.data(),
            &s.metric, nullptr, dissim.data());

    if (!print_results(s, table, dissim)) {
        return complain(std::string("cannot write the results: ") + std::strerror(errno), input_failure);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        return complain("not enough memory for this table", input_failure);
    }
}
