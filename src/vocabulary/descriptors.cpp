// Descriptors: one that closes itself, writing all of a buffer to one, and
// copying one into another.
#include "vocabulary/descriptors.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace qzv {

void UniqueFd::reset(int fd) {
    // Resetting to the descriptor already held must not close it, or fd_ would keep a closed
    // number.
    if (fd_ >= 0 && fd_ != fd) ::close(fd_);
    fd_ = fd;
}

bool writeAll(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n > 0) {
            // If 4 of 10 bytes were taken, p moves on by 4 and 6 remain for the next turn.
            p += n;
            size -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The wait has no time limit; afterwards the write is simply tried again.
            pollfd out{fd, POLLOUT, 0};
            ::poll(&out, 1, -1);
            continue;
        }
        // A write that returns 0 sets no errno, so one is supplied for the caller.
        if (n == 0) errno = ENOSPC;
        return false;
    }
    return true;
}

bool copyAll(int from, int to) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        if (!writeAll(to, buffer, static_cast<std::size_t>(n))) return false;
    }
}

}  // namespace qzv
