// Terminal handling of a show. Everything beginShow changes is recorded in
// flags, and one async-signal-safe restore undoes it: from endShow, atexit,
// the signal handlers and before a stop.
#include "screen.hpp"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "qzvplatform.hpp"
#include "vocabulary/descriptors.hpp"
#include "vocabulary/keys.hpp"

namespace qzv::slide {
namespace {

using Clock = std::chrono::steady_clock;

// How long a terminal may take to answer the attributes: one that answers
// nothing costs this, once a show.
constexpr int kFirstAnswerMilliseconds = 100;
// A terminal that answered once gets this long for the rest.
constexpr int kMoreAnswersMilliseconds = 1000;

constexpr char kEnter[] =
    "\x1b[?1049h"  // alternate screen, so the pictures stay out of the scrollback
    "\x1b[?25l"    // cursor hidden
    "\x1b[0m"      // default colours
    "\x1b[2J";     // screen erased
constexpr char kLeave[] =
    "\x18"         // CAN: ends any sequence cut short by a signal
    "\x1b[0m"      // default colours
    "\x1b[2J"      // screen erased, pixels with it, where there is no alternate screen
    "\x1b[?25h"    // cursor shown
    "\x1b[?1049l"; // main screen back, with its text and cursor
constexpr char kLeaveKitty[] =
    "\x18"         // CAN: ends any sequence cut short by a signal
    "\x1b_Ga=d\x1b\\"  // kitty: every picture on the screen deleted
    "\x1b[0m"      // default colours
    "\x1b[2J"      // screen erased
    "\x1b[?25h"    // cursor shown
    "\x1b[?1049l"; // main screen back, with its text and cursor

volatile std::sig_atomic_t gScreenTaken = 0;
volatile std::sig_atomic_t gRawMode = 0;
volatile std::sig_atomic_t gKitty = 0;
volatile std::sig_atomic_t gRedraw = 0;
volatile std::sig_atomic_t gShowing = 0;  // from beginShow to endShow
termios gSavedMode{};
termios gRawModeSettings{};
bool gReadKeys = false;
// Bytes read while asking the terminal that were no answer: typed keys.
std::string gTyped;
// The signal mask outside the waits: SIGWINCH and SIGCONT come only during one.
sigset_t gWaitMask;

// Async-signal-safe: only write, poll and tcsetattr.
void restoreTerminal() {
    if (gScreenTaken) {
        gScreenTaken = 0;
        if (gKitty) {
            writeAll(STDOUT_FILENO, kLeaveKitty, sizeof kLeaveKitty - 1);
        } else {
            writeAll(STDOUT_FILENO, kLeave, sizeof kLeave - 1);
        }
    }
    if (gRawMode) {
        gRawMode = 0;
        // TCSADRAIN: keys typed ahead stay for the program that started us.
        tcsetattr(STDIN_FILENO, TCSADRAIN, &gSavedMode);
    }
}

// Takes the terminal (again): raw mode when keys are read, the show's screen.
void takeTerminal() {
    if (gReadKeys) {
        gRawMode = 1;
        tcsetattr(STDIN_FILENO, TCSADRAIN, &gRawModeSettings);
    }
    gScreenTaken = 1;
    writeAll(STDOUT_FILENO, kEnter, sizeof kEnter - 1);
}

void onResize(int) { gRedraw = 1; }

// Counts the stops; a frame being written when one comes is given up.
volatile std::sig_atomic_t gStops = 0;

// Ctrl-Z: the terminal goes back as it was, then the stop; on continue the
// show takes it again and redraws.
void onStop(int) {
    const int saved = errno;
    restoreTerminal();
    signal(SIGTSTP, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    raise(SIGTSTP);
    // Continued (or not stopped at all, in an orphaned process group): the
    // terminal is the show's again before anything more is written.
    gStops = gStops + 1;
    if (gShowing && !gScreenTaken) takeTerminal();
    struct sigaction sa {};
    sigfillset(&sa.sa_mask);
    sa.sa_handler = onStop;
    sigaction(SIGTSTP, &sa, nullptr);
    // The SIGCONT that continued us waits, held back in here; ignoring it
    // drops it, so that the redraw noted here is the only one.
    sa.sa_handler = SIG_IGN;
    sigaction(SIGCONT, &sa, nullptr);
    sa.sa_handler = onResize;
    sigaction(SIGCONT, &sa, nullptr);
    gRedraw = 1;
    errno = saved;
}

// An abort or a crash, in libchafa or GLib too (an allocation GLib cannot
// make ends in SIGTRAP or SIGABRT): the terminal goes back as it was, then
// the process dies by the signal, with no core file.
void onCrash(int sig) {
    restoreTerminal();
    platform::dieBySignal(sig);
}

void installHandlers() {
    struct sigaction crash {};
    sigfillset(&crash.sa_mask);
    crash.sa_handler = onCrash;
    for (const int sig : {SIGABRT, SIGTRAP, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) sigaction(sig, &crash, nullptr);
    struct sigaction sa {};
    sigfillset(&sa.sa_mask);
    sa.sa_handler = onResize;
    sigaction(SIGWINCH, &sa, nullptr);
    sigaction(SIGCONT, &sa, nullptr);
    sa.sa_handler = onStop;
    sigaction(SIGTSTP, &sa, nullptr);
    // Resizes and continues are taken only while waiting (ppoll unblocks
    // them), so none can be missed between a check and the wait.
    sigset_t noted;
    sigemptyset(&noted);
    sigaddset(&noted, SIGWINCH);
    sigaddset(&noted, SIGCONT);
    sigprocmask(SIG_BLOCK, &noted, &gWaitMask);
    sigdelset(&gWaitMask, SIGWINCH);
    sigdelset(&gWaitMask, SIGCONT);
}

// Waits up to `milliseconds` (-1: no limit) for standard input, signals
// noted; 1 when a byte is there, 0 when the time is up, -1 on a signal or
// an end of input.
int waitInput(int milliseconds, bool watchInput) {
    pollfd in{watchInput ? STDIN_FILENO : -1, POLLIN, 0};
    timespec limit{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    const int n = ppoll(&in, 1, milliseconds < 0 ? nullptr : &limit, &gWaitMask);
    if (n < 0) return -1;
    if (n == 0) return 0;
    if ((in.revents & POLLIN) == 0) {
        gReadKeys = false;  // hung up or closed: wait out the time without keys
        return -1;
    }
    return 1;
}

// The next typed byte within `milliseconds`, or -1.
int nextByte(int milliseconds) {
    if (!gTyped.empty()) {
        const unsigned char c = static_cast<unsigned char>(gTyped.front());
        gTyped.erase(0, 1);
        return c;
    }
    if (waitInput(milliseconds, true) != 1) return -1;
    unsigned char c = 0;
    return read(STDIN_FILENO, &c, 1) == 1 ? c : -1;
}

// Reads one key whose first byte is `first`, its whole escape sequence
// through the browser's key decoder: Escape for the Esc key, Key for any
// other. A sequence still open behind the key is read to its end too.
Wait readKey(unsigned char first) {
    KeyDecoder decoder;
    std::vector<Key> keys;
    decoder.feed(first, keys);
    while (decoder.pending()) {
        const int b = nextByte(kEscapeTimeMs);
        if (b < 0) {
            decoder.timeout(keys);
            break;
        }
        decoder.feed(static_cast<std::uint8_t>(b), keys);
    }
    return !keys.empty() && keys.front() == Key::character(kEsc) ? Wait::Escape : Wait::Key;
}

int millisecondsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 1000));
}

// Reads the terminal's answers into `reader` until it holds `replies`
// attribute answers or `milliseconds` have passed.
void readAnswers(ReplyReader& reader, int replies, int milliseconds) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (reader.attributeReplies() < replies && gReadKeys) {
        const int left = millisecondsUntil(deadline);
        if (left <= 0) return;
        if (waitInput(left, true) != 1) continue;
        char buffer[256];
        const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            if (got == 0 || errno != EINTR) gReadKeys = false;
            continue;
        }
        reader.feed(std::string_view(buffer, static_cast<std::size_t>(got)));
    }
}

// Writes a picture's frame. A stop in the middle gives the rest up: it
// would start inside a sequence the way out has ended; the redraw after the
// continue draws the picture whole.
void writeFrame(std::string_view frame) {
    const std::sig_atomic_t stops = gStops;
    while (!frame.empty() && stops == gStops) {
        const ssize_t n = write(STDOUT_FILENO, frame.data(), frame.size());
        if (n > 0) {
            frame.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd out{STDOUT_FILENO, POLLOUT, 0};
            poll(&out, 1, -1);
        } else {
            return;
        }
    }
}

}  // namespace

Size terminalSize() {
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return {};
    Size size{ws.ws_col, ws.ws_row, {}};
    const PixelSize cell{ws.ws_xpixel / ws.ws_col, ws.ws_ypixel / ws.ws_row};
    if (realCell(cell)) size.cell = cell;
    return size;
}

void beginShow(bool readKeys) {
    platform::installSignalHandling(&restoreTerminal);
    std::atexit(&restoreTerminal);
    installHandlers();
    gReadKeys = false;
    if (readKeys && tcgetattr(STDIN_FILENO, &gSavedMode) == 0) {
        gRawModeSettings = gSavedMode;
        // No line buffering and no echo; ISIG stays, so Ctrl-C still ends the show.
        gRawModeSettings.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        gRawModeSettings.c_cc[VMIN] = 1;
        gRawModeSettings.c_cc[VTIME] = 0;
        gRawMode = 1;
        if (tcsetattr(STDIN_FILENO, TCSADRAIN, &gRawModeSettings) == 0) {
            gReadKeys = true;
        } else {
            gRawMode = 0;
        }
    }
    gScreenTaken = 1;
    gShowing = 1;
    writeAll(STDOUT_FILENO, kEnter, sizeof kEnter - 1);
}

ReplyReader askTerminal() {
    ReplyReader reader;
    if (!gReadKeys) return reader;
    writeAll(STDOUT_FILENO, kAskAttributes);
    readAnswers(reader, 1, kFirstAnswerMilliseconds);
    if (reader.attributeReplies() >= 1) {
        writeAll(STDOUT_FILENO, kAskMore);
        readAnswers(reader, 2, kMoreAnswersMilliseconds);
    }
    reader.timeUp();
    gTyped += reader.takeTyped();
    return reader;
}

void useMode(Mode mode) { gKitty = mode == Mode::Kitty; }

void showRows(const std::vector<std::string>& rows, bool erase) {
    std::string frame = erase ? "\x1b[0m\x1b[2J" : "";  // default colours, screen erased
    for (std::size_t r = 0; r < rows.size(); ++r) {
        frame += "\x1b[" + std::to_string(r + 1) + ";1H";  // cursor to the row's first cell
        frame += rows[r];
    }
    frame += "\x1b[0m";  // default colours
    writeFrame(frame);
}

void showImage(const std::string& image, int column, int row) {
    std::string frame;
    if (gKitty) frame += "\x1b_Ga=d\x1b\\";  // kitty: the picture before deleted
    frame += "\x1b[0m\x1b[2J";                 // default colours, screen erased
    frame += "\x1b[" + std::to_string(row + 1) + ';' + std::to_string(column + 1) + 'H';  // to the area's corner
    frame += image;
    frame += "\x1b[0m";  // default colours
    writeFrame(frame);
}

Wait waitForKey(Clock::time_point deadline) {
    while (true) {
        if (gRedraw) {
            gRedraw = 0;
            if (!gScreenTaken) takeTerminal();
            return Wait::Redraw;
        }
        if (!gTyped.empty()) return readKey(static_cast<unsigned char>(nextByte(0)));
        const int left = millisecondsUntil(deadline);
        if (left <= 0) return Wait::Elapsed;
        if (waitInput(left, gReadKeys) != 1) continue;
        unsigned char c = 0;
        const ssize_t got = read(STDIN_FILENO, &c, 1);
        if (got == 1) return readKey(c);
        if (got == 0 || errno != EINTR) gReadKeys = false;
    }
}

void endShow() {
    gShowing = 0;
    restoreTerminal();
}

}  // namespace qzv::slide
