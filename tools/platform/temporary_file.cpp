/*
 * Makes temporary files without a lasting name, and wraps one in Spool, which appends and later
 * reads at offsets through a single stdio stream. Spool::open must succeed before write or
 * read_at, since neither checks file_.
 */
#include "platform/temporary_file.h"

#ifndef _WIN32
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace plovrin::platform {

std::FILE* open_temporary_file(std::string& error) {
#ifdef _WIN32
    // The C runtime's own temporary file, removed when it is closed.
    std::FILE* made = std::tmpfile();
    if (!made) error = std::string("cannot make a temporary file: ") + std::strerror(errno);
    return made;
#else
    const char* dir = std::getenv("TMPDIR");
    std::string pattern = dir && *dir ? dir : "/tmp";
    pattern += "/plovrin-XXXXXX";
    // mkstemp replaces the X's in place, so it gets a writable, null-terminated copy; pattern
    // stays intact for the message.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        // The 15 characters cut off are "/plovrin-XXXXXX": from the 19 of "/tmp/plovrin-XXXXXX",
        // "/tmp" is left.
        error = "cannot make a temporary file in " + pattern.substr(0, pattern.size() - 15) + ": " +
                std::strerror(errno);
        return nullptr;
    }
    // Only the name goes; the open descriptor keeps the data until it is closed.
    unlink(name.data());
    std::FILE* file = fdopen(fd, "w+b");
    if (!file) {
        error = std::string("cannot open a temporary file: ") + std::strerror(errno);
        // No stream took over the descriptor, so it is closed here, after errno has been read.
        close(fd);
    }
    return file;
#endif
}

Spool::~Spool() {
    // file_ is null when open was not called or failed, and fclose must not get null.
    if (file_) std::fclose(file_);
}

bool Spool::open(std::string& error) {
    file_ = open_temporary_file(error);
    return file_ != nullptr;
}

bool Spool::write(const void* data, std::size_t bytes, std::string& error) {
    if (std::fwrite(data, 1, bytes, file_) != bytes) {
        error = std::string("cannot write a temporary file: ") + std::strerror(errno);
        return false;
    }
    // Counted only after a full write, so size() leaves out a failed one.
    size_ += bytes;
    return true;
}

bool Spool::read_at(std::uint64_t offset, void* into, std::size_t bytes, std::string& error) {
#ifdef _WIN32
    const int moved = _fseeki64(file_, static_cast<long long>(offset), SEEK_SET);
#else
    const int moved = fseeko(file_, static_cast<off_t>(offset), SEEK_SET);
#endif
    // Reading after writing needs a flush or a seek between: the seek is one.
    if (moved != 0 || std::fread(into, 1, bytes, file_) != bytes) {
        error = std::string("cannot read back a temporary file: ") + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace plovrin::platform
