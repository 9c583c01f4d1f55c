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

void Reaper::watch(pid_t pid, std::function<void(int)> done) {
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
    for (;;) {
        siginfo_t info{};
        if (::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0) break;
        const pid_t pid = info.si_pid;
        auto it = children_.find(pid);
        // While it is a zombie its process group's ID cannot be reused.
        if (it != children_.end()) ::kill(-pid, SIGKILL);
        int status = 0;
        if (::waitpid(pid, &status, 0) != pid) break;
        if (it == children_.end()) continue;  // left by a session, or a helper no one waits for
        ended.emplace_back(std::move(it->second), WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
        children_.erase(it);
    }
    for (auto& [done, status] : ended) done(status);
}

}  // namespace qzvweb
