// The pty bridge's back-pressure both ways, on a real pseudo-terminal: a
// program that reads no keys stops the socket's reading, and starts it
// again once it reads; a socket that takes no output stops the terminal's
// reading. And the outbox that holds what waits for the socket.
#include "bridge.hpp"
#include "spawn.hpp"
#include "io_wait.hpp"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>

namespace qzvweb {
namespace {

using namespace std::chrono_literals;

// A pty with its slave raw, so that bytes pass as they are.
Pty rawPty() {
    auto pty = openPty(80, 25, 640, 400);
    EXPECT_TRUE(pty);
    termios t{};
    ::tcgetattr(pty->slave.get(), &t);
    ::cfmakeraw(&t);
    ::tcsetattr(pty->slave.get(), TCSANOW, &t);
    return std::move(*pty);
}

TEST(Outbox, RunsTerminalBytesTogetherKeepsMessagesApartAndCountsBytes) {
    Outbox box(100);
    box.push("ab", false);
    box.push("cd", false);
    box.push("{\"t\":\"start\"}", true);
    box.push("ef", false);
    EXPECT_EQ(box.bytes(), 19u);
    auto first = box.take();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->data, "abcd");
    EXPECT_FALSE(first->text);
    EXPECT_EQ(box.bytes(), 19u) << "bytes count until they are sent";
    box.sent(first->data.size());
    EXPECT_TRUE(box.take()->text);
    EXPECT_EQ(box.take()->data, "ef");
    EXPECT_FALSE(box.take());
}

TEST(Outbox, FullOverTheMarkDrainedUnderHalf) {
    Outbox box(100);
    box.push(std::string(101, 'x'), false);
    EXPECT_TRUE(box.full());
    EXPECT_FALSE(box.drained());
    // A message is never run together past the mark.
    box.push("y", false);
    auto big = box.take();
    EXPECT_EQ(big->data.size(), 101u);
    box.sent(big->data.size());
    EXPECT_FALSE(box.full());
    EXPECT_TRUE(box.drained());
}

TEST(PtyBridge, KeysThatWaitStopTheSocketUntilTheProgramReads) {
    boost::asio::io_context io;
    Pty pty = rawPty();
    int rooms = 0;
    auto bridge = std::make_shared<PtyBridge>(io, PtyBridge::Events{[](std::string_view) {}, [] {}, [&] { ++rooms; }}, 1024);
    bridge->attach(std::move(pty.master));
    // The program reads nothing: the terminal's input fills, keys wait.
    const std::string chunk(512, 'k');
    bool more = true;
    std::size_t sent = 0;
    for (int i = 0; i < 4096 && more; ++i) {
        more = bridge->keys(chunk);
        sent += chunk.size();
        io.restart();
        io.run_for(1ms);
    }
    ASSERT_FALSE(more) << "the bridge never said to stop reading keys";
    EXPECT_EQ(rooms, 0);
    // The program reads: room comes once, and every key arrives in order.
    std::string got;
    ASSERT_TRUE(runUntil(io, [&] {
        char buf[8192];
        pollfd p{pty.slave.get(), POLLIN, 0};
        while (::poll(&p, 1, 0) > 0) {
            ssize_t n = ::read(pty.slave.get(), buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, static_cast<std::size_t>(n));
        }
        return got.size() == sent;
    }));
    EXPECT_EQ(rooms, 1);
    EXPECT_EQ(got, std::string(sent, 'k'));
}

TEST(PtyBridge, PausedOutputIsNotReadUntilResumed) {
    boost::asio::io_context io;
    Pty pty = rawPty();
    std::string out;
    auto bridge = std::make_shared<PtyBridge>(io, PtyBridge::Events{[&](std::string_view b) { out += b; }, [] {}, [] {}});
    bridge->attach(std::move(pty.master));
    ASSERT_EQ(::write(pty.slave.get(), "one", 3), 3);
    ASSERT_TRUE(runUntil(io, [&] { return out == "one"; }));
    bridge->pauseOutput();
    // A read already under way takes one more piece; after it, nothing.
    ASSERT_EQ(::write(pty.slave.get(), "two", 3), 3);
    io.restart();
    io.run_for(50ms);
    ASSERT_EQ(::write(pty.slave.get(), "three", 5), 5);
    io.restart();
    io.run_for(50ms);
    EXPECT_NE(out, "onetwothree") << "output was read while paused";
    bridge->resumeOutput();
    ASSERT_TRUE(runUntil(io, [&] { return out == "onetwothree"; }));
}

TEST(PtyBridge, TheTerminalsEndIsReportedOnce) {
    boost::asio::io_context io;
    Pty pty = rawPty();
    int ended = 0;
    auto bridge = std::make_shared<PtyBridge>(io, PtyBridge::Events{[](std::string_view) {}, [&] { ++ended; }, [] {}});
    bridge->attach(std::move(pty.master));
    pty.slave.reset();
    ASSERT_TRUE(runUntil(io, [&] { return ended > 0; }));
    io.restart();
    io.run_for(20ms);
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(bridge->keys("late"));  // taken, and dropped: nothing runs to read it
}

}  // namespace
}  // namespace qzvweb
