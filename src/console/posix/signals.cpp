// Signals and the terminal guard: the terminal is given back on every way out.
#include "console/posix/signals.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <initializer_list>

#include "vocabulary/descriptors.hpp"

namespace qzv::signals {
namespace {

volatile sig_atomic_t gResized = 0;
volatile sig_atomic_t gContinued = 0;
volatile sig_atomic_t gStop = 0;
volatile sig_atomic_t gChild = 0;
volatile sig_atomic_t gArmed = 0;
int gWakePipe[2] = {-1, -1};
int gTtyFd = -1;
int gScreenFd = -1;
termios gOriginal{};

// Cancel any escape sequence in progress, cursor to row 25, column 1, shown.
constexpr char kGiveBack[] = "\x18\x1b[25;1H\x1b[?25h";

void wake() {
    if (gWakePipe[1] >= 0) {
        const int saved = errno;
        const char b = 0;
        [[maybe_unused]] ssize_t n = write(gWakePipe[1], &b, 1);
        errno = saved;
    }
}

void onFlagSignal(int sig) {
    if (sig == SIGWINCH) gResized = 1;
    if (sig == SIGCONT) gContinued = 1;
    if (sig == SIGTSTP) gStop = 1;
    wake();
}

// Ends the program by `sig` with its default action, after giving back the terminal.
[[noreturn]] void dieBy(int sig) {
    restoreTerminal();
    signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    _exit(128 + sig);
}

void onEndSignal(int sig) {
    const pid_t child = static_cast<pid_t>(gChild);
    if (child > 0) {
        kill(child, sig);
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    dieBy(sig);
}

void onCrashSignal(int sig) { dieBy(sig); }

void handle(int sig, void (*handler)(int), int flags) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = flags;
    sigaction(sig, &sa, nullptr);
}

}  // namespace

void install() {
    if (gWakePipe[0] < 0 && pipe2(gWakePipe, O_CLOEXEC | O_NONBLOCK) != 0) gWakePipe[0] = gWakePipe[1] = -1;
    // No SA_RESTART: a blocked read or poll returns, so the loop sees the flag.
    for (int sig : {SIGWINCH, SIGCONT, SIGTSTP}) handle(sig, onFlagSignal, 0);
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) handle(sig, onEndSignal, 0);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) handle(sig, onCrashSignal, SA_RESETHAND);
    signal(SIGPIPE, SIG_IGN);
    std::atexit(restoreTerminal);
}

int wakeFd() { return gWakePipe[0]; }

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

void guardTerminal(int ttyFd, const termios* original, int screenFd) {
    gArmed = 0;
    gTtyFd = original ? ttyFd : -1;
    if (original) gOriginal = *original;
    gScreenFd = screenFd;
    gArmed = 1;
}

void restoreTerminal() {
    if (!gArmed) return;
    gArmed = 0;
    if (gScreenFd >= 0) writeAll(gScreenFd, kGiveBack, sizeof kGiveBack - 1);
    if (gTtyFd >= 0) tcsetattr(gTtyFd, TCSADRAIN, &gOriginal);
}

void releaseTerminal() { gArmed = 0; }

void setChild(pid_t pid) { gChild = static_cast<sig_atomic_t>(pid); }

}  // namespace qzv::signals
