// plovrin: dissimilarities of the rows of a CSV table to a reference row,
// the rows nearest to it, or every pair of rows. A run goes from the command
// line (command_line/) to the input and its reader (platform/, csv/), then
// the library, found at run time (platform/), and one task (tasks/), whose
// results are written as text (output/). Everything the routine leaves to
// its caller (counts that fit 32 bits, one type and one weight per
// variable, storage of the right size) is settled before each call.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "command_line/options.h"
#include "platform/input_file.h"
#include "platform/library_loader.h"
#include "tasks/job.h"

namespace {

using namespace plovrin;

constexpr int input_failure = 1;
constexpr int usage_failure = 2;

int complain(const std::string& message, int status) {
    std::fprintf(stderr, "plovrin: %s\n", message.c_str());
    return status;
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

    platform::InputFile input;
    if (!input.open(s.file, s.standard_input, error)) return complain(error, input_failure);
    // A reference row other than the first may come after rows that are
    // needed again once it is known.
    const bool may_read_twice = s.reference_given && !(s.reference == "1" && !s.layout.labels) &&
                                s.task != tool::Settings::Task::all_pairs;
    if (may_read_twice && !input.remember(error)) return complain(error, input_failure);

    tool::Job job(s, input);
    if (!job.prepare(error)) return complain(error, input_failure);
    const platform::cldaisy_fn cldaisy = platform::load_cldaisy(s.library, error);
    if (!cldaisy) return complain(error, input_failure);
    job.set_library(cldaisy);

    tool::Output output;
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
    }
    if (!ok && !job.write_failed) output.flush();  // the results so far, before the message
    for (const std::string& note : job.notes()) complain(note, 0);
    return ok ? 0 : complain(error, input_failure);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        return complain("not enough memory for this table", input_failure);
    }
}
