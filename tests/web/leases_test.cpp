// User-ID leases: servers on one range never share an ID, an ID a process
// runs as is never given, a range can run out; and the check in the child
// that catches a process started as the ID after the lease.
#include "leases.hpp"
#include "spawn.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

namespace qzvweb {
namespace {

namespace fs = std::filesystem;

class Leases : public testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "user IDs of their own need root";
        char name[] = "/tmp/qzv-web-leases-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        folder_ = name;
        ::chmod(folder_.c_str(), 0755);
        // A range of its own, far from the servers' default and from other runs.
        base_ = 3000000000u + static_cast<uid_t>(std::random_device{}() % 100000000u);
    }
    void TearDown() override {
        for (pid_t pid : squatters_) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (!folder_.empty()) fs::remove_all(folder_);
    }
    // A process that runs as `uid` until the test ends.
    void squat(uid_t uid) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (::setgid(65534) == 0 && ::setuid(uid) == 0) ::pause();
            ::_exit(1);
        }
        squatters_.push_back(pid);
        // Until it runs as that ID, no walk or check would see it.
        for (int i = 0; i < 2000; ++i) {
            struct stat st{};
            if (::stat(("/proc/" + std::to_string(pid)).c_str(), &st) == 0 && st.st_uid == uid) return;
            ::usleep(1000);
        }
        FAIL() << "the squatter never ran as " << uid;
    }

    std::string folder_;
    uid_t base_ = 0;
    std::vector<pid_t> squatters_;
};

TEST_F(Leases, TwoServersOnOneRangeNeverShareAnIdAndTheRangeRunsOut) {
    UidLeases a, b;
    ASSERT_FALSE(a.open(folder_, {base_, 3, {}}));
    ASSERT_FALSE(b.open(folder_, {base_, 3, {}}));
    std::set<uid_t> given;
    uid_t ofA = 0;
    for (auto* server : {&a, &b, &a}) {
        auto uid = server->lease();
        ASSERT_TRUE(uid);
        EXPECT_TRUE(given.insert(*uid).second) << *uid << " given twice";
        EXPECT_TRUE(fs::exists(folder_ + "/uid-" + std::to_string(*uid) + ".lock"));
        if (server == &a) ofA = *uid;
    }
    EXPECT_FALSE(a.lease());
    EXPECT_FALSE(b.lease());
    // One goes back: its lock file goes, and the other server may take it.
    a.release(ofA);
    EXPECT_FALSE(fs::exists(folder_ + "/uid-" + std::to_string(ofA) + ".lock"));
    EXPECT_EQ(b.lease(), ofA);
}

TEST_F(Leases, AnIdAProcessRunsAsIsNeverGivenNorTheServersOwn) {
    squat(base_);
    UidLeases leases;
    ASSERT_FALSE(leases.open(folder_, {base_, 3, {base_ + 1}}));
    EXPECT_EQ(leases.lease(), base_ + 2);
    EXPECT_FALSE(leases.lease());
}

TEST_F(Leases, AFolderOthersMayWriteIsRefused) {
    ::chmod(folder_.c_str(), 0777);
    UidLeases leases;
    EXPECT_TRUE(leases.open(folder_, {base_, 3, {}}));
    EXPECT_FALSE(leases.lease());
}

TEST_F(Leases, TheChildRefusesToRunAsAnIdInUseSinceTheLease) {
    UidLeases leases;
    ASSERT_FALSE(leases.open(folder_, {base_, 2, {}}));
    auto uid = leases.lease();
    ASSERT_TRUE(uid);
    ChildPlan plan;
    plan.argv = {"/bin/true"};
    plan.credentials = Credentials{*uid, 65534};
    plan.aloneAsUser = true;
    plan.limits = {{RLIMIT_NPROC, 48}};
    // Alone: it runs.
    Spawned alone = spawnChild(plan);
    ASSERT_TRUE(alone) << static_cast<int>(alone.error) << " " << alone.errorNumber;
    int status = -1;
    ASSERT_EQ(::waitpid(alone.pid, &status, 0), alone.pid);
    EXPECT_EQ(status, 0);
    // Something else started as the ID after the lease: the child says so.
    squat(*uid);
    Spawned shared = spawnChild(plan);
    EXPECT_FALSE(shared);
    EXPECT_EQ(shared.error, SpawnError::UserInUse);
    // The lease gives the next ID and never this one again.
    leases.inUse(*uid);
    auto next = leases.lease();
    ASSERT_TRUE(next);
    EXPECT_NE(*next, *uid);
    leases.release(*next);
    EXPECT_EQ(leases.lease(), next);
}

}  // namespace
}  // namespace qzvweb
