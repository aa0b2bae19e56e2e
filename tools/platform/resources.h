// What the system gives the tool to run on: the processors it may use, and
// an allocator fitted to a limit on the address space.
#ifndef PLOVRIN_TOOLS_PLATFORM_RESOURCES_H
#define PLOVRIN_TOOLS_PLATFORM_RESOURCES_H

namespace plovrin::platform {

// The processors this process may run on (at least 1).
unsigned processors();

// Under a limit on the address space (ulimit -v), fewer malloc arenas: the C
// library reserves 64 MiB of address space for each thread's own arena, so
// eight threads would take 512 MiB of a limit of 256 MiB before the table
// needs any. Without a limit nothing changes.
void fit_allocator_to_address_limit();

}  // namespace plovrin::platform

#endif
