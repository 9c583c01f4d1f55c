// Terminal handling of a show. Everything beginShow changes is recorded in
// flags, and one async-signal-safe restore undoes it: from endShow, atexit
// and the signal handlers.
#include "screen.hpp"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>

#include "qzvplatform.hpp"
#include "vocabulary/descriptors.hpp"

namespace qzv::slide {
namespace {

constexpr char kEsc = '\x1b';
// How long the bytes after an Esc may take to come and still belong to one
// key's sequence; a lone Esc is taken once this has passed.
constexpr int kEscapeMilliseconds = 50;

constexpr char kEnter[] =
    "\x1b[?1049h"  // alternate screen, so the pictures stay out of the scrollback
    "\x1b[?25l"    // cursor hidden
    "\x1b[0m"      // default colours
    "\x1b[2J";     // screen erased
constexpr char kLeave[] =
    "\x18"         // CAN: ends any colour sequence cut short by a signal
    "\x1b[0m"      // default colours
    "\x1b[?25h"    // cursor shown
    "\x1b[?1049l"; // main screen back, with its text and cursor

volatile std::sig_atomic_t gScreenTaken = 0;
volatile std::sig_atomic_t gRawMode = 0;
termios gSavedMode{};

// Async-signal-safe: only write, poll and tcsetattr.
void restoreTerminal() {
    if (gScreenTaken) {
        gScreenTaken = 0;
        writeAll(STDOUT_FILENO, kLeave, sizeof kLeave - 1);
    }
    if (gRawMode) {
        gRawMode = 0;
        // TCSADRAIN: keys typed ahead stay for the program that started us.
        tcsetattr(STDIN_FILENO, TCSADRAIN, &gSavedMode);
    }
}

// Waits up to `milliseconds` for standard input; true when a byte is there.
bool inputWithin(int milliseconds) {
    pollfd in{STDIN_FILENO, POLLIN, 0};
    while (true) {
        const int n = poll(&in, 1, milliseconds);
        if (n < 0 && errno == EINTR) continue;
        return n > 0 && (in.revents & POLLIN) != 0;
    }
}

// The next byte of standard input, or -1 if none comes within the escape time.
int nextByte() {
    if (!inputWithin(kEscapeMilliseconds)) return -1;
    unsigned char c = 0;
    return read(STDIN_FILENO, &c, 1) == 1 ? c : -1;
}

// Consumes the rest of a sequence that began with ESC [: parameters up to the
// final byte (@ to ~, or rxvt's $), or the Linux console's ESC [ [ letter.
void consumeCsi() {
    int b = nextByte();
    if (b == '[') {
        nextByte();
        return;
    }
    while (b >= 0 && !(b >= 0x40 && b <= 0x7e) && b != '$') b = nextByte();
}

// Reads one key whose first byte is `first`: Escape for a lone Esc (or Esc
// twice), Key for anything else, with its whole escape sequence consumed.
Wait readKey(unsigned char first) {
    if (first != kEsc) return Wait::Key;
    int b = nextByte();
    if (b == kEsc) b = nextByte();  // Esc as a prefix (Alt) of a sequence
    if (b < 0) return Wait::Escape;
    if (b == '[') {
        consumeCsi();
    } else if (b == 'O') {
        nextByte();  // SS3: ESC O and one letter
    }
    return Wait::Key;
}

bool gReadKeys = false;

}  // namespace

Size terminalSize() {
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0)
        return {ws.ws_col, ws.ws_row};
    return {};
}

void beginShow(bool readKeys) {
    platform::installSignalHandling(&restoreTerminal);
    std::atexit(&restoreTerminal);
    gReadKeys = false;
    if (readKeys && tcgetattr(STDIN_FILENO, &gSavedMode) == 0) {
        termios raw = gSavedMode;
        // No line buffering and no echo; ISIG stays, so Ctrl-C still ends the show.
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        gRawMode = 1;
        if (tcsetattr(STDIN_FILENO, TCSADRAIN, &raw) == 0) {
            gReadKeys = true;
        } else {
            gRawMode = 0;
        }
    }
    gScreenTaken = 1;
    writeAll(STDOUT_FILENO, kEnter, sizeof kEnter - 1);
}

void showRows(const std::vector<std::string>& rows) {
    std::string frame;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        frame += kEsc;
        frame += '[' + std::to_string(r + 1) + ";1H";  // cursor to the row's first cell
        frame += rows[r];
    }
    frame += "\x1b[0m";  // default colours
    writeAll(STDOUT_FILENO, frame);
}

Wait waitForKey(long milliseconds) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return Wait::Elapsed;
        const int timeout = static_cast<int>(std::min<long long>(left, 1000));
        if (!gReadKeys) {
            poll(nullptr, 0, timeout);
            continue;
        }
        pollfd in{STDIN_FILENO, POLLIN, 0};
        const int n = poll(&in, 1, timeout);
        if (n <= 0) continue;
        if ((in.revents & POLLIN) == 0) {
            gReadKeys = false;  // hung up or closed: wait out the time without keys
            continue;
        }
        unsigned char c = 0;
        const ssize_t got = read(STDIN_FILENO, &c, 1);
        if (got == 1) return readKey(c);
        if (got == 0 || errno != EINTR) gReadKeys = false;
    }
}

void endShow() { restoreTerminal(); }

}  // namespace qzv::slide
