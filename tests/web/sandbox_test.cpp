// The sandbox plan as a value: only the session's folder (and a private
// /tmp) writable, the program's tree read-only, nothing of the print
// service, every namespace its own; bubblewrap's command line from it; and
// the base namespace that sandboxes are copied from.
#include "sandbox.hpp"
#include "sandbox_start.hpp"

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace qzvweb {
namespace {

const SandboxInputs kInputs{"/opt/qzv/bin/qzv", "/srv/qzv-web-8080/s-0123456789ab"};

TEST(SandboxPlan, OnlyTheSessionsFolderAndItsOwnTmpAreWritable) {
    const SandboxPlan plan = planSandbox(kInputs);
    for (const char* path : {"/srv/qzv-web-8080/s-0123456789ab", "/srv/qzv-web-8080/s-0123456789ab/drive-b/x", "/tmp/x"})
        EXPECT_TRUE(plan.writable(path)) << path;
    for (const char* path : {"/", "/srv/qzv-web-8080", "/usr/bin", "/etc/passwd", "/opt/qzv/bin/qzv", "/opt/qzv/libexec/qzv/doscmd",
                             "/run/cups-private/socket", "/srv/qzv-web-8080/s-0123456789ab0", "/home", "/proc/1"})
        EXPECT_FALSE(plan.writable(path)) << path;
    EXPECT_TRUE(plan.ownProcesses && plan.ownNetwork && plan.ownMounts && plan.ownIpc && plan.ownHostname);
    EXPECT_EQ(plan.chdir, "/srv/qzv-web-8080/s-0123456789ab/kit");
    EXPECT_EQ(plan.program, "/opt/qzv/bin/qzv");
}

TEST(SandboxPlan, SeesTheSystemAndTheTreeNothingElseOfTheHost) {
    using K = SandboxMount::Kind;
    const SandboxPlan plan = planSandbox(kInputs);
    std::vector<std::string> fromHost;
    for (const auto& m : plan.mounts)
        if (m.kind == K::ReadOnly || m.kind == K::Writable) fromHost.push_back(m.target);
    for (const char* seen : {"/usr", "/etc", "/opt/qzv", "/srv/qzv-web-8080/s-0123456789ab"})
        EXPECT_NE(std::find(fromHost.begin(), fromHost.end(), seen), fromHost.end()) << seen;
    for (const auto& target : fromHost)
        EXPECT_TRUE(target == "/usr" || target == "/etc" || target == "/opt/qzv" || target == kInputs.folder || target.rfind("/lib", 0) == 0 || target == "/bin" || target == "/sbin")
            << target;
    // A program under /usr needs no tree of its own.
    const SandboxPlan bare = planSandbox({"/usr/bin/qzv", kInputs.folder});
    for (const auto& m : bare.mounts) EXPECT_TRUE(m.target != "/usr/bin" && m.target.rfind("/run", 0) != 0) << m.target;
}

TEST(SandboxPlan, BubblewrapsCommandLineSaysThePlan) {
    const SandboxPlan plan = planSandbox(kInputs);
    const auto argv = bwrapCommand("/usr/bin/bwrap", plan);
    ASSERT_GE(argv.size(), 6u);
    EXPECT_EQ(argv[0], "/usr/bin/bwrap");
    EXPECT_EQ(argv[1], "--unshare-all");
    EXPECT_EQ(argv[argv.size() - 2], "--");
    EXPECT_EQ(argv.back(), "/opt/qzv/bin/qzv");
    auto at = [&](const std::vector<std::string>& words) {
        return std::search(argv.begin(), argv.end(), words.begin(), words.end()) != argv.end();
    };
    EXPECT_TRUE(at({"--ro-bind", "/opt/qzv", "/opt/qzv"}));
    EXPECT_TRUE(at({"--bind", kInputs.folder, kInputs.folder}));
    EXPECT_TRUE(at({"--chdir", kInputs.folder + "/kit"}));
    EXPECT_TRUE(at({"--tmpfs", "/tmp"}));
    EXPECT_TRUE(at({"--dev", "/dev"}));
    EXPECT_TRUE(at({"--proc", "/proc"}));
}

// Sandboxes are copied from a base namespace that holds nothing of the
// server's mounts (a copy pins every file system in it), and whose making
// changes nothing in the server's, even where mounts propagate. As root,
// in a mount namespace of the test's own.
TEST(SandboxBase, HoldsOnlyItsOwnRootAndTouchesNothingOfTheServers) {
    if (::geteuid() != 0) GTEST_SKIP() << "mount namespaces need root";
    char name[] = "/tmp/qzv-web-base-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    const std::string root = std::string(name) + "/root";
    ASSERT_EQ(::mkdir(root.c_str(), 0755), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Exit status: 0 when all holds; 1 when the server's side changed,
        // 2 when the base holds what it should not; more: a step failed.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_SHARED, nullptr) != 0) ::_exit(3);
        struct stat host{}, before{};
        if (::stat("/", &host) != 0 || ::stat(root.c_str(), &before) != 0) ::_exit(4);
        const qzv::UniqueFd base = makeSandboxBase(root);
        if (!base.valid()) ::_exit(5);
        struct stat after{};
        if (::stat(root.c_str(), &after) != 0) ::_exit(6);
        if (after.st_dev != before.st_dev || after.st_ino != before.st_ino) ::_exit(1);
        if (::setns(base.get(), CLONE_NEWNS) != 0) ::_exit(7);
        struct stat top{}, inBase{}, usr{};
        if (::stat("/", &top) != 0 || ::stat(root.c_str(), &inBase) != 0 || !S_ISDIR(inBase.st_mode)) ::_exit(2);
        if (top.st_dev == host.st_dev || ::stat("/usr", &usr) == 0 || ::stat(name, &usr) != 0) ::_exit(2);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::rmdir(root.c_str());
    ::rmdir(name);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the server's side changed; 2: the base holds what it should not; more: a step failed";
}

}  // namespace
}  // namespace qzvweb
