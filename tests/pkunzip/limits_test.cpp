// What a run may take and what it leaves: memory stays what a page needs
// whatever a member holds (checked under an address-space limit), and a
// signal in the middle of an extraction leaves no temporary or core file.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>

#include "asan.hpp"
#include "harness.hpp"
#include "zipwriter.hpp"

namespace qzv::test {
namespace {

constexpr rlim_t kAddressSpace = 128u << 20;


// Starts pkunzip with `args` in `dir` as the leader of a process group of
// its own, standard input from /dev/null, output to /dev/null and its errors
// to `err`; `limits` are set in the child first. `path` replaces PATH.
pid_t startPkunzip(const fs::path& dir, const std::vector<std::string>& args, const fs::path& err,
                   const std::vector<std::pair<int, rlim_t>>& limits, const std::string& path) {
    std::vector<std::string> argv = {PKUNZIP_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env = {"LC_ALL=C.UTF-8", "PATH=" + path};
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        for (const auto& [resource, value] : limits) {
            rlimit lim{};
            getrlimit(resource, &lim);
            lim.rlim_cur = std::min(value, lim.rlim_max);
            setrlimit(resource, &lim);
        }
        const int null = open("/dev/null", O_RDWR);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(null, 0);
        dup2(null, 1);
        dup2(e, 2);
        if (chdir(dir.c_str()) != 0) _exit(120);
        std::vector<char*> av, ev;
        for (auto& a : argv) av.push_back(a.data());
        av.push_back(nullptr);
        for (auto& x : env) ev.push_back(x.data());
        ev.push_back(nullptr);
        execve(av[0], av.data(), ev.data());
        _exit(121);
    }
    return pid;
}

int waitStatus(pid_t pid) {
    int st = 0;
    waitpid(pid, &st, 0);
    return st;
}

std::string systemPath() { return getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin"; }

// 16 MiB less one byte of line ends, of tabs, or of one line (of a glyph of
// three bytes in UTF-8; a deflated archive of some 16 KB each): to the
// console, paged with no keys left, and to a printer that takes every byte,
// each within 128 MiB of address space.
TEST(Memory, AMemberOfOnlyLineEndsTabsOrOneLineStaysWithinAPage) {
#ifdef QZV_TEST_ASAN
    GTEST_SKIP() << "the sanitizers reserve far more address space than the limit";
#endif
    TempDir t;
    writeFile(t.path / "big.zip", zipArchive({{"lines", std::string((16u << 20) - 1, '\n'), true},
                                             {"tabs", std::string((16u << 20) - 1, '\t'), true},
                                             {"line", std::string((16u << 20) - 1, '\xb0'), true}}));
    fs::create_directory(t.path / "bin");
    writeFile(t.path / "bin/lp", "#!/bin/sh\nexec cat >/dev/null\n");
    fs::permissions(t.path / "bin/lp", fs::perms(0755));
    const std::string path = (t.path / "bin").string() + ":" + systemPath();
    for (const char* member : {"lines", "tabs", "line"}) {
        for (const char* mode : {"-cm", "-c", "-p"}) {
            const pid_t pid = startPkunzip(t.path, {"big", mode, member}, t.path / "err",
                                           {{RLIMIT_AS, kAddressSpace}}, path);
            const int st = waitStatus(pid);
            EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0)
                << member << " " << mode << ": status " << st << ", " << readFile(t.path / "err");
        }
    }
}

// Temporaries and core files below `root`.
std::vector<std::string> leftovers(const fs::path& root) {
    std::vector<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string name = e.path().filename().string();
        if (name.starts_with(".pkunzip-") || name.starts_with("core")) found.push_back(name);
    }
    return found;
}

// A signal from the terminal reaches the whole group while the second
// member is being written (an unzip that stops in the middle of it keeps
// the moment still): the temporaries go, pkunzip ends by that signal, and
// neither it nor its unzip leaves a core file in the folder.
class Interrupted : public ::testing::TestWithParam<int> {};

TEST_P(Interrupted, ExtractionLeavesNothingBehind) {
    const int sig = GetParam();
    TempDir t;
    fs::create_directory(t.path / "kit");
    fs::create_directory(t.path / "bin");
    writeFile(t.path / "kit/show.zip", zipArchive({{"a.tif", "first"}, {"b.tif", std::string(100, 'b')}}));
    writeFile(t.path / "bin/unzip", "#!/bin/sh\nprintf 'firstbb'\nexec sleep 600\n");
    fs::permissions(t.path / "bin/unzip", fs::perms(0755));
    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, (t.path / "kit").c_str(), IN_CLOSE_WRITE | IN_CREATE), 0);
    const pid_t pid = startPkunzip(t.path / "kit", {"show"}, t.path / "err", {{RLIMIT_CORE, RLIM_INFINITY}},
                                   (t.path / "bin").string() + ":" + systemPath());
    // The first temporary is complete and the second begun (within a
    // generous limit, and while pkunzip still runs).
    int seen = 0;
    alignas(inotify_event) char buf[4096];
    for (int waited = 0; seen < 2; ++waited) {
        pollfd p{watch, POLLIN, 0};
        if (poll(&p, 1, 100) == 0) {
            int st = 0;
            const bool ended = waitpid(pid, &st, WNOHANG) == pid;
            if (ended || waited > 300) kill(-pid, SIGKILL);
            if (!ended && waited > 300) waitpid(pid, &st, 0);
            ASSERT_FALSE(ended || waited > 300) << "no temporary written: " << readFile(t.path / "err");
            continue;
        }
        const ssize_t n = read(watch, buf, sizeof buf);
        ASSERT_GT(n, 0);
        for (ssize_t at = 0; at < n;) {
            const auto* ev = reinterpret_cast<const inotify_event*>(buf + at);
            if (ev->len > 0 && std::string(ev->name).starts_with(".pkunzip-") &&
                ((ev->mask & IN_CLOSE_WRITE) != 0 || std::string(ev->name).ends_with("-1")))
                ++seen;
            at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
        }
    }
    close(watch);
    kill(-pid, sig);
    const int st = waitStatus(pid);
    ASSERT_TRUE(WIFSIGNALED(st)) << st << " " << readFile(t.path / "err");
    EXPECT_EQ(WTERMSIG(st), sig);
    EXPECT_FALSE(WCOREDUMP(st));
    EXPECT_EQ(leftovers(t.path / "kit"), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(, Interrupted, ::testing::Values(SIGTERM, SIGQUIT, SIGHUP),
                         [](const auto& p) { return std::string(sigabbrev_np(p.param)); });

}  // namespace
}  // namespace qzv::test
