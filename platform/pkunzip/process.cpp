// Child processes of the extractor: lookup, spawn, waiting and passing signals on.
#include "process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

// Children are started with posix_spawn, and the last one started is the target for signals. The
// handler notes the signal in gSignal, forwards it to gChild and writes a byte to a pipe, which
// makes signalFd() readable. Ordinary code learns of it through checkSignal(), which throws.
// spawn() sets gChild and wait() clears it, so forwarding happens only between the two. gSignal is
// never reset: after a first signal, each later checkSignal() or wait() throws too.
extern char** environ;

namespace qzv::pkunzip {
namespace {

volatile sig_atomic_t gSignal = 0;
volatile pid_t gChild = 0;
int gWake[2] = {-1, -1};

// Only async-signal-safe calls are allowed here. errno is put back because the interrupted code
// may be about to read it.
void onSignal(int sig) {
    const int saved = errno;
    gSignal = sig;
    if (gChild > 0) ::kill(gChild, sig);
    const char byte = 1;
    if (gWake[1] >= 0) {
        // The pipe does not block: if it is full the write fails, but the read end is readable
        // already.
        const ssize_t n = ::write(gWake[1], &byte, 1);
        (void)n;
    }
    errno = saved;
}

bool isExecutable(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

void installSignals() {
    // A second call keeps the existing pipe. If none can be made, both ends stay -1, and the
    // handler then skips its write.
    if (gWake[0] < 0 && ::pipe2(gWake, O_CLOEXEC | O_NONBLOCK) != 0) gWake[0] = gWake[1] = -1;
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: a blocked read or wait returns to look at the flag
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) ::sigaction(sig, &sa, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
}

int signalFd() { return gWake[0]; }

void checkSignal() {
    if (gSignal != 0) throw Interrupted{gSignal};
}

// The default action must be back and the signal unblocked before raise(), or the process would
// not die of it. _exit is the fallback, with 143 for SIGTERM (15).
void dieBy(int sig) {
    ::signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(sig);
    ::_exit(128 + sig);
}

std::optional<std::string> findProgram(const std::string& name) {
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        std::string dir(self, static_cast<std::size_t>(n));
        dir.erase(dir.find_last_of('/') + 1);
        if (isExecutable(dir + name)) return dir + name;
    }
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "/usr/bin:/bin";
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const std::string entry(rest.substr(0, colon));
        // The last entry has no colon; the empty view then ends the loop.
        rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
        if (entry.empty() || entry[0] != '/') continue;  // relative entries depend on the cwd
        const std::string candidate = entry + "/" + name;
        if (isExecutable(candidate)) return candidate;
    }
    return std::nullopt;
}

Child spawn(const std::string& path, const std::vector<std::string>& argv,
            const std::vector<std::pair<int, int>>& fds, const std::vector<std::string>& unset) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    std::vector<char*> env;
    for (char** e = environ; *e; ++e) {
        bool keep = true;
        // The '=' test makes the whole name count: "TERM" drops "TERM=xterm" but keeps
        // "TERMINFO=x".
        for (const auto& u : unset)
            if (std::strncmp(*e, u.c_str(), u.size()) == 0 && (*e)[u.size()] == '=') keep = false;
        if (keep) env.push_back(*e);
    }
    env.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child carries these out in order, so a pair must not overwrite a parent descriptor that
    // a later pair still needs.
    for (const auto& [childFd, parentFd] : fds) {
        if (childFd == parentFd) {
            // dup2 onto itself keeps close-on-exec; go through a spare number.
            posix_spawn_file_actions_adddup2(&actions, parentFd, 100 + childFd);
            posix_spawn_file_actions_adddup2(&actions, 100 + childFd, childFd);
            posix_spawn_file_actions_addclose(&actions, 100 + childFd);
        } else {
            posix_spawn_file_actions_adddup2(&actions, parentFd, childFd);
        }
    }
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    // Ignored signals stay ignored across exec; without this the child would inherit the ignored
    // SIGPIPE.
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, path.c_str(), &actions, &attr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) throw std::runtime_error("cannot start " + path + ": " + std::strerror(rc));
    // Set before gSignal is tested: a signal before this line is caught by the test, a later one
    // by the handler. The child may get one twice.
    gChild = pid;
    if (gSignal != 0) ::kill(pid, gSignal);  // arrived while starting it
    return Child{pid};
}

int wait(Child child) {
    int status = 0;
    while (::waitpid(child.pid, &status, 0) < 0) {
        if (errno != EINTR) {
            status = -1;
            break;
        }
    }
    // Cleared before checkSignal() can throw, since the system may reuse the pid of a reaped
    // child.
    gChild = 0;
    checkSignal();
    if (status < 0) return 127;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 127;
}

void kill(Child child, int sig) {
    // A default Child holds -1, which ::kill would take as every process it may signal.
    if (child.pid > 0) ::kill(child.pid, sig);
}

}  // namespace qzv::pkunzip
