/*
 * Reads the command line into a Settings from a table in which one row per option holds its name,
 * its help text and the function that applies it. The argument loop looks names up in that table,
 * takes a value where the row asks for one and calls the row's function. The option list of the
 * help text is built from the same rows, so parsing and help agree on names and values. What
 * depends on other options is held in a Reading until the last argument, then checked and stored,
 * so that options may come in any order. With help or version asked for, the late checks are
 * skipped.
 */
#include "command_line/options.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string_view>
#include <vector>

namespace plovrin::tool {

namespace {

// What the options gather while the arguments are read: the settings, and
// what the checks after the last argument need.
struct Reading {
    // Options write straight into the caller's settings, so after a failure these may be half
    // filled with whatever was applied before it.
    explicit Reading(Settings& settings) : s(settings) {}
    Settings& s;
    bool header_given = false;
    bool na_given = false;
    // Held here until its conflicts with other options are ruled out; only then does it become the
    // task.
    bool all_pairs = false;
    std::string types_text, weights_text;  // read once --raw-weights is known
    std::string reference_text;            // the value of --reference or --reference-row
};

// Characters that numbers are written with cannot separate cells.
bool parse_delimiter(std::string_view text, char& delimiter, std::string& error) {
    if (text == "tab" || text == "\\t") {
        delimiter = '\t';
        return true;
    }
    // With 'e' as the delimiter, for example, the cell 1e5 would fall apart into 1 and 5.
    if (text.size() == 1 &&
        std::string_view("0123456789.eE+-\"\r\n").find(text[0]) == std::string_view::npos) {
        delimiter = text[0];
        return true;
    }
    error =
        "--delimiter takes one character that is not part of a number (a digit, '.', 'e', 'E', "
        "'+' or '-'), a quote or a line break, or \"tab\"";
    return false;
}

// Reads a decimal count and requires the whole text to be used. from_chars takes no sign for an
// unsigned type, so "-1" and "+1" fail, as do "3x" and a number too large for 64 bits. Both bounds
// are inclusive.
bool parse_count(std::string_view text, const char* option, std::uint64_t least, std::uint64_t most,
                 std::uint64_t& count, std::string& error) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), count);
    // The bounds are compared last, after the checks that show count was written. A number out of
    // bounds has been stored by then, so a caller must not use count on failure: "--threads 1025"
    // leaves 1025 in it.
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || count < least ||
        count > most) {
        error = std::string(option) + " takes a whole number from " + std::to_string(least) +
                " to " + std::to_string(most) + ", not \"" + std::string(text) + "\"";
        return false;
    }
    return true;
}

bool set_metric(Reading& r, std::string_view value, std::string& error) {
    if (value == "euclidean") {
        r.s.metric = PLOVRIN_EUCLIDEAN;
    } else if (value == "manhattan") {
        r.s.metric = PLOVRIN_MANHATTAN;
    } else {
        error = "unknown metric \"" + std::string(value) + "\" (euclidean or manhattan)";
        return false;
    }
    // The value of metric alone cannot show that the option was given; check_combinations needs
    // this flag to refuse --metric beside --mixed.
    r.s.metric_given = true;
    return true;
}

bool set_header(Reading& r, csv::Header wanted, std::string& error) {
    // header_given keeps the starting value of layout.header from counting as a choice. The same
    // option twice is accepted.
    if (r.header_given && r.s.layout.header != wanted) {
        error = "--header and --no-header exclude each other";
        return false;
    }
    r.s.layout.header = wanted;
    r.header_given = true;
    return true;
}

bool set_missing(Reading& r, std::string_view value, std::string& error) {
    if (value == "nan") {
        r.s.cells.missing_is_nan = true;
    } else if (value == "error") {
        r.s.cells.missing_is_nan = false;
    } else {
        error = "unknown --missing \"" + std::string(value) + "\" (nan or error)";
        return false;
    }
    return true;
}

bool set_na_values(Reading& r, std::string_view value, std::string& error) {
    // list_items empties the token list first, so these tokens replace the ones held before, and
    // an empty value leaves none.
    if (!list_items(value, "--na-values", r.s.cells.missing_tokens, error)) return false;
    for (const std::string& token : r.s.cells.missing_tokens) {
        if (token.empty()) {
            error = "--na-values has an empty item (empty cells are missing anyway)";
            return false;
        }
    }
    // A --missing nan may still follow, so whether the tokens are allowed is decided after the
    // last argument.
    r.na_given = true;
    return true;
}

// --reference is a label or a row number, which --labels decides once every
// argument is read; --reference-row is a row number either way.
bool set_reference(Reading& r, std::string_view value, std::string& error) {
    if (value.empty()) {
        error = "--reference needs a row number or a label";
        return false;
    }
    // reference_option doubles as the record of which of the two options came first. The same
    // option again is accepted, and its later value wins.
    if (!r.s.reference_option.empty() && r.s.reference_option != "--reference") {
        error = "--reference and --reference-row exclude each other";
        return false;
    }
    r.s.reference_option = "--reference";
    r.reference_text = value;
    return true;
}

bool set_reference_row(Reading& r, std::string_view value, std::string& error) {
    if (!r.s.reference_option.empty() && r.s.reference_option != "--reference-row") {
        error = "--reference and --reference-row exclude each other";
        return false;
    }
    if (!parse_count(value, "--reference-row", 1, UINT64_MAX, r.s.reference_row, error)) {
        error += " (the first data row being 1)";
        return false;
    }
    r.s.reference_option = "--reference-row";
    r.reference_text = value;
    return true;
}

bool set_threads(Reading& r, std::string_view value, std::string& error) {
    // Parsed into a 64-bit local, because parse_count writes before it tests the bounds. At most
    // 1024 is left for the cast, so nothing is lost.
    std::uint64_t threads = 0;
    if (!parse_count(value, "--threads", 1, 1024, threads, error)) return false;
    r.s.threads = static_cast<unsigned>(threads);
    return true;
}

bool set_library(Reading& r, std::string_view value, std::string& error) {
    if (value.empty()) {
        error = "--library needs a path";
        return false;
    }
    r.s.library = std::string(value);
    return true;
}

// The sections of --help.
constexpr std::string_view measures = "Measures", rows = "Rows", input = "Input",
                           output = "Output and library";

// One row serves both the reader and --help. apply is a plain function pointer, so the lambdas in
// the table cannot capture, and anything to be remembered goes through Reading. The order of the
// rows is the order of --help.
struct Option {
    std::string_view name;
    std::string_view value;  // what --help calls the value; empty: the option takes none
    std::string_view section;
    // The lines of --help, separated by '\n'; an option without lines of
    // its own is shown on the line of the option before it.
    std::string_view help;
    // Reads the value (empty for an option that takes none) into the
    // settings; false with the error set.
    bool (*apply)(Reading&, std::string_view value, std::string& error);
};

// clang-format off
constexpr Option options[] = {
    {"--metric", "euclidean|manhattan", measures,
     "metric mode distance (default euclidean)",
     set_metric},
    {"--mixed", "", measures,
     "mixed-type dissimilarity; needs --types",
     [](Reading& r, std::string_view, std::string&) {
         r.s.mixed = true;
         return true;
     }},
    {"--types", "LIST", measures,
     "one per data column: asym, sym, nominal, quant\n"
     "or an integer type code; or NAME=TYPE items for\n"
     "columns of the header, the rest quant. A binary\n"
     "type may name its two values: sym:YES/NO",
     [](Reading& r, std::string_view value, std::string&) {
         // Only the text is kept: a bad list or an @FILE that cannot be read is reported after the
         // last argument, and a second --types replaces the first.
         r.types_text = value;
         r.s.types_given = true;
         return true;
     }},
    {"--weights", "LIST", measures,
     "one number per data column, or NAME=NUMBER\n"
     "items (the rest 1); default all 1",
     [](Reading& r, std::string_view value, std::string&) {
         // Held back because "--weights=-1 --raw-weights" must pass although the permission comes
         // second.
         r.weights_text = value;
         r.s.weights_given = true;
         return true;
     }},
    {"--raw-weights", "", measures,
     "pass negative, NaN and infinite weights on (they\n"
     "are refused otherwise: they can make a result\n"
     "that reads as the undefined marker -1)",
     [](Reading& r, std::string_view, std::string&) {
         r.s.raw_weights = true;
         return true;
     }},

    {"--reference", "ROW|LABEL", rows,
     "the reference row: a row number (the first data\n"
     "row is 1) or, with --labels, a label (the first\n"
     "row of that label)",
     set_reference},
    {"--reference-row", "N", rows,
     "the reference row by its number, with --labels\n"
     "too",
     set_reference_row},
    {"--nearest", "K", rows,
     "print only the K rows nearest to the reference,\n"
     "ascending, ties in file order; rows whose\n"
     "dissimilarity is -1 or NaN are left out and\n"
     "counted on standard error",
     [](Reading& r, std::string_view value, std::string& error) {
         // The least count is 1, so nearest > 0 can later stand for the option having been given.
         if (!parse_count(value, "--nearest", 1, UINT64_MAX, r.s.nearest, error)) return false;
         // Provisional: with --queries, check_combinations replaces this task by the nearest rows
         // of each query.
         r.s.task = Settings::Task::nearest;
         return true;
     }},
    {"--queries", "FILE", rows,
     "measure the rows of FILE, a CSV table of the\n"
     "same columns, against the table's rows: a matrix\n"
     "of one row per query, or with --nearest K the K\n"
     "nearest rows of each query",
     [](Reading& r, std::string_view value, std::string&) {
         r.s.queries_given = true;
         r.s.queries_file = std::string(value);
         return true;
     }},
    {"--all-pairs", "", rows,
     "print every pair as a square CSV table with the\n"
     "row names around it (0 on the diagonal); entry\n"
     "(i, j) for i < j is computed with row i as the\n"
     "reference, so a NaN carries row i's payload.\n"
     "This holds the whole table in memory",
     [](Reading& r, std::string_view, std::string&) {
         r.all_pairs = true;
         return true;
     }},
    {"--threads", "N", rows,
     "share the work among at most N threads (default\n"
     "1), no more than the processors; the results are\n"
     "the same bits",
     set_threads},

    {"--delimiter", "C", input,
     "cell delimiter (default ','; 'tab' for a tab)",
     [](Reading& r, std::string_view value, std::string& error) {
         return parse_delimiter(value, r.s.layout.delimiter, error);
     }},
    {"--header", "", input,
     "the first row is, or is not, a header. By\n"
     "default it is one when some cell is text that\n"
     "its column could not hold and no cell is a\n"
     "number; a first row that could be either is\n"
     "refused, and a label with numbers is data with\n"
     "a warning",
     [](Reading& r, std::string_view, std::string& error) {
         return set_header(r, csv::Header::present, error);
     }},
    {"--no-header", "", input,
     "",
     [](Reading& r, std::string_view, std::string& error) {
         return set_header(r, csv::Header::absent, error);
     }},
    {"--labels", "", input,
     "the first column labels the rows; print labels\n"
     "instead of row numbers",
     [](Reading& r, std::string_view, std::string&) {
         r.s.layout.labels = true;
         return true;
     }},
    {"--missing", "nan|error", input,
     "read empty cells and the missing tokens as NaN,\n"
     "or refuse empty cells (default)",
     set_missing},
    {"--na-values", "LIST", input,
     "the missing tokens (default NA,N/A,null,?)",
     set_na_values},

    {"--bits", "", output,
     "add each result's 64-bit pattern in hexadecimal\n"
     "(in the matrices of --all-pairs and --queries,\n"
     "print the patterns instead)",
     [](Reading& r, std::string_view, std::string&) {
         r.s.bits = true;
         return true;
     }},
    {"--library", "PATH", output,
     "load this build of the library instead of the\n"
     "one found by the system loader",
     set_library},
    {"--help", "", output,
     "show this help",
     [](Reading& r, std::string_view, std::string&) {
         // Reading goes on, so a mistake in a later argument is still an error.
         r.s.action = Settings::Action::help;
         return true;
     }},
    {"--version", "", output,
     "show the version",
     [](Reading& r, std::string_view, std::string&) {
         // --help wins over --version whichever comes first.
         if (r.s.action != Settings::Action::help) r.s.action = Settings::Action::version;
         return true;
     }},
};
// clang-format on

const Option* find_option(std::string_view name) {
    // Names match in full, dashes included, so "--metr" is unknown. The pointer is into the static
    // table and stays valid.
    for (const Option& o : options) {
        if (o.name == name) return &o;
    }
    return nullptr;
}

// What the options say about each other, checked once every argument is
// read (an option may come before or after the one it needs), in this order.
bool check_combinations(Reading& r, std::string& error) {
    Settings& s = r.s;
    std::vector<std::string> items;
    if (s.types_given) {
        // The lists are parsed even without --mixed, so a bad item is reported ahead of the
        // missing option.
        if (!list_items(r.types_text, "--types", items, error) ||
            !parse_types(items, s.types, error)) {
            return false;
        }
    }
    if (s.weights_given) {
        // The second argument of parse_weights turns its range check on, and raw_weights is final
        // now that the arguments are read.
        if (!list_items(r.weights_text, "--weights", items, error) ||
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
        error = std::string(s.types_given     ? "--types"
                            : s.weights_given ? "--weights"
                                              : "--raw-weights") +
                " needs --mixed";
        return false;
    }
    if (r.na_given && !s.cells.missing_is_nan) {
        error = "--na-values needs --missing nan";
        return false;
    }
    // With --labels the text is a label even when it looks like a number: "--reference 7 --labels"
    // means the row labelled 7, not the seventh row.
    if (r.s.reference_option == "--reference" && s.layout.labels) {
        s.reference = Settings::Reference::label;
        s.reference_label = r.reference_text;
    } else if (r.s.reference_option == "--reference") {
        // "--reference control" without --labels ends here, and the words added to the message
        // point to the option that would make it a label.
        if (!parse_count(r.reference_text, "--reference", 1, UINT64_MAX, s.reference_row, error)) {
            error += " (a row number, the first data row being 1; a label needs --labels)";
            return false;
        }
        s.reference = Settings::Reference::row;
    } else if (!r.s.reference_option.empty()) {
        // Only --reference-row gets here, with its number already in reference_row. With neither
        // option, reference keeps its starting value.
        s.reference = Settings::Reference::row;
    }
    // If both a reference and --nearest were given, the message names the reference option.
    if (r.all_pairs && (!r.s.reference_option.empty() || s.nearest > 0)) {
        error = "--all-pairs compares every pair of rows: " +
                (!r.s.reference_option.empty() ? r.s.reference_option : std::string("--nearest")) +
                " does not apply";
        return false;
    }
    if (r.all_pairs) s.task = Settings::Task::all_pairs;
    if (s.queries_given) {
        // --nearest is absent from this test because it combines with --queries.
        if (r.all_pairs || !s.reference_option.empty()) {
            error = "--queries measures its rows against every row of the table: " +
                    std::string(r.all_pairs ? "--all-pairs" : s.reference_option) +
                    " does not apply";
            return false;
        }
        // One stream cannot supply both tables. standard_input is false for a file named "-" that
        // was given after "--", so that combination passes.
        if (s.queries_file == "-" && s.standard_input) {
            error = "--queries - reads standard input, so the table needs a FILE of its own";
            return false;
        }
        s.task = s.nearest > 0 ? Settings::Task::query_nearest : Settings::Task::query_matrix;
    }
    return true;
}

}  // namespace

bool parse_command_line(int argc, const char* const* argv, Settings& s, std::string& error) {
    Reading r(s);
    bool file_given = false;
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // True for operands: whatever follows "--", a lone "-", and words that do not start with
        // "--". The inner test then refuses "-x" as an option, so a file of that name has to come
        // after "--".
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
            // Before "--", a "-" is standard input and file stays empty; after it, "-" is the name
            // of a file.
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
        // Only the first '=' splits, which "--types=age=quant" relies on: the name is "--types"
        // and the value "age=quant". has_value tells an empty value, as in "--na-values=", from
        // none.
        if (const std::size_t eq = arg.find('='); eq != std::string_view::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            has_value = true;
        }
        // An unknown name takes no value: "--name=value" is refused as such.
        const Option* option = find_option(name);
        const bool takes_value = option && !option->value.empty();
        if (takes_value && !has_value) {
            if (i + 1 >= argc) {
                error = std::string(name) + " needs a value";
                return false;
            }
            // The next argument is the value even when it starts with dashes, and ++i keeps the
            // loop from reading it again as an option.
            value = argv[++i];
        } else if (!takes_value && has_value) {
            error = std::string(name) + " takes no value";
            return false;
        }
        if (!option) {
            error = "unknown option " + std::string(name);
            return false;
        }
        if (!option->apply(r, value, error)) return false;
    }
    // The lists of --types and --weights have not been read at this point, so an unreadable @FILE
    // does not stop --help.
    if (s.action != Settings::Action::run) return true;
    return check_combinations(r, error);
}

std::string usage() {
    // The options' lines of help start in this column, after their names.
    constexpr std::size_t help_column = 32;
    std::string text =
        "Usage: plovrin [OPTIONS] [FILE]\n"
        "\n"
        "Reads a CSV table (FILE, or standard input when FILE is - or absent) with one\n"
        "observation per row and one variable per column, and prints for every other\n"
        "row its row number and its dissimilarity to the reference row (the first).\n"
        "-1 marks a dissimilarity that cannot be formed.\n";
    const auto named = [](const Option& o) {
        std::string name(o.name);
        if (!o.value.empty()) name.append(" ").append(o.value);
        return name;
    };
    const std::size_t count = std::size(options);
    for (std::size_t k = 0; k < count; ++k) {
        const Option& o = options[k];
        if (o.help.empty()) continue;  // shown with the option before it
        // A heading is printed where the section changes from one row to the next, so the options
        // of a section must be adjacent in the table, or its heading would appear twice.
        if (k == 0 || options[k - 1].section != o.section) {
            text.append("\n").append(o.section).append(":\n");
        }
        std::string line = "  ";
        line += named(o);
        // Collects the rows without help that directly follow, which turns --header into
        // "--header, --no-header". Such a row must therefore come right after the option it is
        // shown with.
        for (std::size_t next = k + 1; next < count && options[next].help.empty(); ++next) {
            line.append(", ").append(named(options[next]));
        }
        for (std::string_view help = o.help;;) {
            const std::size_t at = help.find('\n');
            // Pads to the help column, or by two blanks when the names reach too far. The line for
            // --metric has 30 characters with its indent and so ends up at exactly 32; a longer
            // one would push its first line of help to the right.
            line.resize(std::max(line.size() + 2, help_column), ' ');
            text += line;
            text += help.substr(0, at);
            text += '\n';
            if (at == std::string_view::npos) break;
            help.remove_prefix(at + 1);
            line.clear();
        }
    }
    // This part is not derived from the table. It restates rules kept in code, such as the
    // separators that list_items accepts, so a change there has to be repeated here.
    text +=
        "\n"
        "A LIST is comma-separated, blanks around items ignored, or @FILE for a file of\n"
        "items separated by commas or line breaks.\n"
        "Quantitative cells are decimal numbers, nan, inf or -inf in any case; a number\n"
        "that is not 0 but rounds to 0 or to infinity is refused. Nominal cells are\n"
        "text levels, compared as text with the blanks around them trimmed\n"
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
        "Notes on standard error count results that are the undefined marker -1 (the\n"
        "weights of the variables that take part sum to 0.5 or less: weights are not\n"
        "scale-free).\n"
        "Exit status: 0 on success, 1 for bad input or a library that cannot be loaded,\n"
        "2 for a bad command line, 3 when the system refuses the memory the run needs\n"
        "(the results written before the message are then incomplete).\n";
    return text;
}

}  // namespace plovrin::tool
