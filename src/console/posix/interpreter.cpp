// The real command runner: each line through the command interpreter, as one process.
#include "console/posix/interpreter.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "console/posix/signals.hpp"

extern char** environ;

namespace qzv {

std::string interpreterPath() {
    if (const char* comspec = std::getenv("COMSPEC"); comspec && *comspec) return comspec;
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "doscmd-not-found";
    std::string path(self, static_cast<std::size_t>(n));
    path.erase(path.rfind('/') + 1);
    return path + "../libexec/qzv/doscmd";
}

namespace {

// Sets `sig` to `action`, keeping the old one in `old`.
void setAction(int sig, void (*action)(int), struct sigaction& old) {
    struct sigaction sa {};
    sa.sa_handler = action;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, &old);
}

}  // namespace

void InterpreterRunner::runCommand(std::string_view line) {
    std::string command(line);
    char slashC[] = "/C";
    char* argv[] = {interpreter_.data(), slashC, command.data(), nullptr};

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The child starts with every signal at its default and none blocked.
    sigset_t all, none;
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    // Like system(): the command owns Ctrl-C and Ctrl-\ while it runs; a stop
    // from outside stops the program with it.
    struct sigaction oldInt {}, oldQuit {}, oldStop {};
    setAction(SIGINT, SIG_IGN, oldInt);
    setAction(SIGQUIT, SIG_IGN, oldQuit);
    setAction(SIGTSTP, SIG_DFL, oldStop);

    // SIGTERM and SIGHUP wait until the child is known, so they reach it.
    sigset_t ending, before;
    sigemptyset(&ending);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGHUP);
    sigprocmask(SIG_BLOCK, &ending, &before);
    pid_t pid = 0;
    const int err = posix_spawn(&pid, interpreter_.c_str(), nullptr, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    if (err == 0) signals::setChild(pid);
    sigprocmask(SIG_SETMASK, &before, nullptr);

    if (err == 0) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        signals::setChild(0);
    }
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
    sigaction(SIGTSTP, &oldStop, nullptr);
    if (err != 0) throw CommandStartFailure(interpreter_ + ": " + std::strerror(err));
}

}  // namespace qzv
