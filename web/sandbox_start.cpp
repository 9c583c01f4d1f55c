// Starting a sandbox from its plan, without bubblewrap.
#include "sandbox_start.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace qzvweb {

namespace {

// mkdir -p of `path` (absolute), in a buffer of the child's own.
bool makeFolders(const char* path) {
    char buf[PATH_MAX];
    const std::size_t n = std::strlen(path);
    if (n >= sizeof buf) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(buf, path, n + 1);
    for (std::size_t i = 1; i <= n; ++i) {
        if (buf[i] != '/' && buf[i] != '\0') continue;
        const char saved = buf[i];
        buf[i] = '\0';
        if (::mkdir(buf, 0755) != 0 && errno != EEXIST) return false;
        buf[i] = saved;
    }
    return true;
}

// The folder that holds `path`, made; then an empty file at `path` to
// bind a device onto.
bool makeFile(const char* path) {
    char buf[PATH_MAX];
    const std::size_t n = std::strlen(path);
    if (n >= sizeof buf) return false;
    std::memcpy(buf, path, n + 1);
    char* slash = std::strrchr(buf, '/');
    if (!slash) return false;
    *slash = '\0';
    if (!makeFolders(buf)) return false;
    int fd = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0 && errno != EEXIST) return false;
    if (fd >= 0) ::close(fd);
    return true;
}

// The mount at `path` (and, `below`, every mount under it) read-only,
// unable to run set-user-ID programs or to open devices.
bool readOnly(const char* path, bool below) {
    mount_attr attr{};
    attr.attr_set = MOUNT_ATTR_RDONLY | MOUNT_ATTR_NOSUID | MOUNT_ATTR_NODEV;
    return ::mount_setattr(AT_FDCWD, path, below ? AT_RECURSIVE : 0, &attr, sizeof attr) == 0;
}

bool bind(const char* source, const char* target) {
    struct stat st{};
    if (::stat(source, &st) != 0) return false;
    if (S_ISDIR(st.st_mode) ? !makeFolders(target) : !makeFile(target)) return false;
    return ::mount(source, target, nullptr, MS_BIND | MS_REC, nullptr) == 0;
}

// A tree taken by open_tree, mounted on `target`.
bool attach(int tree, const char* target) {
    struct stat st{};
    if (::fstat(tree, &st) != 0) return false;
    if (S_ISDIR(st.st_mode) ? !makeFolders(target) : !makeFile(target)) return false;
    return ::move_mount(tree, "", AT_FDCWD, target, MOVE_MOUNT_F_EMPTY_PATH) == 0;
}

// The most binds a sandbox made from a base may have.
constexpr std::size_t kMaxBinds = 32;

struct Base {
    const char* root;
    int fd = -1;
};

// In a copy of the server's mount namespace: makes it private, so that
// nothing done in it reaches the server's, opens it, and gives it a root of
// its own that holds only the folder `root`, so that it keeps none of the
// server's mounts (nor another server's sessions' file systems, which would
// stay in memory while it lives).
int keepNamespace(void* arg) {
    Base& base = *static_cast<Base*>(arg);
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(1);
    base.fd = ::open("/proc/self/ns/mnt", O_RDONLY | O_CLOEXEC);
    if (base.fd < 0 || ::mount("tmpfs", base.root, "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, "mode=0755,size=64k") != 0 ||
        ::chdir(base.root) != 0 || ::syscall(SYS_pivot_root, ".", ".") != 0 || ::umount2(".", MNT_DETACH) != 0 ||
        ::chdir("/") != 0 || !makeFolders(base.root))
        ::_exit(1);
    ::_exit(0);
}

// A /dev of a few devices, a private devpts, and the links programs expect.
bool devices(const char* dev) {
    if (!makeFolders(dev) || ::mount("tmpfs", dev, "tmpfs", MS_NOSUID | MS_NOEXEC, "mode=0755,size=64k") != 0) return false;
    struct Node {
        const char* name;
        unsigned major, minor;
    };
    constexpr Node nodes[] = {{"null", 1, 3}, {"zero", 1, 5}, {"full", 1, 7}, {"random", 1, 8}, {"urandom", 1, 9}, {"tty", 5, 0}};
    char to[PATH_MAX];
    for (const auto& node : nodes) {
        std::snprintf(to, sizeof to, "%s/%s", dev, node.name);
        if (::mknod(to, S_IFCHR | 0666, makedev(node.major, node.minor)) != 0 || ::chmod(to, 0666) != 0) return false;
    }
    std::snprintf(to, sizeof to, "%s/pts", dev);
    if (!makeFolders(to) || ::mount("devpts", to, "devpts", MS_NOSUID | MS_NOEXEC, "newinstance,ptmxmode=0666,mode=620") != 0)
        return false;
    std::snprintf(to, sizeof to, "%s/shm", dev);
    if (!makeFolders(to)) return false;
    const std::pair<const char*, const char*> links[] = {
        {"pts/ptmx", "ptmx"}, {"/proc/self/fd", "fd"}, {"/proc/self/fd/0", "stdin"},
        {"/proc/self/fd/1", "stdout"}, {"/proc/self/fd/2", "stderr"}};
    for (const auto& [text, name] : links) {
        std::snprintf(to, sizeof to, "%s/%s", dev, name);
        if (::symlink(text, to) != 0) return false;
    }
    return true;
}

}  // namespace

PreparedSandbox prepareSandbox(const SandboxPlan& plan, const std::string& root, int base) {
    PreparedSandbox prepared;
    prepared.root = root;
    prepared.base = base;
    for (const auto& m : plan.mounts) prepared.steps.push_back({m.kind, m.source, root + m.target});
    prepared.chdir = plan.chdir;
    return prepared;
}

qzv::UniqueFd makeSandboxBase(const std::string& root) {
    // A child in a new mount namespace opens it into the descriptors it
    // shares with us, and ends: the descriptor keeps the namespace. No
    // handler of ours may run in it while it shares our memory.
    Base base{root.c_str()};
    alignas(16) char stack[16 * 1024];
    sigset_t all, old;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &old);
    const pid_t pid = ::clone(keepNamespace, stack + sizeof stack, CLONE_VM | CLONE_VFORK | CLONE_FILES | CLONE_NEWNS | SIGCHLD, &base);
    const int cloneErrno = errno;
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    qzv::UniqueFd fd(base.fd);
    if (pid < 0) {
        errno = cloneErrno;
        return qzv::UniqueFd();
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        errno = EPERM;
        return qzv::UniqueFd();
    }
    return fd;
}

int sandboxNamespaces(const SandboxPlan& plan) {
    int flags = 0;
    if (plan.ownMounts) flags |= CLONE_NEWNS;
    if (plan.ownProcesses) flags |= CLONE_NEWPID;
    if (plan.ownNetwork) flags |= CLONE_NEWNET;
    if (plan.ownIpc) flags |= CLONE_NEWIPC;
    if (plan.ownHostname) flags |= CLONE_NEWUTS;
    return flags;
}

bool enterSandbox(const PreparedSandbox& sandbox) {
    using K = SandboxMount::Kind;
    const char* root = sandbox.root.c_str();
    const bool fromBase = sandbox.base >= 0;
    int trees[kMaxBinds];
    std::size_t taken = 0, used = 0;
    if (fromBase) {
        for (const auto& step : sandbox.steps) {
            if (step.kind != K::ReadOnly && step.kind != K::Writable) continue;
            if (taken == kMaxBinds) {
                errno = E2BIG;
                return false;
            }
            trees[taken] = ::open_tree(AT_FDCWD, step.source.c_str(), OPEN_TREE_CLONE | OPEN_TREE_CLOEXEC | AT_RECURSIVE);
            if (trees[taken++] < 0) return false;
        }
        if (::setns(sandbox.base, CLONE_NEWNS) != 0 || ::unshare(CLONE_NEWNS) != 0) return false;
    }
    const auto place = [&](const PreparedSandbox::Step& step, const char* to) {
        return fromBase ? attach(trees[used++], to) : bind(step.source.c_str(), to);
    };
    // Nothing done here reaches the host's mounts.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    // The new root, a file system of its own, on which every mount of the plan is made.
    if (::mount("tmpfs", root, "tmpfs", MS_NOSUID, "mode=0755,size=1m") != 0) return false;
    for (const auto& step : sandbox.steps) {
        const char* to = step.target.c_str();
        switch (step.kind) {
        case K::ReadOnly:
            if (!place(step, to) || !readOnly(to, true)) return false;
            break;
        case K::Writable:
            if (!place(step, to)) return false;
            break;
        case K::Tmpfs:
            if (!makeFolders(to) || ::mount("tmpfs", to, "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777,size=64m,nr_inodes=16384") != 0)
                return false;
            break;
        case K::Devices:
            if (!devices(to)) return false;
            break;
        case K::Proc:
            if (!makeFolders(to) || ::mount("proc", to, "proc", MS_NOSUID | MS_NOEXEC | MS_NODEV, nullptr) != 0) return false;
            break;
        case K::Symlink:
            if (::symlink(step.source.c_str(), to) != 0) return false;
            break;
        }
    }
    // The new root's own top read-only; it becomes the root, and the host's
    // goes from under it.
    if (!readOnly(root, false)) return false;
    if (::chdir(root) != 0 || ::syscall(SYS_pivot_root, ".", ".") != 0 || ::umount2(".", MNT_DETACH) != 0 || ::chdir("/") != 0)
        return false;
    return sandbox.chdir.empty() || ::chdir(sandbox.chdir.c_str()) == 0;
}

}  // namespace qzvweb
