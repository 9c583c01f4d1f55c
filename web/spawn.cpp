// Starting a session's programs.
#include "spawn.hpp"

#include "sandbox_start.hpp"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace qzvweb {

namespace {

// What the child needs, all of it made before the clone so that the child
// allocates nothing; and where it reports why it stopped before its exec
// (the memory is shared until then).
struct Start {
    const ChildPlan* plan;
    std::vector<char*> argv, envp;
    int nullFd = -1;
    SpawnError error = SpawnError::None;
    int errorNumber = 0;
};

[[noreturn]] void fail(Start& s, SpawnError error) {
    s.error = error;
    s.errorNumber = errno;
    ::_exit(127);
}

// The user, the group, no supplementary groups, by the system calls
// themselves: the C library's wrappers would ask every thread of the
// server to change too.
bool becomeUser(const Credentials& who) {
    return ::syscall(SYS_setgroups, 0, nullptr) == 0 && ::syscall(SYS_setresgid, who.second, who.second, who.second) == 0 &&
           ::syscall(SYS_setresuid, who.first, who.first, who.first) == 0;
}

int exitAtOnce(void*) { ::_exit(0); }

// As the session's user: whether another process runs as it. With the
// soft process limit at 2, a child of ours can start only if no other
// process counts against the user.
bool aloneAsUser() {
    rlimit was{};
    if (::getrlimit(RLIMIT_NPROC, &was) != 0) return false;
    rlimit two{2, was.rlim_max};
    if (::setrlimit(RLIMIT_NPROC, &two) != 0) return false;
    alignas(16) char stack[16 * 1024];
    const pid_t pid = ::clone(exitAtOnce, stack + sizeof stack, CLONE_VM | CLONE_VFORK | SIGCHLD, nullptr);
    if (pid > 0) ::waitpid(pid, nullptr, 0);
    return pid > 0 && ::setrlimit(RLIMIT_NPROC, &was) == 0;
}

int child(void* arg) {
    Start& s = *static_cast<Start*>(arg);
    const ChildPlan& plan = *s.plan;
    // Every signal back to its default, then none blocked, as a program
    // started from a shell expects.
    struct sigaction dfl{};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    const int io = plan.terminal >= 0 ? plan.terminal : s.nullFd;
    if (plan.controllingTerminal) {
        if (::setsid() < 0 || ::ioctl(io, TIOCSCTTY, 0) != 0) fail(s, SpawnError::Setup);
    } else if (::setpgid(0, 0) != 0) {
        fail(s, SpawnError::Setup);
    }
    const int in = plan.terminal < 0 && plan.input >= 0 ? plan.input : io;
    if (io < 0 || ::dup2(in, 0) < 0 || ::dup2(io, 1) < 0 || ::dup2(io, 2) < 0) fail(s, SpawnError::Setup);
    if (plan.sandbox && !enterSandbox(*plan.sandbox)) fail(s, SpawnError::Setup);
    for (const auto& [resource, value] : plan.limits) {
        rlimit l{value, value};
        if (::setrlimit(static_cast<__rlimit_resource>(resource), &l) != 0) fail(s, SpawnError::Setup);
    }
    if (plan.credentials) {
        if (!becomeUser(*plan.credentials)) fail(s, SpawnError::Setup);
        if (plan.aloneAsUser && !aloneAsUser()) fail(s, SpawnError::UserInUse);
    }
    // A change of user clears the parent-death signal: it is set after.
    // Nothing it runs gains privileges (set-user-ID programs, file capabilities).
    if (plan.sandbox && (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0))
        fail(s, SpawnError::Setup);
    if (!plan.cwd.empty() && ::chdir(plan.cwd.c_str()) != 0) fail(s, SpawnError::Setup);
    ::close_range(3, ~0U, 0);
    ::execve(s.argv[0], s.argv.data(), s.envp.data());
    fail(s, SpawnError::Exec);
}

constexpr std::size_t kStackSize = 256 * 1024;

}  // namespace

Spawned spawnChild(const ChildPlan& plan) {
    Start s;
    s.plan = &plan;
    for (const auto& a : plan.argv) s.argv.push_back(const_cast<char*>(a.c_str()));
    s.argv.push_back(nullptr);
    for (const auto& e : plan.env) s.envp.push_back(const_cast<char*>(e.c_str()));
    s.envp.push_back(nullptr);
    qzv::UniqueFd null;
    if (plan.terminal < 0) {
        null.reset(::open("/dev/null", O_RDWR | O_CLOEXEC));
        s.nullFd = null.get();
    }
    void* stack = ::mmap(nullptr, kStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED) return {-1, {}, SpawnError::Start, errno};
    // No handler of the server may run in the child while it shares the
    // server's memory.
    sigset_t all, old;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &old);
    const auto at = std::chrono::steady_clock::now();
    // A sandbox copied from a base makes its mount namespace itself.
    int namespaces = plan.namespaces;
    if (plan.sandbox && plan.sandbox->base >= 0) namespaces &= ~CLONE_NEWNS;
    const pid_t pid = ::clone(child, static_cast<char*>(stack) + kStackSize, CLONE_VM | CLONE_VFORK | SIGCHLD | namespaces, &s);
    const int cloneErrno = errno;
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    ::munmap(stack, kStackSize);
    if (pid < 0) return {-1, at, SpawnError::Start, cloneErrno};
    if (s.error != SpawnError::None) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return {-1, at, s.error, s.errorNumber};
    }
    return {pid, at, SpawnError::None, 0};
}

std::optional<Pty> openPty(unsigned short cols, unsigned short rows, unsigned short xpixel, unsigned short ypixel) {
    Pty pty;
    pty.master.reset(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!pty.master.valid()) return std::nullopt;
    char name[128];
    if (::grantpt(pty.master.get()) != 0 || ::unlockpt(pty.master.get()) != 0 || ::ptsname_r(pty.master.get(), name, sizeof name) != 0)
        return std::nullopt;
    pty.slave.reset(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!pty.slave.valid()) return std::nullopt;
    setPixelSize(pty.master.get(), cols, rows, xpixel, ypixel);
    ::fcntl(pty.master.get(), F_SETFL, ::fcntl(pty.master.get(), F_GETFL) | O_NONBLOCK);
    return pty;
}

void setPixelSize(int master, unsigned short cols, unsigned short rows, unsigned short xpixel, unsigned short ypixel) {
    winsize ws{};
    ws.ws_col = cols;
    ws.ws_row = rows;
    ws.ws_xpixel = xpixel;
    ws.ws_ypixel = ypixel;
    ::ioctl(master, TIOCSWINSZ, &ws);
}

}  // namespace qzvweb
