// Anonymous temporary files, for data the tool must hold but should not keep
// in memory. The file is gone from the file system once created and
// disappears with the process.
#ifndef PLOVRIN_TOOLS_PLATFORM_TEMPORARY_FILE_H
#define PLOVRIN_TOOLS_PLATFORM_TEMPORARY_FILE_H

#include <cstdint>
#include <cstdio>
#include <string>

namespace plovrin::platform {

// A new temporary file open for reading and writing, in $TMPDIR (else
// /tmp); null with `error` set when none can be made.
std::FILE* open_temporary_file(std::string& error);

// A temporary file written from the start, then read anywhere (no writing
// after reading): what a
// task keeps out of memory until it can write it out.
class Spool {
  public:
    Spool() = default;
    Spool(const Spool&) = delete;
    Spool& operator=(const Spool&) = delete;
    ~Spool();

    bool open(std::string& error);
    // Appends; false with `error` set.
    bool write(const void* data, std::size_t bytes, std::string& error);
    // `bytes` from `offset`; false with `error` set.
    bool read_at(std::uint64_t offset, void* into, std::size_t bytes, std::string& error);
    std::uint64_t size() const { return size_; }

  private:
    std::FILE* file_ = nullptr;
    std::uint64_t size_ = 0;
};

}  // namespace plovrin::platform

#endif
