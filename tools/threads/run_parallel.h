// Runs work items on a few threads: the calling thread and up to
// `threads` - 1 more, each taking the next item until none is left. The
// reader parses the chunks of a round with it, the tasks call the routine
// and form the text of results with it.
//
// A thread the system will not start (no memory for its stack, a limit on
// threads) is no failure: the items are shared among the threads that did
// start, the caller's own at least, and the shortfall is kept for a note.
// An exception thrown by an item (std::bad_alloc above all) stops the
// others from taking more items and is thrown again in the caller once
// every thread has finished.
#ifndef PLOVRIN_TOOLS_THREADS_RUN_PARALLEL_H
#define PLOVRIN_TOOLS_THREADS_RUN_PARALLEL_H

#include <cstddef>
#include <functional>

namespace plovrin {

void run_parallel(std::size_t count, unsigned threads,
                  const std::function<void(std::size_t)>& work);

// The worst shortfall so far: of `asked` threads (the caller's included)
// only `started` ran, for the system's reason `error` (an errno value).
// `asked` is 0 when every thread asked for has started.
struct ThreadShortfall {
    unsigned asked = 0, started = 0;
    int error = 0;
};
ThreadShortfall thread_shortfall();

}  // namespace plovrin

#endif
