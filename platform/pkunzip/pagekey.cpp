// Reading the pager's key: one byte from a pipe, a whole key from a terminal.
#include "pagekey.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

namespace qzv::pkunzip {
namespace {

constexpr std::uint8_t kCtrlC = 0x03;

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

PageKey meaning(Key key) {
    if (key.hasChar && (key.ch == kEsc || key.ch == 'q' || key.ch == 'Q' || key.ch == kCtrlC)) return PageKey::Stop;
    return PageKey::Next;
}

PageKey readPageKey(int fd, bool terminal) {
    std::uint8_t c = 0;
    if (!terminal) return readByte(fd, c) ? meaning(Key::character(c)) : PageKey::End;

    KeyDecoder decoder;
    std::vector<Key> keys;
    if (!readByte(fd, c)) return PageKey::End;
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
    return keys.empty() ? PageKey::Next : meaning(keys.front());
}

}  // namespace qzv::pkunzip
