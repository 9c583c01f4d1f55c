// The server's children and whatever they leave: the server is their
// subreaper, so every process of a session comes back to it when its parent
// ends; each SIGCHLD reaps all that have ended, in one loop.
#pragma once

// Boost 1.74's Asio uses std::exchange under C++20 without including <utility>.
#include <utility>

#include <boost/asio.hpp>

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>

namespace qzvweb {

class Reaper {
public:
    explicit Reaper(boost::asio::io_context& io);
    // Becomes the subreaper of every descendant and starts waiting.
    void start();
    // Runs `done(status)` when `pid` has ended (status: the exit status, or
    // 128 + the signal), its process group killed first so that nothing of
    // it stays running. A child started on another thread may have ended
    // and been reaped before it is watched: `started` (taken before it was)
    // tells its end from that of an earlier process of the same ID.
    void watch(pid_t pid, std::function<void(int)> done,
               std::chrono::steady_clock::time_point started = std::chrono::steady_clock::time_point::min());
    std::size_t watched() const { return children_.size(); }
    // Sends `signal` to the process group of every watched child.
    void signalAll(int signal) const;
    // Reaps every child that has ended; runs the callbacks of the watched.
    void reapNow();

private:
    void wait();

    boost::asio::signal_set signal_;
    std::map<pid_t, std::function<void(int)>> children_;
    struct Ended {
        std::chrono::steady_clock::time_point at;
        int status;
    };
    std::map<pid_t, Ended> unwatched_;  // reaped while no one watched, for a while
};

}  // namespace qzvweb
