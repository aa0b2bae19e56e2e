/*
 * Reads a file or standard input as a stream of bytes that can be read a second time from a
 * remembered point. remember() comes before the reading to be repeated, and restart() after it. A
 * regular file is simply sought back; for a pipe, read() copies what it takes into a temporary
 * file, which is replayed after restart() before the source goes on.
 */
#include "platform/input_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
// A long has 32 bits on Windows, so the plain calls there could not handle positions past 2 GB.
#define plovrin_fstat _fstat64
#define plovrin_stat_struct __stat64
#define plovrin_tell _ftelli64
#define plovrin_seek _fseeki64
#else
#define plovrin_fstat fstat
#define plovrin_stat_struct stat
#define plovrin_tell ftello
#define plovrin_seek fseeko
#endif

#include "platform/temporary_file.h"

namespace plovrin::platform {

std::FILE* open_file(const std::string& path, std::string& error) {
    // An empty path never reaches fopen; it is reported as a missing file, with "" standing for
    // its name.
    std::FILE* file = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
    if (!file) {
        const int cause = path.empty() ? ENOENT : errno;
        error =
            (path.empty() ? std::string("\"\"") : path) + ": cannot open: " + std::strerror(cause);
    }
    return file;
}

bool read_whole_file(const std::string& path, std::string& text, std::string& error) {
    std::FILE* file = open_file(path, error);
    if (!file) return false;
    char buffer[1 << 16];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
    const bool failed = std::ferror(file);
    std::fclose(file);
    if (failed) error = path + ": cannot read: " + std::strerror(errno);
    return !failed;
}

InputFile::~InputFile() {
    // Standard input is not owned and stays open.
    if (owned_ && file_) std::fclose(file_);
    if (spool_) std::fclose(spool_);
}

bool InputFile::open(const std::string& path, bool standard_input, std::string& error) {
    name_ = standard_input ? "standard input" : path;
    if (standard_input) {
        file_ = stdin;
#ifdef _WIN32
        // In text mode Windows would turn CR LF into LF and take Ctrl-Z for the end.
        _setmode(_fileno(stdin), _O_BINARY);
#endif
    } else {
        file_ = open_file(path, error);
        if (!file_) return false;
        owned_ = true;
    }
    struct plovrin_stat_struct info;
    if (plovrin_fstat(fileno(file_), &info) == 0 && (info.st_mode & S_IFMT) == S_IFREG) {
        seekable_ = true;
        const long long at = plovrin_tell(file_);
        if (at >= 0 && at <= static_cast<long long>(info.st_size)) {
            // Standard input redirected from a file may already be partly read, so only the rest
            // counts: at 100 of 250 bytes, the size is 150.
            size_ = static_cast<std::uint64_t>(info.st_size - at);
        }
    } else if (!standard_input && plovrin_fstat(fileno(file_), &info) == 0 &&
               (info.st_mode & S_IFMT) == S_IFDIR) {
        // On POSIX systems a directory can be opened for reading, and only the reads fail, so it
        // is turned away here.
        error = path + ": " + std::strerror(EISDIR);
        return false;
    }
    return true;
}

std::size_t InputFile::read_source(char* buffer, std::size_t size) {
    std::size_t got = 0;
    // Repeats short reads, so that a count below `size` means the end or an error.
    while (got < size) {
        const std::size_t n = std::fread(buffer + got, 1, size - got, file_);
        got += n;
        if (n == 0) {
            if (std::ferror(file_)) error_ = std::strerror(errno);
            break;
        }
    }
    return got;
}

std::size_t InputFile::read(char* buffer, std::size_t size) {
    if (failed()) return 0;
    if (replaying_) {
        const std::size_t got = std::fread(buffer, 1, size, spool_);
        if (got == size) return got;
        if (std::ferror(spool_)) {
            error_ = std::string("cannot read back the temporary file: ") + std::strerror(errno);
            return 0;
        }
        replaying_ = false;
        std::fclose(spool_);
        spool_ = nullptr;
        // The spool ran out inside this request: with 100 bytes wanted and 30 left in it, the
        // other 70 come from the source. The call goes one level deep, as replaying_ is now off,
        // and with spool_ null these bytes are not copied.
        return got + read(buffer + got, size - got);
    }
    const std::size_t got = read_source(buffer, size);
    if (spool_ && got > 0 && std::fwrite(buffer, 1, got, spool_) != got) {
        error_ = std::string("cannot write a temporary file: ") + std::strerror(errno);
        return 0;
    }
    return got;
}

bool InputFile::remember(std::string& error) {
    if (seekable_) {
        errno = 0;
        start_ = plovrin_tell(file_);
        if (start_ >= 0) return true;
        seekable_ = false;  // a regular file that cannot tell its position: spool it
    }
    spool_ = open_temporary_file(error);
    return spool_ != nullptr;
}

bool InputFile::restart(std::string& error) {
    if (seekable_) {
        if (plovrin_seek(file_, start_, SEEK_SET) == 0) return true;
        error = name_ + ": cannot go back to the start: " + std::strerror(errno);
        return false;
    }
    // A stream that was written to must be flushed or repositioned before it is read.
    if (std::fflush(spool_) != 0 || std::fseek(spool_, 0, SEEK_SET) != 0) {
        error = std::string("cannot read back the temporary file: ") + std::strerror(errno);
        return false;
    }
    replaying_ = true;
    return true;
}

void InputFile::forget() {
    if (spool_) std::fclose(spool_);
    // With no spool, read() stops copying what it takes from the source.
    spool_ = nullptr;
    seekable_ = false;
}

}  // namespace plovrin::platform
