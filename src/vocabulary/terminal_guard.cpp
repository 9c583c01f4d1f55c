// The terminal guard: raw-mode profiles, one restore, signals noted for the
// wait loops, one key read, death by a signal.
#include "vocabulary/terminal_guard.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "vocabulary/descriptors.hpp"

namespace qzv::guard {
namespace {

// What each profile turns off (and on) in the terminal's own mode.
struct ProfileFlags {
    tcflag_t inputOff, inputOn, outputOff, localOff, controlOff, controlOn;
};

constexpr ProfileFlags kProfiles[] = {
    // Screens: no echo, no line editing, no signal keys, no flow control, no
    // translation of CR, a BREAK ignored, 8-bit bytes; no output processing,
    // since the frames place every byte themselves.
    {BRKINT | ICRNL | INLCR | IGNCR | ISTRIP | IXON | PARMRK, IGNBRK, OPOST,
     ECHO | ECHONL | ICANON | ISIG | IEXTEN, CSIZE | PARENB, CS8},
    // Pager: single keys without echo; Ctrl-C, Ctrl-Z, Ctrl-S are keys.
    {IXON | ICRNL, 0, 0, ICANON | ECHO | ISIG | IEXTEN, 0, 0},
    // Prompt: the same single keys; any of them ends the pause.
    {IXON | ICRNL, 0, 0, ICANON | ECHO | ISIG | IEXTEN, 0, 0},
    // Show: single keys without echo; Ctrl-C still ends the show, Ctrl-Z stops it.
    {0, 0, 0, ICANON | ECHO, 0, 0},
};

volatile sig_atomic_t gResized = 0;
volatile sig_atomic_t gContinued = 0;
volatile sig_atomic_t gStop = 0;
volatile sig_atomic_t gInstalled = 0;
int gWakePipe[2] = {-1, -1};

// The terminal: its descriptor (-1: none adopted), own mode, the raw mode in
// force while gRaw; the screen and its leaving bytes while gScreenArmed.
volatile sig_atomic_t gTtyFd = -1;
volatile sig_atomic_t gRaw = 0;
termios gOwnMode{};
termios gRawMode{};
volatile sig_atomic_t gScreenFd = -1;
volatile sig_atomic_t gScreenArmed = 0;
const char* volatile gLeave = nullptr;
volatile std::size_t gLeaveSize = 0;

void wake() {
    if (gWakePipe[1] < 0) return;
    const int saved = errno;
    const char b = 0;
    [[maybe_unused]] const ssize_t n = write(gWakePipe[1], &b, 1);
    errno = saved;
}

void onNoted(int sig) {
    if (sig == SIGWINCH) gResized = 1;
    if (sig == SIGCONT) gContinued = 1;
    if (sig == SIGTSTP) gStop = 1;
    wake();
}

void onCrash(int sig) { dieBySignal(sig); }

void handle(int sig, void (*handler)(int), int flags) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigfillset(&sa.sa_mask);
    sa.sa_flags = flags;
    sigaction(sig, &sa, nullptr);
}

bool isCoreSignal(int sig) {
    switch (sig) {
        case SIGQUIT: case SIGILL: case SIGTRAP: case SIGABRT: case SIGBUS:
        case SIGFPE: case SIGSEGV: case SIGSYS: case SIGXCPU: case SIGXFSZ:
            return true;
        default:
            return false;
    }
}

// The raw mode again, after the terminal was given back or changed by another.
void retake(bool raw, bool screen) {
    if (screen) gScreenArmed = 1;
    if (raw && gTtyFd >= 0) {
        gRaw = 1;
        if (tcsetattr(gTtyFd, TCSADRAIN, &gRawMode) != 0) gRaw = 0;
    }
}

// Stops the process by SIGTSTP's default action, the terminal given back
// first and taken again after the continue.
void stopNow() {
    const bool raw = gRaw != 0, screen = gScreenArmed != 0;
    restore();
    struct sigaction dfl {}, noted {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(SIGTSTP, &dfl, &noted);
    sigset_t set, before;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &set, &before);
    // Stopped here; in an orphaned process group the stop is discarded.
    raise(SIGTSTP);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    sigaction(SIGTSTP, &noted, nullptr);
    retake(raw, screen);
}

}  // namespace

termios rawMode(const termios& own, Profile profile) {
    const ProfileFlags& p = kProfiles[static_cast<std::size_t>(profile)];
    termios t = own;
    t.c_iflag = (t.c_iflag & ~p.inputOff) | p.inputOn;
    t.c_oflag &= ~p.outputOff;
    t.c_lflag &= ~p.localOff;
    t.c_cflag = (t.c_cflag & ~p.controlOff) | p.controlOn;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return t;
}

void install() {
    if (gInstalled) return;
    gInstalled = 1;
    if (pipe2(gWakePipe, O_CLOEXEC | O_NONBLOCK) != 0) gWakePipe[0] = gWakePipe[1] = -1;
    // SA_RESTART: reads and writes elsewhere go on; the waits see the self-pipe.
    for (int sig : {SIGWINCH, SIGCONT}) handle(sig, onNoted, SA_RESTART);
    // SIGTRAP too: GLib ends a program with it when an allocation fails.
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP}) handle(sig, onCrash, SA_RESETHAND);
    // A core file would land in the current folder: the kit, or a drive.
    struct rlimit core {};
    if (getrlimit(RLIMIT_CORE, &core) == 0 && core.rlim_cur != 0) {
        core.rlim_cur = 0;
        setrlimit(RLIMIT_CORE, &core);
    }
    std::atexit(restore);
}

void noteStops(bool on) {
    if (on) {
        handle(SIGTSTP, onNoted, SA_RESTART);
        return;
    }
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(SIGTSTP, &dfl, nullptr);
    if (gStop) {
        gStop = 0;
        raise(SIGTSTP);
    }
}

Events takeEvents() {
    char buf[64];
    while (gWakePipe[0] >= 0 && read(gWakePipe[0], buf, sizeof buf) > 0) {
    }
    Events e;
    e.resized = gResized != 0;
    e.continued = gContinued != 0;
    e.stopRequested = gStop != 0;
    gResized = 0;
    gContinued = 0;
    gStop = 0;
    return e;
}

bool takeTerminal(int fd) {
    if (gTtyFd == fd && fd >= 0) return true;
    termios own{};
    if (fd < 0 || !isatty(fd) || tcgetattr(fd, &own) != 0) return false;
    gOwnMode = own;
    gTtyFd = fd;
    return true;
}

bool enterRaw(Profile profile) {
    if (gTtyFd < 0) return false;
    gRawMode = rawMode(gOwnMode, profile);
    // Marked before the change, so that a signal meanwhile gives the mode back.
    gRaw = 1;
    if (tcsetattr(gTtyFd, TCSADRAIN, &gRawMode) == 0) return true;
    gRaw = 0;
    return false;
}

void leaveRaw() {
    if (!gRaw) return;
    // The mode first: a crash between the two still finds it raw and gives
    // it back (twice is harmless).
    tcsetattr(gTtyFd, TCSADRAIN, &gOwnMode);
    gRaw = 0;
}

bool isRaw() { return gRaw != 0; }

void setScreen(int fd, std::string_view leave) {
    gScreenArmed = 0;
    gLeave = leave.data();
    gLeaveSize = leave.size();
    gScreenFd = fd;
    gScreenArmed = fd >= 0;
}

void forgetScreen() { gScreenArmed = 0; }

void restore() {
    if (gScreenArmed) {
        gScreenArmed = 0;
        if (gScreenFd >= 0 && gLeave != nullptr) writeAll(gScreenFd, gLeave, gLeaveSize);
    }
    if (gRaw) {
        gRaw = 0;
        // TCSADRAIN: keys typed ahead stay for whoever reads next.
        tcsetattr(gTtyFd, TCSADRAIN, &gOwnMode);
    }
}

Events actOnSignals() {
    Events e = takeEvents();
    if (e.stopRequested) {
        stopNow();
        const Events after = takeEvents();
        e.resized = e.resized || after.resized;
        e.continued = true;
        e.stopRequested = false;
    } else if (e.continued) {
        retake(gRaw != 0, false);
    }
    return e;
}

Wait wait(int fd, int timeoutMs, Events& events) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int left = -1;
        if (timeoutMs >= 0) {
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            left = ms > 0 ? static_cast<int>(ms) : 0;
        }
        pollfd fds[2] = {{fd, POLLIN, 0}, {gWakePipe[0], POLLIN, 0}};
        const int n = poll(fds, 2, left);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Wait::Input;  // let the read say what is wrong
        if (n == 0) return Wait::Timeout;
        if (fds[1].revents & POLLIN) {
            events = actOnSignals();
            return Wait::Signal;
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) return Wait::Input;
    }
}

std::optional<Key> readKey(int fd, const std::function<void(const Events&)>& onSignal, std::string* buffered) {
    constexpr int kTimeUp = -1, kEnd = -2;
    // The next byte within `timeoutMs`, kTimeUp, or kEnd.
    auto next = [&](int timeoutMs) -> int {
        if (buffered != nullptr && !buffered->empty()) {
            const auto c = static_cast<unsigned char>(buffered->front());
            buffered->erase(0, 1);
            return c;
        }
        for (;;) {
            Events events;
            const Wait w = wait(fd, timeoutMs, events);
            if (w == Wait::Timeout) return kTimeUp;
            if (w == Wait::Signal) {
                if (onSignal) onSignal(events);
                continue;
            }
            std::uint8_t c = 0;
            const ssize_t n = read(fd, &c, 1);
            if (n == 1) return c;
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            return kEnd;
        }
    };
    int b = next(-1);
    if (b < 0) return std::nullopt;
    KeyDecoder decoder;
    std::vector<Key> keys;
    decoder.feed(static_cast<std::uint8_t>(b), keys);
    // The first key decides; a sequence still open behind it is read to its end.
    while (decoder.pending()) {
        b = next(kEscapeTimeMs);
        if (b < 0) {
            decoder.timeout(keys);
            break;
        }
        decoder.feed(static_cast<std::uint8_t>(b), keys);
    }
    return keys.empty() ? Key::noCharacter() : keys.front();
}

void dieBySignal(int sig) {
    restore();
    if (isCoreSignal(sig)) {
        const struct rlimit none {0, 0};
        setrlimit(RLIMIT_CORE, &none);
    }
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    raise(sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    _exit(128 + sig);
}

}  // namespace qzv::guard
