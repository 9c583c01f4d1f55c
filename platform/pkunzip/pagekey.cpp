// Reading the pager's key: one byte from a pipe, a whole key from a terminal.
#include "pagekey.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string>


namespace qzv::pkunzip {
namespace {

constexpr char kEsc = '\x1b';
constexpr char kCtrlC = '\x03';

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
bool readByte(int fd, char& c) {
    for (;;) {
        const ssize_t n = ::read(fd, &c, 1);
        if (n == 1) return true;
        if (n < 0 && errno == EINTR) continue;
        return false;
    }
}

}  // namespace

bool escapeComplete(std::string_view seq) {
    if (seq.size() < 2) return false;
    std::size_t i = 1;
    if (seq[i] == kEsc) {  // Esc Esc ...: Alt with a key that is itself a sequence
        if (seq.size() < 3) return false;
        ++i;
    }
    const char intro = seq[i];
    if (intro != '[' && intro != 'O') return true;  // Alt and a character
    if (seq.size() == i + 1) return false;
    if (intro == 'O') return true;                  // SS3: one final byte
    if (seq[i + 1] == '[') return seq.size() >= i + 3;  // Linux console F1 to F5
    const char last = seq.back();
    return (last >= 0x40 && last <= 0x7E) || last == '$';
}

PageKey meaning(std::string_view seq) {
    if (seq.size() == 1) {
        const char c = seq[0];
        if (c == kEsc || c == 'q' || c == 'Q' || c == kCtrlC) return PageKey::Stop;
    }
    return PageKey::Next;
}

PageKey readPageKey(int fd, bool terminal) {
    char c = 0;
    if (!readByte(fd, c)) return PageKey::End;
    std::string seq(1, c);
    if (terminal && c == kEsc) {
        while (!escapeComplete(seq)) {
            if (!readableWithin(fd, kEscapeTimeMs) || !readByte(fd, c)) break;
            seq += c;
        }
    }
    return meaning(seq);
}

}  // namespace qzv::pkunzip
