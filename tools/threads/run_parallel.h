// Runs work items on a few threads: the calling thread and up to
// `threads` - 1 more, each taking the next item until none is left. The
// reader parses the chunks of a round with it, the tasks call the routine
// and form the text of results with it.
#ifndef PLOVRIN_TOOLS_THREADS_RUN_PARALLEL_H
#define PLOVRIN_TOOLS_THREADS_RUN_PARALLEL_H

#include <cstddef>
#include <functional>

namespace plovrin {

void run_parallel(std::size_t count, unsigned threads,
                  const std::function<void(std::size_t)>& work);

}  // namespace plovrin

#endif
