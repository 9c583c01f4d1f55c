// The running program's own folder, and starting a child with clean signals.
#include "vocabulary/process.hpp"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

namespace qzv {

// Finds the executable's folder by cutting the last component off the /proc/self/exe link, and
// starts children through posix_spawn with attributes that set their signal state. The functions
// share no state and report failure by return value alone.
std::string executableDirectory() {
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
    // readlink cuts silently and adds no terminator, so a result that fills the buffer may be
    // incomplete and counts as failure.
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf) return {};
    std::string path(buf, static_cast<std::size_t>(n));
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

int spawnWithDefaultSignals(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
                            char* const argv[], char* const envp[]) {
    posix_spawnattr_t attr;
    if (const int err = posix_spawnattr_init(&attr); err != 0) return err;
    sigset_t all, none;
    sigfillset(&all);
    // The actions of these two cannot be changed.
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    const int err = posix_spawn(pid, path, actions, &attr, argv, envp);
    posix_spawnattr_destroy(&attr);
    return err;
}

}  // namespace qzv
