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
#include "vocabulary/process.hpp"

extern char** environ;

namespace qzv {

std::string interpreterPath() {
    if (const char* comspec = std::getenv("COMSPEC"); comspec && *comspec) return comspec;
    std::string folder = executableDirectory();
    if (folder.empty()) return "doscmd-not-found";
    if (folder.back() != '/') folder += '/';
    return folder + "../libexec/qzv/doscmd";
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

CommandOutcome InterpreterRunner::runCommand(std::string_view line) {
    std::string command(line);
    char slashC[] = "/C";
    char* argv[] = {interpreter_.data(), slashC, command.data(), nullptr};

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
    const int err = spawnWithDefaultSignals(&pid, interpreter_.c_str(), nullptr, argv, environ);
    if (err == 0) signals::setChild(pid);
    sigprocmask(SIG_SETMASK, &before, nullptr);

    CommandOutcome outcome;
    if (err == 0) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        signals::setChild(0);
        if (WIFEXITED(status)) outcome.exitStatus = WEXITSTATUS(status);
        else if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
    }
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
    sigaction(SIGTSTP, &oldStop, nullptr);
    if (err != 0) throw CommandStartFailure(interpreter_ + ": " + std::strerror(err));
    return outcome;
}

}  // namespace qzv
