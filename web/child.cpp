// Starting a session's program on its pseudo-terminal.
#include "child.hpp"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace qzvweb {

namespace {

// argv and envp as the C arrays exec takes, built before the fork so that
// the child allocates nothing.
struct CArgs {
    std::vector<char*> argv, envp;
    CArgs(const std::vector<std::string>& args, const std::vector<std::string>& env) {
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
    }
};

// In the child: every signal back to its default and none blocked, as a
// program started from a shell expects.
void resetSignals() {
    for (int s = 1; s < NSIG; ++s) ::signal(s, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// In the child: the user, the group, no supplementary groups. False when
// any step fails: the child must then not run at all.
bool becomeUser(const std::optional<std::pair<uid_t, gid_t>>& credentials) {
    if (!credentials) return true;
    return ::setgroups(0, nullptr) == 0 && ::setgid(credentials->second) == 0 && ::setuid(credentials->first) == 0;
}

}  // namespace

std::optional<Pty> openPty(unsigned short cols, unsigned short rows, unsigned short xpixel, unsigned short ypixel) {
    int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) return std::nullopt;
    char name[128];
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::ptsname_r(master, name, sizeof name) != 0) {
        ::close(master);
        return std::nullopt;
    }
    int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        int saved = errno;
        ::close(master);
        errno = saved;
        return std::nullopt;
    }
    setPixelSize(master, cols, rows, xpixel, ypixel);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    return Pty{master, slave};
}

void setPixelSize(int master, unsigned short cols, unsigned short rows, unsigned short xpixel, unsigned short ypixel) {
    winsize ws{};
    ws.ws_col = cols;
    ws.ws_row = rows;
    ws.ws_xpixel = xpixel;
    ws.ws_ypixel = ypixel;
    ::ioctl(master, TIOCSWINSZ, &ws);
}

pid_t spawnOnPty(const ChildPlan& plan, int slave) {
    CArgs args(plan.argv, plan.env);
    pid_t pid = ::fork();
    if (pid != 0) return pid;
    // The child: only async-signal-safe calls from here on.
    resetSignals();
    if (::setsid() < 0 || ::ioctl(slave, TIOCSCTTY, 0) != 0) ::_exit(127);
    if (::dup2(slave, 0) < 0 || ::dup2(slave, 1) < 0 || ::dup2(slave, 2) < 0) ::_exit(127);
    ::close_range(3, ~0U, 0);
    for (const auto& [resource, value] : plan.limits) {
        rlimit l{value, value};
        if (::setrlimit(resource, &l) != 0) ::_exit(127);
    }
    if (!becomeUser(plan.credentials)) ::_exit(127);
    if (::chdir(plan.cwd.c_str()) != 0) ::_exit(127);
    ::execve(args.argv[0], args.argv.data(), args.envp.data());
    ::_exit(127);
}

pid_t spawnPlain(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                 const std::optional<std::pair<uid_t, gid_t>>& credentials, int input) {
    CArgs args(argv, env);
    pid_t pid = ::fork();
    if (pid != 0) return pid;
    resetSignals();
    int null = ::open("/dev/null", O_RDWR);
    if (null < 0 || ::dup2(input >= 0 ? input : null, 0) < 0 || ::dup2(null, 1) < 0 || ::dup2(null, 2) < 0) ::_exit(127);
    ::close_range(3, ~0U, 0);
    ::setpgid(0, 0);
    if (!becomeUser(credentials)) ::_exit(127);
    ::execve(args.argv[0], args.argv.data(), args.envp.data());
    ::_exit(127);
}

}  // namespace qzvweb
