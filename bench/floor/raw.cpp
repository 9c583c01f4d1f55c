// The floor: the start screen from a constant byte string in one write(2),
// raw mode, and a marker moved by the arrow keys; q ends it. Nothing a
// screen program could do costs less.
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "start_screen.inc"

namespace {

constexpr int kMarkerRows[] = {5, 7, 19};  // the start screen's three choices
constexpr int kMarkerColumn = 17;          // between the key boxes and their texts

void send(const char* bytes, std::size_t n) {
    while (n > 0) {
        const ssize_t w = write(1, bytes, n);
        if (w <= 0) return;
        bytes += w;
        n -= static_cast<std::size_t>(w);
    }
}

}  // namespace

int main() {
    termios saved{};
    const bool terminal = tcgetattr(0, &saved) == 0;
    if (terminal) {
        termios raw = saved;
        cfmakeraw(&raw);
        tcsetattr(0, TCSADRAIN, &raw);
    }
    send(kStartFrame, sizeof kStartFrame - 1);

    int at = 0;
    char keys[64];
    for (;;) {
        const ssize_t n = read(0, keys, sizeof keys);
        if (n <= 0 || keys[0] == 'q' || keys[0] == 'Q') break;
        // An arrow up or down (ESC [ A / B, ESC O A / B) in one read.
        if (n < 3 || keys[0] != '\x1b' || (keys[1] != '[' && keys[1] != 'O')) continue;
        const int step = keys[2] == 'B' ? 1 : keys[2] == 'A' ? 2 : 0;
        if (step == 0) continue;
        const int was = at;
        at = (at + step) % 3;
        char move[40];
        const int len = std::snprintf(move, sizeof move, "\x1b[%d;%dH \x1b[%d;%dH>",  // old marker off, new on
                                      kMarkerRows[was], kMarkerColumn, kMarkerRows[at], kMarkerColumn);
        send(move, static_cast<std::size_t>(len));
    }
    const std::string bye = "\x1b[H\x1b[2J\x1b[?25h";  // home, erase the screen, cursor visible
    send(bye.data(), bye.size());
    if (terminal) tcsetattr(0, TCSADRAIN, &saved);
    return 0;
}
