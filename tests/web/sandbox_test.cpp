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

// Sandboxes are copied from a base namespace: a mount made in the server's
// namespace after it (a session's file system), even where mounts
// propagate, is not in the base, so no later sandbox copies it. As root,
// in a mount namespace of the test's own.
TEST(SandboxBase, MountsMadeAfterItDoNotReachIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "mount namespaces need root";
    char name[] = "/tmp/qzv-web-base-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    const std::string folder = name;
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Exit status: 0 when the base never sees the mount; else a step.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_SHARED, nullptr) != 0) ::_exit(2);
        const qzv::UniqueFd base = privateMountNamespace();
        if (!base.valid()) ::_exit(3);
        struct stat before{};
        if (::stat(folder.c_str(), &before) != 0 || ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0) ::_exit(4);
        struct stat mounted{};
        if (::stat(folder.c_str(), &mounted) != 0 || mounted.st_dev == before.st_dev) ::_exit(5);
        if (::setns(base.get(), CLONE_NEWNS) != 0) ::_exit(6);
        struct stat inBase{};
        if (::stat(folder.c_str(), &inBase) != 0) ::_exit(7);
        ::_exit(inBase.st_dev == before.st_dev ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::rmdir(folder.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the mount reached the base; more: a step of the test failed";
}

}  // namespace
}  // namespace qzvweb
