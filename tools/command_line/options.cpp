#include "command_line.h"

#include <charconv>
#include <string_view>

namespace plovrin::tool {

namespace {

// Characters that numbers are written with cannot separate cells.
bool parse_delimiter(std::string_view text, char& delimiter, std::string& error) {
    if (text == "tab" || text == "\\t") {
        delimiter = '\t';
        return true;
    }
    if (text.size() == 1 && std::string_view("0123456789.eE+-\"\r\n").find(text[0]) == std::string_view::npos) {
        delimiter = text[0];
        return true;
    }
    error = "--delimiter takes one character that is not part of a number (a digit, '.', 'e', 'E', '+' or "
            "'-'), a quote or a line break, or \"tab\"";
    return false;
}

bool parse_count(std::string_view text, const char* option, std::uint64_t least, std::uint64_t most,
                 std::uint64_t& count, std::string& error) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), count);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || count < least || count > most) {
        error = std::string(option) + " takes a whole number from " + std::to_string(least) + " to " +
                std::to_string(most) + ", not \"" + std::string(text) + "\"";
        return false;
    }
    return true;
}

}  // namespace

bool parse_command_line(int argc, const char* const* argv, Settings& s, std::string& error) {
    bool file_given = false;
    bool header_given = false;
    bool options_done = false;
    bool na_given = false;
    bool all_pairs = false;
    std::string types_text, weights_text;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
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
            s.standard_input = arg == "-" && !options_done;
            s.file = s.standard_input ? "" : std::string(arg);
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
        if (const std::size_t eq = arg.find('='); eq != std::string_view::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            has_value = true;
        }
        const bool takes_value = name == "--metric" || name == "--types" || name == "--weights" ||
                                 name == "--delimiter" || name == "--missing" || name == "--library" ||
                                 name == "--na-values" || name == "--reference" || name == "--nearest" ||
                                 name == "--threads";
        if (takes_value && !has_value) {
            if (i + 1 >= argc) {
                error = std::string(name) + " needs a value";
                return false;
            }
            value = argv[++i];
        } else if (!takes_value && has_value) {
            error = std::string(name) + " takes no value";
            return false;
        }

        if (name == "--help") {
            s.action = Settings::Action::help;
        } else if (name == "--version") {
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
            s.metric_given = true;
        } else if (name == "--mixed") {
            s.mixed = true;
        } else if (name == "--types") {
            types_text = value;
            s.types_given = true;
        } else if (name == "--weights") {
            weights_text = value;
            s.weights_given = true;
        } else if (name == "--raw-weights") {
            s.raw_weights = true;
        } else if (name == "--delimiter") {
            if (!parse_delimiter(value, s.layout.delimiter, error)) return false;
        } else if (name == "--header" || name == "--no-header") {
            const auto wanted = name == "--header" ? Header::present : Header::absent;
            if (header_given && s.layout.header != wanted) {
                error = "--header and --no-header exclude each other";
                return false;
            }
            s.layout.header = wanted;
            header_given = true;
        } else if (name == "--labels") {
            s.layout.labels = true;
        } else if (name == "--missing") {
            if (value == "nan") {
                s.cells.missing_is_nan = true;
            } else if (value == "error") {
                s.cells.missing_is_nan = false;
            } else {
                error = "unknown --missing \"" + std::string(value) + "\" (nan or error)";
                return false;
            }
        } else if (name == "--na-values") {
            if (!list_items(value, "--na-values", s.cells.missing_tokens, error)) return false;
            for (const std::string& token : s.cells.missing_tokens) {
                if (token.empty()) {
                    error = "--na-values has an empty item (empty cells are missing anyway)";
                    return false;
                }
            }
            na_given = true;
        } else if (name == "--reference") {
            if (value.empty()) {
                error = "--reference needs a row number or a label";
                return false;
            }
            s.reference = std::string(value);
            s.reference_given = true;
        } else if (name == "--nearest") {
            if (!parse_count(value, "--nearest", 1, UINT64_MAX, s.nearest, error)) return false;
            s.task = Settings::Task::nearest;
        } else if (name == "--all-pairs") {
            all_pairs = true;
        } else if (name == "--threads") {
            std::uint64_t threads = 0;
            if (!parse_count(value, "--threads", 1, 1024, threads, error)) return false;
            s.threads = static_cast<unsigned>(threads);
        } else if (name == "--bits") {
            s.bits = true;
        } else if (name == "--library") {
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
    if (s.action != Settings::Action::run) return true;

    std::vector<std::string> items;
    if (s.types_given) {
        if (!list_items(types_text, "--types", items, error) || !parse_types(items, s.types, error)) return false;
    }
    if (s.weights_given) {
        if (!list_items(weights_text, "--weights", items, error) ||
            !parse_weights(items, !s.raw_weights, s.weights, error)) {
            return false;
        }
    }
    if (s.mixed) {
        if (s.metric_given) {
            error = "--metric applies to metric mode only, not with --mixed";
            return false;
        }
        if (!s.types_given) {
            error = "--mixed needs --types, one per data column or NAME=TYPE items";
            return false;
        }
    } else if (s.types_given || s.weights_given || s.raw_weights) {
        error = std::string(s.types_given ? "--types" : s.weights_given ? "--weights" : "--raw-weights") +
                " needs --mixed";
        return false;
    }
    if (na_given && !s.cells.missing_is_nan) {
        error = "--na-values needs --missing nan";
        return false;
    }
    if (s.reference_given && !s.layout.labels) {
        std::uint64_t row = 0;
        if (!parse_count(s.reference, "--reference", 1, UINT64_MAX, row, error)) {
            error += " (a row number, the first data row being 1; a label needs --labels)";
            return false;
        }
    }
    if (all_pairs && (s.reference_given || s.nearest > 0)) {
        error = std::string("--all-pairs compares every pair of rows: ") +
                (s.reference_given ? "--reference" : "--nearest") + " does not apply";
        return false;
    }
    if (all_pairs) s.task = Settings::Task::all_pairs;
    return true;
}

const char* usage() {
    return "Usage: plovrin [OPTIONS] [FILE]\n"
           "\n"
           "Reads a CSV table (FILE, or standard input when FILE is - or absent) with one\n"
           "observation per row and one variable per column, and prints for every other\n"
           "row its row number and its dissimilarity to the reference row (the first).\n"
           "-1 marks a dissimilarity that cannot be formed.\n"
           "\n"
           "Measures:\n"
           "  --metric euclidean|manhattan  metric mode distance (default euclidean)\n"
           "  --mixed                       mixed-type dissimilarity; needs --types\n"
           "  --types LIST                  one per data column: asym, sym, nominal, quant\n"
           "                                or an integer type code; or NAME=TYPE items for\n"
           "                                columns of the header, the rest quant. A binary\n"
           "                                type may name its two values: sym:YES/NO\n"
           "  --weights LIST                one number per data column, or NAME=NUMBER\n"
           "                                items (the rest 1); default all 1\n"
           "  --raw-weights                 pass negative, NaN and infinite weights on (they\n"
           "                                are refused otherwise: they can make a result\n"
           "                                that reads as the undefined marker -1)\n"
           "\n"
           "Rows:\n"
           "  --reference ROW|LABEL         the reference row: a row number (the first data\n"
           "                                row is 1) or, with --labels, a label (the first\n"
           "                                row of that label)\n"
           "  --nearest K                   print only the K rows nearest to the reference,\n"
           "                                ascending, ties in file order; rows whose\n"
           "                                dissimilarity is -1 or NaN are left out and\n"
           "                                counted on standard error\n"
           "  --all-pairs                   print every pair as a square CSV table with the\n"
           "                                row names around it (0 on the diagonal); entry\n"
           "                                (i, j) for i < j is computed with row i as the\n"
           "                                reference, so a NaN carries row i's payload.\n"
           "                                This holds the whole table in memory\n"
           "  --threads N                   share the work among N threads (default 1); the\n"
           "                                results are the same bits\n"
           "\n"
           "Input:\n"
           "  --delimiter C                 cell delimiter (default ','; 'tab' for a tab)\n"
           "  --header, --no-header         the first row is, or is not, a header. By\n"
           "                                default it is one when some cell is text that\n"
           "                                its column could not hold and no cell is a\n"
           "                                number; a first row that could be either is\n"
           "                                refused\n"
           "  --labels                      the first column labels the rows; print labels\n"
           "                                instead of row numbers\n"
           "  --missing nan|error           read empty cells and the missing tokens as NaN,\n"
           "                                or refuse empty cells (default)\n"
           "  --na-values LIST              the missing tokens (default NA,N/A,null,?)\n"
           "\n"
           "Output and library:\n"
           "  --bits                        add each result's 64-bit pattern in hexadecimal\n"
           "                                (with --all-pairs, print the patterns instead)\n"
           "  --library PATH                load this build of the library instead of the\n"
           "                                one found by the system loader\n"
           "  --help                        show this help\n"
           "  --version                     show the version\n"
           "\n"
           "A LIST is comma-separated, blanks around items ignored, or @FILE for a file of\n"
           "items separated by commas or line breaks.\n"
           "Quantitative cells are decimal numbers, nan, inf or -inf in any case. Nominal\n"
           "cells are text levels, compared as text with the blanks around them trimmed\n"
           "(case kept; a cell reading nan is missing). Binary cells are 0 or 1, yes/no,\n"
           "true/false or y/n in any case, the two values the type names, or other numbers\n"
           "(a warning counts those that are not 0 or 1: their pairs take no part).\n"
           "Each output line is the row number or label, a tab, and the dissimilarity with\n"
           "the fewest digits that read back to the same double. A label that starts with\n"
           "a double quote or holds a tab, a line break or another control character is\n"
           "printed in double quotes with \\\" \\\\ \\t \\n \\r and \\xHH escapes.\n"
           "The table is read in chunks, so memory stays bounded whatever its size; on\n"
           "bad input the run stops with a message, and with a large table the results of\n"
           "the rows before the bad one may already be printed.\n"
           "Exit status: 0 on success, 1 for bad input or a library that cannot be loaded,\n"
           "2 for a bad command line.\n";
}

}  // namespace plovrin::tool
