// Running a child with posix_spawn, passing SIGTERM and SIGHUP on to it, and
// dying by the signal that ended it.
#include "qzvplatform.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include "vocabulary/process.hpp"

extern char** environ;

namespace qzv::platform {
namespace {

// Children being waited for (0: free slot), read by the signal handler.
constexpr int kMaxChildren = 8;
volatile std::sig_atomic_t gChildren[kMaxChildren] = {};
// SIGTERM, SIGHUP or SIGQUIT passed on to the children, to die by when they are gone.
volatile std::sig_atomic_t gPending = 0;
// Inside waitChild: a signal is passed on and acted on when the child is reaped.
volatile std::sig_atomic_t gWaiting = 0;
// Any handled signal that has come, even one left to the children.
volatile std::sig_atomic_t gSignalled = 0;
std::atomic<CleanupHook> gHook{nullptr};
std::atomic<bool> gInstalled{false};

void runHook() {
    guard::restore();
    if (CleanupHook hook = gHook.load()) hook();
}

// Reaps a child that has been sent a signal; one that has not ended within
// a second is killed.
void reapSoon(pid_t child) {
    for (int tick = 0; tick < 100; ++tick) {
        const pid_t r = waitpid(child, nullptr, WNOHANG);
        if (r == child || (r < 0 && errno != EINTR)) return;
        const timespec pause{0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    kill(child, SIGKILL);
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
}

void onSignal(int sig) {
    const int savedErrno = errno;
    gSignalled = sig;
    bool children = false;
    for (int i = 0; i < kMaxChildren; ++i) {
        const pid_t child = gChildren[i];
        if (child <= 0) continue;
        children = true;
        if (sig != SIGINT || !gWaiting) kill(child, sig);
    }
    if (!gWaiting) {
        // Not waiting for them (a child still streams to us while we do
        // something else): they go first, then we.
        for (int i = 0; children && i < kMaxChildren; ++i) {
            if (gChildren[i] > 0) reapSoon(gChildren[i]);
        }
        runHook();
        guard::dieBySignal(sig);
    }
    if (sig != SIGINT) gPending = sig;
    errno = savedErrno;
}

// The signals whose handler reads gChildren: blocked while a slot changes.
sigset_t handledSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGQUIT);
    return set;
}

// The environment without the variables named in `unset`.
std::vector<char*> childEnvironment(const std::vector<std::string>& unset) {
    std::vector<char*> env;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        const std::string_view entry(*e);
        const std::string_view name = entry.substr(0, entry.find('='));
        bool drop = false;
        for (const std::string& u : unset) drop = drop || name == u;
        if (!drop) env.push_back(*e);
    }
    env.push_back(nullptr);
    return env;
}

}  // namespace

void installSignalHandling(CleanupHook hook) {
    gHook.store(hook);
    if (gInstalled.exchange(true)) return;
    guard::install();
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sa.sa_flags = SA_RESTART;
    sigfillset(&sa.sa_mask);
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) sigaction(sig, &sa, nullptr);
}

void ensureSignalHandling() {
    if (!gInstalled.load()) installSignalHandling(gHook.load());
}

bool signalReceived() { return gSignalled != 0; }

pid_t spawnChild(const std::string& path, const std::vector<std::string>& argv,
                 const SpawnOptions& options) {
    ensureSignalHandling();

    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> env = childEnvironment(options.unsetEnv);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (const Redirect& r : options.redirects) {
        posix_spawn_file_actions_adddup2(&actions, r.parentFd, r.childFd);
    }
    // The pid is recorded before a forwarded signal can look for it.
    const sigset_t handled = handledSignals();
    sigset_t old;
    sigprocmask(SIG_BLOCK, &handled, &old);
    pid_t pid = -1;
    int err = EAGAIN;
    int slot = 0;
    while (slot < kMaxChildren && gChildren[slot] != 0) ++slot;
    if (slot < kMaxChildren) {
        err = spawnWithDefaultSignals(&pid, path.c_str(), &actions, args.data(), env.data());
        if (err == 0) gChildren[slot] = pid;
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);

    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) {
        errno = err;
        return -1;
    }
    return pid;
}

int waitChild(pid_t pid) {
    // Wait without reaping, so that the pid stays ours while the handler may
    // still signal it; then reap and free the slot with the signals held.
    gWaiting = 1;
    siginfo_t info {};
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0) {
        if (errno != EINTR) break;
    }
    const sigset_t handled = handledSignals();
    sigset_t old;
    sigprocmask(SIG_BLOCK, &handled, &old);
    gWaiting = 0;
    int status = -1;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    bool others = false;
    for (int i = 0; i < kMaxChildren; ++i) {
        if (gChildren[i] == pid) gChildren[i] = 0;
        others = others || gChildren[i] != 0;
    }
    if (gPending != 0 && !others) {
        runHook();
        guard::dieBySignal(gPending);
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
    return status;
}

int exitStatusOf(int waitStatus) {
    if (waitStatus != -1 && WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
    if (waitStatus != -1 && WIFSIGNALED(waitStatus)) {
        runHook();
        guard::dieBySignal(WTERMSIG(waitStatus));
    }
    return 1;
}

}  // namespace qzv::platform
