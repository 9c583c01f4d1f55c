// The server's children and whatever they leave.
#include "reaper.hpp"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <vector>

namespace qzvweb {

Reaper::Reaper(boost::asio::io_context& io) : signal_(io, SIGCHLD) {}

void Reaper::start() {
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    wait();
    reapNow();
}

void Reaper::wait() {
    signal_.async_wait([this](boost::system::error_code ec, int) {
        if (ec) return;
        reapNow();
        wait();
    });
}

void Reaper::watch(pid_t pid, std::function<void(int)> done, std::chrono::steady_clock::time_point started) {
    if (auto early = unwatched_.find(pid); early != unwatched_.end()) {
        const Ended ended = early->second;
        unwatched_.erase(early);
        if (ended.at >= started) {
            ::kill(-pid, SIGKILL);  // what is left of its group
            boost::asio::post(signal_.get_executor(), [done = std::move(done), status = ended.status] { done(status); });
            return;
        }
    }
    children_[pid] = std::move(done);
    // It may have ended before it was known here.
    boost::asio::post(signal_.get_executor(), [this] { reapNow(); });
}

void Reaper::signalAll(int signal) const {
    for (const auto& [pid, done] : children_) ::kill(-pid, signal);
}

void Reaper::reapNow() {
    // The callbacks start and watch other children: they run after the loop.
    std::vector<std::pair<std::function<void(int)>, int>> ended;
    const auto now = std::chrono::steady_clock::now();
    // What no one watched for a minute was an orphan, never a child being started.
    for (auto it = unwatched_.begin(); it != unwatched_.end();)
        it = now - it->second.at > std::chrono::minutes(1) ? unwatched_.erase(it) : std::next(it);
    for (;;) {
        siginfo_t info{};
        if (::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0) break;
        const pid_t pid = info.si_pid;
        auto it = children_.find(pid);
        // While it is a zombie its process group's ID cannot be reused.
        if (it != children_.end()) ::kill(-pid, SIGKILL);
        int status = 0;
        if (::waitpid(pid, &status, 0) != pid) continue;  // reaped meanwhile by the thread that started it
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (it == children_.end()) {
            // Left by a session, or started on a worker and not yet watched.
            unwatched_[pid] = {now, code};
            continue;
        }
        ended.emplace_back(std::move(it->second), code);
        children_.erase(it);
    }
    for (auto& [done, status] : ended) done(status);
}

}  // namespace qzvweb
