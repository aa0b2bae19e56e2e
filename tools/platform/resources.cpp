/*
 * Asks the system what this process may use, and falls back to a portable answer, or to doing
 * nothing, where the platform lacks the call.
 */
#include "platform/resources.h"

#include <thread>

#if defined(__linux__)
#include <sched.h>
#include <sys/resource.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace plovrin::platform {

unsigned processors() {
#if defined(__linux__)
    cpu_set_t set;
    // The affinity mask can hold fewer processors than the machine has, as under taskset.
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
        return static_cast<unsigned>(CPU_COUNT(&set));
    }
#endif
    const unsigned online = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 when the count is unknown.
    return online > 0 ? online : 1;
}

void fit_allocator_to_address_limit() {
#if defined(__GLIBC__)
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return;
    // The arenas' reservations within a quarter of the limit; the first
    // arena is the program's heap.
    constexpr rlim_t arena = rlim_t{64} << 20;
    const rlim_t arenas = limit.rlim_cur / 4 / arena;
    // A limit of 4 GiB gives 1 GiB / 64 MiB = 16 arenas; below 256 MiB the division gives 0,
    // raised to 1.
    mallopt(M_ARENA_MAX, static_cast<int>(arenas < 1 ? 1 : arenas > 64 ? 64 : arenas));
#endif
}

}  // namespace plovrin::platform
