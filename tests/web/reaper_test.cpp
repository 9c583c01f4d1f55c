// The reaper: a watched child's status, its process group killed with it;
// and what a session leaves behind, reaped by the server as its subreaper.
#include "reaper.hpp"
#include "spawn.hpp"
#include "io_wait.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>

namespace qzvweb {
namespace {

using namespace std::chrono_literals;

bool gone(pid_t pid) {
    struct stat st{};
    return ::stat(("/proc/" + std::to_string(pid)).c_str(), &st) != 0;
}

// Starts `script` under sh with its output on a pipe; its PID and the pipe.
std::pair<pid_t, qzv::UniqueFd> start(const std::string& script) {
    int p[2];
    EXPECT_EQ(::pipe2(p, O_CLOEXEC), 0);
    qzv::UniqueFd in(p[0]), out(p[1]);
    ChildPlan plan;
    plan.argv = {"/bin/sh", "-c", script};
    plan.env = {"PATH=/usr/bin:/bin"};
    plan.terminal = out.get();
    Spawned child = spawnChild(plan);
    EXPECT_TRUE(child);
    return {child.pid, std::move(in)};
}

// The numbers the script wrote, one a line, once it closes its output.
std::vector<pid_t> numbers(int fd) {
    std::string text;
    char buf[256];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    std::vector<pid_t> out;
    for (std::size_t at = 0; at < text.size();) {
        auto nl = text.find('\n', at);
        out.push_back(static_cast<pid_t>(std::stol(text.substr(at, nl - at))));
        at = nl == std::string::npos ? text.size() : nl + 1;
    }
    return out;
}

TEST(Reaper, AWatchedChildsStatusComesAndItsGroupGoesWithIt) {
    boost::asio::io_context io;
    Reaper reaper(io);
    reaper.start();
    // The script leaves a process of its group running, and says which.
    auto [pid, out] = start("sleep 100 </dev/null >/dev/null 2>&1 & echo $!; exec 1>&-; exit 3");
    int status = -1;
    reaper.watch(pid, [&](int s) { status = s; });
    auto left = numbers(out.get());
    ASSERT_EQ(left.size(), 1u);
    ASSERT_TRUE(runUntil(io, [&] { return status != -1; }));
    EXPECT_EQ(status, 3);
    EXPECT_EQ(reaper.watched(), 0u);
    // Killed with its group, then reaped here as an orphan.
    EXPECT_TRUE(runUntil(io, [&] { return gone(left[0]); })) << "the group's other process stays";
}

TEST(Reaper, WhatEscapesTheGroupIsReapedHereWhenItEnds) {
    boost::asio::io_context io;
    Reaper reaper(io);
    reaper.start();
    // A process in a session of its own, orphaned at once: it comes to us.
    auto [pid, out] = start("setsid sh -c 'echo $$; exec 1>&-; sleep 0.2' & wait");
    bool ended = false;
    reaper.watch(pid, [&](int) { ended = true; });
    auto escaped = numbers(out.get());
    ASSERT_EQ(escaped.size(), 1u);
    ASSERT_TRUE(runUntil(io, [&] { return ended; }));
    // No zombie stays: it is reaped by the reaper's loop, not by init.
    EXPECT_TRUE(runUntil(io, [&] { return gone(escaped[0]); }));
}

TEST(Reaper, AChildReapedBeforeItIsWatchedStillGivesItsStatus) {
    boost::asio::io_context io;
    Reaper reaper(io);
    reaper.start();
    // As a worker starts it: it ends, and is reaped, before the event loop
    // hears of it.
    ChildPlan plan;
    plan.argv = {"/bin/sh", "-c", "exit 7"};
    plan.env = {"PATH=/usr/bin:/bin"};
    Spawned child = spawnChild(plan);
    ASSERT_TRUE(child);
    ASSERT_TRUE(runUntil(io, [&] {
        reaper.reapNow();
        return gone(child.pid);
    }));
    // An end from before a child started is not its end.
    int wrong = -1;
    reaper.watch(child.pid, [&](int s) { wrong = s; }, std::chrono::steady_clock::now());
    io.restart();
    io.run_for(20ms);
    EXPECT_EQ(wrong, -1);
    reaper.reapNow();
    // A fresh reaper (the first one still waits on that ID): a child reaped
    // before it is watched, its end after its start.
    Reaper again(io);
    again.start();
    Spawned second = spawnChild(plan);
    ASSERT_TRUE(second);
    ASSERT_TRUE(runUntil(io, [&] {
        again.reapNow();
        return gone(second.pid);
    }));
    int status = -1;
    again.watch(second.pid, [&](int s) { status = s; }, second.at);
    ASSERT_TRUE(runUntil(io, [&] { return status != -1; }));
    EXPECT_EQ(status, 7);
}

}  // namespace
}  // namespace qzvweb
