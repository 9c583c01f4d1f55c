// The browser's signals: the guard, and the end of a running command line.
#include "console/posix/signals.hpp"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>

#include "vocabulary/terminal_guard.hpp"

namespace qzv::signals {
namespace {

// Shared with the signal handler, so a type it can read whole at any moment.
volatile sig_atomic_t gChild = 0;

void onEndSignal(int sig) {
    const pid_t child = static_cast<pid_t>(gChild);
    // kill() with pid 0 would signal the program's own process group.
    if (child > 0) {
        kill(child, sig);
        // Retried on EINTR; another error, such as no such child, ends the wait.
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    guard::dieBySignal(sig);
}

}  // namespace

void install() {
    guard::install();
    guard::noteStops(true);
    struct sigaction sa {};
    sa.sa_handler = onEndSignal;
    sigemptyset(&sa.sa_mask);
    // Set after guard::install(), so onEndSignal is the handler left for these four.
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) sigaction(sig, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

// runCommand blocks SIGTERM and SIGHUP from before the spawn until this store.
void setChild(pid_t pid) { gChild = static_cast<sig_atomic_t>(pid); }

}  // namespace qzv::signals
