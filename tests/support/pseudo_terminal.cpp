// The master side of a pseudo-terminal.
#include "pseudo_terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace qzv::testing {

Pty::Pty(int rows, int cols, int cellWidth, int cellHeight) : cellWidth_(cellWidth), cellHeight_(cellHeight) {
    // O_NOCTTY keeps this terminal from becoming the controlling one of the test itself, and
    // O_CLOEXEC keeps programs it executes from inheriting the master.
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        // A constructor that throws gets no destructor call, so the descriptor is given back here.
        close();
        throw std::runtime_error("no pseudo-terminal");
    }
    slave_ = ptsname(master_);
    resize(rows, cols);
    // With the master non-blocking, a full input queue shows up in write() as EAGAIN and an empty
    // output queue makes read() return 0.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

void Pty::resize(int rows, int cols) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    // The pixel size covers the whole terminal: 80 columns of 8 pixels give 640, and a cell width
    // of 0 gives 0.
    ws.ws_xpixel = static_cast<unsigned short>(cols * cellWidth_);
    ws.ws_ypixel = static_cast<unsigned short>(rows * cellHeight_);
    ioctl(master_, TIOCSWINSZ, &ws);
}

void Pty::close() {
    if (master_ >= 0) ::close(master_);
    // The -1 makes a second close harmless and tells the other methods that the terminal is gone.
    master_ = -1;
}

bool Pty::write(std::string_view bytes, const std::function<void()>& whileFull) {
    while (!bytes.empty()) {
        if (master_ < 0) return false;
        const ssize_t n = ::write(master_, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            if (whileFull) whileFull();
            else waitWritable();
        } else {
            return false;
        }
    }
    return true;
}

void Pty::waitWritable() const {
    pollfd p{master_, POLLOUT, 0};
    // The wait is bounded at 50 ms; write() then simply tries again.
    poll(&p, 1, 50);
}

bool Pty::waitReadable(int ms) const {
    if (master_ < 0) return false;
    pollfd p{master_, POLLIN, 0};
    for (;;) {
        const int n = poll(&p, 1, ms);
        if (n < 0 && errno == EINTR) continue;
        // A hang-up also counts as an event, though only POLLIN is asked for.
        return n > 0;
    }
}

long Pty::read(std::string& out, std::size_t max) {
    if (master_ < 0) return -1;
    char buf[65536];
    const ssize_t n = ::read(master_, buf, std::min(max, sizeof buf));
    if (n > 0) {
        out.append(buf, static_cast<std::size_t>(n));
        return n;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
    return -1;
}

}  // namespace qzv::testing
