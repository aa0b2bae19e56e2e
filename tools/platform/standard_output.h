// Standard output written from text in many places at once: the pieces go
// to the system as they lie (one writev call for many, where the system
// has it), not copied into a buffer first.
#ifndef PLOVRIN_TOOLS_PLATFORM_STANDARD_OUTPUT_H
#define PLOVRIN_TOOLS_PLATFORM_STANDARD_OUTPUT_H

#include <cstddef>

namespace plovrin::platform {

struct Span {
    const char* data;
    std::size_t size;
};

// Writes what stdout holds, then the spans in order; false when writing
// fails.
bool write_spans(const Span* spans, std::size_t count);

}  // namespace plovrin::platform

#endif
