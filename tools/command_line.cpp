/*
 * Turns the argument vector into a Settings and supplies the help text. One pass over the
 * arguments separates names from values and stores each option as it is met, with small parsers
 * for the comma-separated lists and the delimiter. Rules that tie options to one another wait
 * until the pass is over, so they do not depend on the order of the options. The first problem
 * ends the reading with a message in error, and the settings stored up to then stay as they are.
 */
#include "command_line.h"

#include <charconv>
#include <string_view>

namespace plovrin::tool {

namespace {

// An empty list has no items; otherwise every comma separates two items.
std::vector<std::string_view> split_list(std::string_view list) {
    std::vector<std::string_view> items;
    if (list.empty()) return items;
    for (;;) {
        const std::size_t comma = list.find(',');
        // With no comma left, substr(0, npos) takes the rest. "1,,2" gives "1", "" and "2", and a
        // trailing comma gives a last empty item, which the parsers then get to see.
        items.push_back(list.substr(0, comma));
        if (comma == std::string_view::npos) return items;
        list.remove_prefix(comma + 1);
    }
}

// Appends without clearing, and on a bad item leaves the codes before it in place, so the caller
// clears the vector first.
bool parse_types(std::string_view list, std::vector<std::int32_t>& types, std::string& error) {
    for (std::string_view item : split_list(list)) {
        std::int32_t code = 0;
        if (item == "asym") {
            code = 1;
        } else if (item == "sym") {
            code = 2;
        } else if (item == "nominal") {
            code = 3;
        } else if (item == "quant") {
            code = 4;
        } else {
            const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), code);
            // from_chars stops at the first character it cannot use, so the end must be checked:
            // "4x" yields 4 but is refused. Leading blanks and a plus sign are refused too, and a
            // number beyond 32 bits fails through ec. Negative codes pass, as no range is imposed
            // here.
            if (item.empty() || ec != std::errc{} || end != item.data() + item.size()) {
                error = "unknown type \"" + std::string(item) +
                        "\" in --types (asym, sym, nominal, quant or a 32-bit integer code)";
                return false;
            }
        }
        types.push_back(code);
    }
    return true;
}

bool parse_weights(std::string_view list, std::vector<double>& weights, std::string& error) {
    for (std::string_view item : split_list(list)) {
        double w = 0;
        if (csv::parse_number(item, w) != csv::NumberStatus::ok) {
            error = "weight \"" + std::string(item) + "\" in --weights is not a number";
            return false;
        }
        weights.push_back(w);
    }
    return true;
}

bool parse_delimiter(std::string_view text, char& delimiter, std::string& error) {
    if (text == "tab" || text == "\\t") {
        delimiter = '\t';
    } else if (text.size() == 1 && text[0] != '"' && text[0] != '\n' && text[0] != '\r') {
        delimiter = text[0];
    } else {
        error = "--delimiter takes one character other than a quote or a line break, or \"tab\"";
        return false;
    }
    return true;
}

}  // namespace

bool parse_command_line(int argc, const char* const* argv, Settings& s, std::string& error) {
    bool file_given = false;
    bool header_given = false;
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // Operands are whatever follows "--", a lone "-" and words that do not begin with "--".
        // Among these, a single-dash word such as "-x" is refused unless "--" came before it,
        // which is how a file named "-x" can be given.
        if (options_done || arg == "-" || arg.size() < 2 || arg.substr(0, 2) != "--") {
            if (!options_done && arg.size() > 1 && arg[0] == '-' && arg != "-") {
                error = "unknown option " + std::string(arg);
                return false;
            }
            if (file_given) {
                error = "only one input file can be given";
                return false;
            }
            file_given = true;
            // A "-" means standard input here even when it follows "--".
            s.file = arg == "-" ? "" : std::string(arg);
            continue;
        }
        if (arg == "--") {
            options_done = true;
            continue;
        }
        // --name=value or --name value
        std::string_view name = arg;
        std::string_view value;
        bool has_value = false;
        // The split is at the first '=', so a value may contain more of them: "--library=a=b"
        // gives the value "a=b". has_value keeps "--types=" apart from "--types": the first has an
        // empty value, the second takes the next argument.
        if (const std::size_t eq = arg.find('='); eq != std::string_view::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            has_value = true;
        }
        // An option that takes a value must be listed here as well as in the chain below. Left
        // out, its "=value" form would be refused and its other form would reach the chain with an
        // empty value.
        const bool takes_value = name == "--metric" || name == "--types" || name == "--weights" ||
                                 name == "--delimiter" || name == "--missing" || name == "--library";
        if (takes_value && !has_value) {
            if (i + 1 >= argc) {
                error = std::string(name) + " needs a value";
                return false;
            }
            // The next argument is taken whatever it looks like, so "--types --mixed" reads
            // "--mixed" as the list and fails on it.
            value = argv[++i];
        } else if (!takes_value && has_value) {
            error = std::string(name) + " takes no value";
            return false;
        }

        if (name == "--help") {
            s.action = Settings::Action::help;
        } else if (name == "--version") {
            // Help wins over version in either order.
            if (s.action != Settings::Action::help) s.action = Settings::Action::version;
        } else if (name == "--metric") {
            if (value == "euclidean") {
                s.metric = 1;
            } else if (value == "manhattan") {
                s.metric = 2;
            } else {
                error = "unknown metric \"" + std::string(value) + "\" (euclidean or manhattan)";
                return false;
            }
            // metric already holds a default, so this flag is what tells an explicit euclidean
            // from no choice at all when --mixed is checked.
            s.metric_given = true;
        } else if (name == "--mixed") {
            s.mixed = true;
        } else if (name == "--types") {
            // A repeated option replaces the earlier list instead of extending it.
            s.types.clear();
            if (!parse_types(value, s.types, error)) return false;
            s.types_given = true;
        } else if (name == "--weights") {
            s.weights.clear();
            if (!parse_weights(value, s.weights, error)) return false;
            s.weights_given = true;
        } else if (name == "--delimiter") {
            if (!parse_delimiter(value, s.csv.delimiter, error)) return false;
        } else if (name == "--header" || name == "--no-header") {
            const auto wanted = name == "--header" ? csv::Header::present : csv::Header::absent;
            // Repeating the same choice is accepted; the opposite one, after a first was given, is
            // an error.
            if (header_given && s.csv.header != wanted) {
                error = "--header and --no-header exclude each other";
                return false;
            }
            s.csv.header = wanted;
            header_given = true;
        } else if (name == "--labels") {
            s.csv.labels = true;
        } else if (name == "--missing") {
            if (value == "nan") {
                s.csv.empty_is_nan = true;
            } else if (value == "error") {
                s.csv.empty_is_nan = false;
            } else {
                error = "unknown --missing \"" + std::string(value) + "\" (nan or error)";
                return false;
            }
        } else if (name == "--bits") {
            s.bits = true;
        } else if (name == "--library") {
            // An empty path would read as no path given, which selects the default library.
            if (value.empty()) {
                error = "--library needs a path";
                return false;
            }
            s.library = std::string(value);
        } else {
            error = "unknown option " + std::string(name);
            return false;
        }
    }
    // Help and version need no consistent settings, so "--mixed --help" passes without --types.
    // Arguments that cannot be read are still errors, as the loop has already returned false for
    // them.
    if (s.action != Settings::Action::run) return true;

    if (s.mixed) {
        if (s.metric_given) {
            error = "--metric applies to metric mode only, not with --mixed";
            return false;
        }
        if (!s.types_given) {
            error = "--mixed needs --types, one per data column";
            return false;
        }
    } else if (s.types_given || s.weights_given) {
        error = std::string(s.types_given ? "--types" : "--weights") + " needs --mixed";
        return false;
    }
    return true;
}

// Returns a string literal, which the caller must not free. The text is kept by hand: a new option
// needs its lines here besides its branch in parse_command_line.
const char* usage() {
    return "Usage: plovrin [OPTIONS] [FILE]\n"
           "\n"
           "Reads a CSV table (FILE, or standard input when FILE is - or absent) with one\n"
           "observation per row and one variable per column, and prints for every\n"
           "observation after the first its row number and its dissimilarity to the first.\n"
           "-1 marks a dissimilarity that cannot be formed.\n"
           "\n"
           "Measures:\n"
           "  --metric euclidean|manhattan  metric mode distance (default euclidean)\n"
           "  --mixed                       mixed-type dissimilarity; needs --types\n"
           "  --types LIST                  one per data column, comma-separated: asym, sym,\n"
           "                                nominal, quant, or an integer type code\n"
           "  --weights LIST                one number per data column (default all 1)\n"
           "\n"
           "Input:\n"
           "  --delimiter C                 cell delimiter (default ','; 'tab' for a tab)\n"
           "  --header, --no-header         the first row is, or is not, a header (default:\n"
           "                                a header when one of its cells is not a number)\n"
           "  --labels                      the first column labels the rows; print labels\n"
           "                                instead of row numbers\n"
           "  --missing nan|error           read empty cells as NaN, or reject them (default)\n"
           "\n"
           "Output and library:\n"
           "  --bits                        add each result's 64-bit pattern in hexadecimal\n"
           "  --library PATH                load this build of the library instead of\n"
           "                                libplovrin.so found by the system loader\n"
           "  --help                        show this help\n"
           "  --version                     show the version\n"
           "\n"
           "Cells are decimal numbers, nan, inf or -inf in any case. Each output line is the\n"
           "row number (the first data row is 1) or label, a tab, and the dissimilarity with\n"
           "the fewest digits that read back to the same double.\n"
           "Exit status: 0 on success, 1 for bad input or a library that cannot be loaded,\n"
           "2 for a bad command line.\n";
}

}  // namespace plovrin::tool
