// Unguessable names.
#include "tokens.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>

namespace qzvweb {

// Draws 16 bytes from the kernel's random source and writes each as two lowercase hexadecimal
// digits, high half first: 0xa7 becomes "a7".
std::string randomToken() {
    unsigned char bytes[16];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        // A call may return fewer bytes than asked, so the next continues at `got`.
        ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n > 0) got += static_cast<std::size_t>(n);
        else if (errno != EINTR) std::abort();  // no randomness: no safe names
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

}  // namespace qzvweb
