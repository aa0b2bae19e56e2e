// plovrin.exe reads and writes its standard streams in binary mode, as it
// reads files: a CR LF table reads as the reader sees it (it takes CR LF and
// LF alike), a Ctrl-Z byte is data rather than the end of the input, and the
// results are the same bytes on every platform, lines ended by LF. Set while
// the program starts, before main and so before any stream is used.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace {

const bool binary_streams = [] {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    return true;
}();

}  // namespace
