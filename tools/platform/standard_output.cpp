#include "platform/standard_output.h"

#include <cstdio>

#ifndef _WIN32
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#endif

namespace plovrin::platform {

bool write_spans(const Span* spans, std::size_t count) {
    if (std::fflush(stdout) != 0) return false;
#ifdef _WIN32
    // No gathering write on a C runtime stream: stdio's buffer it is.
    for (std::size_t i = 0; i < count; ++i) {
        if (std::fwrite(spans[i].data, 1, spans[i].size, stdout) != spans[i].size) return false;
    }
    return std::fflush(stdout) == 0;
#else
    constexpr std::size_t most = IOV_MAX < 1024 ? IOV_MAX : 1024;
    iovec pieces[most];
    std::size_t at = 0, done = 0;  // span, and bytes of it written
    while (at < count) {
        std::size_t used = 0;
        for (std::size_t i = at; i < count && used < most; ++i, ++used) {
            const std::size_t skip = i == at ? done : 0;
            pieces[used] = {const_cast<char*>(spans[i].data) + skip, spans[i].size - skip};
        }
        ssize_t wrote = writev(STDOUT_FILENO, pieces, static_cast<int>(used));
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A short write leaves the rest for the next call.
        auto left = static_cast<std::size_t>(wrote);
        while (at < count && left >= spans[at].size - done) {
            left -= spans[at].size - done;
            done = 0;
            ++at;
        }
        done += left;
    }
    return true;
#endif
}

}  // namespace plovrin::platform
