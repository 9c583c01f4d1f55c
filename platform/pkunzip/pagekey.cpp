// Reading the pager's key: one byte from a pipe, a whole key from a terminal.
#include "pagekey.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdint>


namespace qzv::pkunzip {
namespace {

constexpr std::uint8_t kCtrlC = 0x03;

}  // namespace

PageKey meaning(Key key) {
    if (key.hasChar && (key.ch == kEsc || key.ch == 'q' || key.ch == 'Q' || key.ch == kCtrlC)) return PageKey::Stop;
    return PageKey::Next;
}

PageKey readPageKey(int fd, bool terminal, const std::function<void(const guard::Events&)>& onSignal) {
    if (terminal) {
        const auto key = guard::readKey(fd, onSignal);
        return key ? meaning(*key) : PageKey::End;
    }
    std::uint8_t c = 0;
    for (;;) {
        const ssize_t n = ::read(fd, &c, 1);
        if (n == 1) return meaning(Key::character(c));
        if (n < 0 && errno == EINTR) continue;
        return PageKey::End;
    }
}

}  // namespace qzv::pkunzip
