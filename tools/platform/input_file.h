// The tool's input: a named file or standard input, read in pieces. A table
// may be read twice (the first time only up to the reference row): a file
// that can seek goes back to where it started; any other input keeps what
// the first reading consumed in a temporary file and replays it.
#ifndef PLOVRIN_TOOLS_PLATFORM_INPUT_FILE_H
#define PLOVRIN_TOOLS_PLATFORM_INPUT_FILE_H

#include <cstdint>
#include <cstdio>
#include <string>

namespace plovrin::platform {

// Opens `path` for reading in binary mode. An empty name is a file that does
// not exist, not standard input. Null with `error` set, naming the file,
// when it cannot be opened.
std::FILE* open_file(const std::string& path, std::string& error);

// The whole of the file `path` in `text`; false with `error` set.
bool read_whole_file(const std::string& path, std::string& text, std::string& error);

class InputFile {
  public:
    InputFile() = default;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    // Opens `path`, or standard input when `standard_input` is set. False
    // with `error` set (naming the input) when it cannot be opened.
    bool open(const std::string& path, bool standard_input, std::string& error);

    // What messages call the input: the path, or "standard input".
    const std::string& name() const { return name_; }

    // Up to `size` bytes; fewer only at the end of the input. 0 at the end
    // or on a read error (then failed() is true and error() says why).
    std::size_t read(char* buffer, std::size_t size);
    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }

    // The bytes left to read when the input is a regular file, else 0.
    std::uint64_t size() const { return size_; }

    // From now on, remember what is read so that restart() can go back.
    bool remember(std::string& error);
    // Reads again from where remember() was called.
    bool restart(std::string& error);
    // No going back after all: stop remembering.
    void forget();

  private:
    std::size_t read_source(char* buffer, std::size_t size);

    std::FILE* file_ = nullptr;
    bool owned_ = false;
    std::string name_;
    std::string error_;
    std::uint64_t size_ = 0;
    bool seekable_ = false;
    long long start_ = 0;         // where remember() found a seekable file
    std::FILE* spool_ = nullptr;  // what was read since remember(), for other input
    bool replaying_ = false;      // reading the spool back before the rest of the input
};

}  // namespace plovrin::platform

#endif
