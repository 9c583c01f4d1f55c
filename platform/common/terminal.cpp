// The terminal of a stand-in: raw mode undone on every way out, one whole
// key read, and the pause after a failure so that its message is seen.
#include "qzvplatform.hpp"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <vector>

#include "vocabulary/descriptors.hpp"

namespace qzv::platform {
namespace {

constexpr std::string_view kPausePrompt = "Press any key to continue . . .";

// The terminal in raw mode (-1: none) and the mode to give it back; read by
// restoreTerminalMode, from a signal handler too.
volatile std::sig_atomic_t gRawFd = -1;
termios gSavedMode{};

// Whether `fd` can be read within `timeoutMs` (readable, hung up or in
// error: read() tells which).
bool readableWithin(int fd, int timeoutMs) {
    pollfd p = {fd, POLLIN, 0};
    for (;;) {
        const int n = ::poll(&p, 1, timeoutMs);
        if (n < 0 && errno == EINTR) continue;
        return n != 0;
    }
}

// Reads one byte; false at end of input or on an error.
bool readByte(int fd, std::uint8_t& c) {
    for (;;) {
        const ssize_t n = ::read(fd, &c, 1);
        if (n == 1) return true;
        if (n < 0 && errno == EINTR) continue;
        return false;
    }
}

}  // namespace

RawMode::RawMode(int fd) {
    termios saved{};
    if (fd < 0 || !::isatty(fd) || ::tcgetattr(fd, &saved) != 0) return;
    termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // Recorded before the change, so that a signal meanwhile gives it back.
    gSavedMode = saved;
    gRawFd = fd;
    if (::tcsetattr(fd, TCSADRAIN, &raw) == 0) {
        fd_ = fd;
    } else {
        gRawFd = -1;
    }
}

RawMode::~RawMode() {
    if (fd_ >= 0) restoreTerminalMode();
}

void restoreTerminalMode() {
    const int fd = gRawFd;
    if (fd < 0) return;
    gRawFd = -1;
    ::tcsetattr(fd, TCSADRAIN, &gSavedMode);
}

std::optional<Key> readTerminalKey(int fd) {
    std::uint8_t c = 0;
    if (!readByte(fd, c)) return std::nullopt;
    KeyDecoder decoder;
    std::vector<Key> keys;
    decoder.feed(c, keys);
    // The first key decides; a sequence still open behind it is read to its
    // end, so that none of it reaches whoever reads the terminal next.
    while (decoder.pending()) {
        if (!readableWithin(fd, kEscapeTimeMs) || !readByte(fd, c)) {
            decoder.timeout(keys);
            break;
        }
        decoder.feed(c, keys);
    }
    return keys.empty() ? Key::noCharacter() : keys.front();
}

void pauseAfterFailure() {
    if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO) || signalReceived()) return;
    ensureSignalHandling();
    if (!writeAll(STDOUT_FILENO, kPausePrompt)) return;
    {
        RawMode raw(STDIN_FILENO);
        readTerminalKey(STDIN_FILENO);
    }
    writeAll(STDOUT_FILENO, "\n");
}

}  // namespace qzv::platform
