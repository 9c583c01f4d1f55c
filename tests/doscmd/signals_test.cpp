// doscmd and the signals of the terminal: SIGTERM and SIGHUP reach the
// program it runs, and it ends as that program ended.
#include <gtest/gtest.h>

#include <sys/inotify.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "harness.hpp"

namespace doscmdtest {
namespace {

// Waits until `path` exists (the program under test is ready).
bool waitForFile(const fs::path& path) {
    for (int i = 0; i < 400; ++i) {
        if (fs::exists(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

class DoscmdForwarding : public ::testing::TestWithParam<int> {};

TEST_P(DoscmdForwarding, PassedToTheProgramThenDiesByIt) {
    const int sig = GetParam();
    Layout l;
    // The program notes which signal reached it and then ends by it.
    writeProgram(l / "path/waiter",
                 "for s in TERM HUP; do trap \"echo $s > got; trap - $s; kill -$s \\$\\$\" $s; done\n"
                 "echo > ready\n"
                 "while :; do sleep 0.02; done");
    const Started s = start(l, {"/C", "waiter"}, {});
    close(s.in);
    ASSERT_TRUE(waitForFile(l / "kit/ready"));
    kill(s.pid, sig);
    int status = 0;
    waitpid(s.pid, &status, 0);
    close(s.out);
    close(s.err);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_EQ(readFile(l / "kit/got"), std::string(sig == SIGTERM ? "TERM\n" : "HUP\n"));
}

INSTANTIATE_TEST_SUITE_P(, DoscmdForwarding, ::testing::Values(SIGTERM, SIGHUP),
                         [](const auto& p) { return std::string(sigabbrev_np(p.param)); });

// Names of files below `root` that a dying process may have left: copy
// temporaries and core files.
std::vector<std::string> leftovers(const fs::path& root) {
    std::vector<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string name = e.path().filename().string();
        if (name.starts_with(".doscmd-") || name.starts_with("core")) found.push_back(e.path().string());
    }
    return found;
}

// Ctrl-\ in the middle of a copy: the half-written copy is removed, as on
// SIGTERM, and doscmd ends by SIGQUIT without a core file.
TEST(DoscmdSignals, QuitDuringACopyLeavesNothingOnTheDrive) {
    Layout l;
    {
        // Sparse: cheap to make, and far too long to copy before the signal.
        std::ofstream(l / "kit/huge");
        fs::resize_file(l / "kit/huge", std::uintmax_t{64} << 30);
    }
    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, (l / "drive-b").c_str(), IN_CREATE), 0);
    RunOptions options;
    options.coreFiles = true;
    const Started s = start(l, {"/C", "COPY huge B:"}, options);
    close(s.in);
    alignas(inotify_event) char event[sizeof(inotify_event) + 256];
    ASSERT_GT(read(watch, event, sizeof event), 0);  // the temporary copy is being written
    close(watch);
    kill(s.pid, SIGQUIT);
    int status = 0;
    waitpid(s.pid, &status, 0);
    close(s.out);
    close(s.err);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGQUIT);
    EXPECT_FALSE(WCOREDUMP(status));
    EXPECT_EQ(leftovers(l.root), std::vector<std::string>{});
}

TEST(DoscmdSignals, ProgramKilledBySignalKillsDoscmdTheSame) {
    Layout l;
    writeProgram(l / "path/selfkill", "kill -USR1 $$");
    const RunResult r = run(l, {"/C", "selfkill"});
    ASSERT_TRUE(WIFSIGNALED(r.waitStatus)) << r.waitStatus;
    EXPECT_EQ(WTERMSIG(r.waitStatus), SIGUSR1);
}

TEST(DoscmdSignals, ProgramGetsDefaultSignalsEvenWhenDoscmdIgnoresThem) {
    // doscmd ignores SIGXFSZ for its own copies; a program it runs must not
    // inherit that, nor an ignored SIGPIPE of the caller, nor a blocked mask.
    Layout l;
    writeProgram(l / "path/dispositions", "exec grep -E '^Sig(Blk|Ign)' /proc/self/status");
    signal(SIGPIPE, SIG_IGN);
    const RunResult r = run(l, {"/C", "dispositions"});
    signal(SIGPIPE, SIG_DFL);
    unsigned long long blocked = ~0ULL, ignored = ~0ULL;
    ASSERT_EQ(std::sscanf(r.out.c_str(), "SigBlk:\t%llx\nSigIgn:\t%llx", &blocked, &ignored), 2) << r.out;
    EXPECT_EQ(blocked, 0u);
    // Signals 1 to 31; the C library's own real-time signals are its business.
    EXPECT_EQ(ignored & 0x7fffffffULL, 0u);
}

}  // namespace
}  // namespace doscmdtest
