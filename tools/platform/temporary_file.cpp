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
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        error = "cannot make a temporary file in " + pattern.substr(0, pattern.size() - 15) + ": " +
                std::strerror(errno);
        return nullptr;
    }
    unlink(name.data());
    std::FILE* file = fdopen(fd, "w+b");
    if (!file) {
        error = std::string("cannot open a temporary file: ") + std::strerror(errno);
        close(fd);
    }
    return file;
#endif
}

}  // namespace plovrin::platform
