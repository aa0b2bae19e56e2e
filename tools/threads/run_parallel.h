// Runs work items on a few threads: the calling thread and up to
// `threads` - 1 more, each taking the next item until none is left.
#ifndef PLOVRIN_TOOLS_PARALLEL_H
#define PLOVRIN_TOOLS_PARALLEL_H

#include <cstddef>
#include <functional>

namespace plovrin::tool {

void run_parallel(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& work);

}  // namespace plovrin::tool

#endif
