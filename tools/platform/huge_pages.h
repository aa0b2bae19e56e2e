// Blocks of memory for text that lives long and is written once: in huge
// pages where the system gives them on request (Linux), which spares most
// of the page faults of first use (about a tenth of the time of a run of
// --all-pairs otherwise).
#ifndef PLOVRIN_TOOLS_PLATFORM_HUGE_PAGES_H
#define PLOVRIN_TOOLS_PLATFORM_HUGE_PAGES_H

#include <cstddef>

namespace plovrin::platform {

inline constexpr std::size_t huge_page_size = std::size_t{2} << 20;

// `size`, a multiple of huge_page_size; std::bad_alloc when the system
// refuses.
void* allocate_huge(std::size_t size);
void release_huge(void* block, std::size_t size);

}  // namespace plovrin::platform

#endif
