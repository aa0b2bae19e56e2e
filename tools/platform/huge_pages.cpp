#include "platform/huge_pages.h"

#include <cstdint>
#include <new>

#ifndef _WIN32
#include <sys/mman.h>
#endif

namespace plovrin::platform {

void* allocate_huge(std::size_t size) {
#if defined(_WIN32) || !defined(MADV_HUGEPAGE)
    return ::operator new(size);
#else
    // Aligned to a huge page: mapped with one to spare, the ends cut off.
    void* mapped = mmap(nullptr, size + huge_page_size, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    const auto at = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t start = (at + huge_page_size - 1) & ~(huge_page_size - 1);
    if (start > at) munmap(mapped, start - at);
    munmap(reinterpret_cast<void*>(start + size), at + huge_page_size - start);
    // Only a request: without huge pages the block is plain memory.
    madvise(reinterpret_cast<void*>(start), size, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(start);
#endif
}

void release_huge(void* block, std::size_t size) {
#if defined(_WIN32) || !defined(MADV_HUGEPAGE)
    (void)size;
    ::operator delete(block);
#else
    munmap(block, size);
#endif
}

}  // namespace plovrin::platform
