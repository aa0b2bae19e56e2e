// plovrin: dissimilarities of the rows of a CSV table to a reference row,
// the rows nearest to it, or every pair of rows. A run goes from the command
// line (command_line/) to the input and its reader (platform/, csv/), then
// the library, found at run time (platform/), and one task (tasks/), whose
// results are written as text (output/). Everything the routine leaves to
// its caller (counts that fit 32 bits, one type and one weight per
// variable, storage of the right size) is settled before each call.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "command_line/options.h"
#include "platform/input_file.h"
#include "platform/library_loader.h"
#include "platform/resources.h"
#include "tasks/job.h"

namespace {

using namespace plovrin;

// The exit statuses, as --help and docs/hosts.md give them.
constexpr int input_failure = 1;
constexpr int usage_failure = 2;
constexpr int memory_failure = 3;

int complain(const std::string& message, int status) {
    std::fprintf(stderr, "plovrin: %s\n", message.c_str());
    return status;
}

// The notes after the results; none when there is no memory left to form
// them.
void give_notes(const tool::Job& job) {
    try {
        for (const std::string& note : job.notes()) complain(note, 0);
    } catch (const std::bad_alloc&) {
    }
}

int run_task(const tool::Settings& s, platform::InputFile& input, tool::Job& job,
             tool::Output& output) {
    std::string error;
    if (!input.open(s.file, s.standard_input, error)) return complain(error, input_failure);
    // A reference row other than the first may come after rows that are
    // needed again once it is known.
    const bool may_read_twice =
        (s.reference == tool::Settings::Reference::label ||
         (s.reference == tool::Settings::Reference::row && s.reference_row != 1)) &&
        s.task != tool::Settings::Task::all_pairs;
    if (may_read_twice && !input.remember(error)) return complain(error, input_failure);

    if (!job.prepare(error)) return complain(error, input_failure);
    if (s.queries_given && !job.read_queries(error)) return complain(error, input_failure);
    const platform::cldaisy_fn cldaisy = platform::load_cldaisy(s.library, error);
    if (!cldaisy) return complain(error, input_failure);
    job.set_library(cldaisy);

    bool ok = false;
    switch (s.task) {
        case tool::Settings::Task::one_against_all:
            ok = job.one_against_all(output, error);
            break;
        case tool::Settings::Task::nearest:
            ok = job.nearest(output, error);
            break;
        case tool::Settings::Task::all_pairs:
            ok = job.all_pairs(output, error);
            break;
        case tool::Settings::Task::query_matrix:
            ok = job.query_matrix(output, error);
            break;
        case tool::Settings::Task::query_nearest:
            ok = job.query_nearest(output, error);
            break;
    }
    if (!ok && !job.write_failed) output.flush();  // the results so far, before the message
    give_notes(job);
    return ok ? 0 : complain(error, input_failure);
}

int run(int argc, char** argv) {
    tool::Settings s;
    std::string error;
    if (!tool::parse_command_line(argc, argv, s, error)) {
        return complain(error + "\nTry 'plovrin --help'.", usage_failure);
    }
    if (s.action != tool::Settings::Action::run) {
        const std::string text = s.action == tool::Settings::Action::help
                                     ? tool::usage()
                                     : "plovrin " PLOVRIN_VERSION "\n";
        if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
            return complain(std::string("cannot write: ") + std::strerror(errno), input_failure);
        }
        return 0;
    }
    // More threads than processors would only take memory.
    s.threads = std::min(s.threads, platform::processors());
    platform::fit_allocator_to_address_limit();
    platform::InputFile input;
    tool::Job job(s, input);
    tool::Output output;
    try {
        return run_task(s, input, job, output);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {  // a size beyond what memory can hold
    } catch (const std::logic_error& fault) {
        output.flush_whole_lines();
        return complain(std::string("internal error: ") + fault.what(), input_failure);
    }
    // The memory held when the allocation failed is free again; whole lines
    // of results are written, and the message says they are not all.
    output.flush_whole_lines();
    give_notes(job);
    std::fputs(output.wrote()
                   ? "plovrin: not enough memory: the system refused the memory this run needs; "
                     "the results written are incomplete\n"
                   : "plovrin: not enough memory: the system refused the memory this run needs; "
                     "no results were written\n",
               stderr);
    return memory_failure;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        // Before the input was opened: the command line alone.
        std::fputs("plovrin: not enough memory to read the command line\n", stderr);
        return memory_failure;
    }
}
