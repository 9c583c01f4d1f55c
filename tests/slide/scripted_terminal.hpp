// A scripted terminal: a program on a pseudo-terminal whose other side
// answers what the program writes as a script says, and types keys. Shared
// by slide's tests and its benchmark.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "pseudo_terminal.hpp"

namespace slidetest {

// The terminal's side of a program: `argv` runs in `dir` on the
// pseudo-terminal's other side, in a session of its own, with `env` as its
// whole environment; `answer` is called with everything it wrote so far,
// each time more comes, and returns what the terminal sends back.
class ScriptedTerminal {
public:
    // A terminal of `rows` x `columns` whose size tells cells of
    // `cellWidth` x `cellHeight` pixels (0: none).
    ScriptedTerminal(std::vector<std::string> argv, const std::filesystem::path& dir, std::vector<std::string> env,
                     int rows, int columns, int cellWidth = 0, int cellHeight = 0)
        : pty_(rows, columns, cellWidth, cellHeight) {
        pid_ = fork();
        if (pid_ == 0) {
            setsid();
            const int tty = open(pty_.slaveName().c_str(), O_RDWR);  // the session's controlling terminal
            if (tty < 0 || chdir(dir.c_str()) != 0) _exit(120);
            dup2(tty, 0), dup2(tty, 1), dup2(tty, 2);
            close_range(3, ~0U, 0);
            std::vector<char*> envp, args;
            for (std::string& e : env) envp.push_back(e.data());
            envp.push_back(nullptr);
            for (std::string& a : argv) args.push_back(a.data());
            args.push_back(nullptr);
            execve(args[0], args.data(), envp.data());
            _exit(121);
        }
    }
    ~ScriptedTerminal() {
        if (pid_ > 0 && !status_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    // Reads the program's output, answering as `answer` says, until `done`
    // holds (true) or 20 s passed (false).
    bool runUntil(const std::function<bool(const std::string&)>& done) {
        using Clock = std::chrono::steady_clock;
        const auto limit = Clock::now() + std::chrono::seconds(20);
        while (!done(out_)) {
            if (Clock::now() > limit || status_ || stuck_) return done(out_);
            if (pty_.waitReadable(20)) pty_.read(out_);
            // Output read while sending counts too.
            if (answer && out_.size() > answered_) {
                answered_ = out_.size();
                send(answer(out_));
            }
            reap();
        }
        return true;
    }

    // Types `bytes`, a byte at a time with `pauseMs` between when not 0, so
    // that the program reads them in as many pieces.
    // While the terminal's input is full its output is read; a program that
    // takes nothing for 20 s fails the run (runUntil then gives up).
    void send(const std::string& bytes, int pauseMs = 0) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        auto whileFull = [&] {
            if (std::chrono::steady_clock::now() > limit) throw Stuck{};
            pollfd p{pty_.fd(), POLLIN | POLLOUT, 0};
            poll(&p, 1, 20);
            if (p.revents & POLLIN) pty_.read(out_);
            reap();
        };
        try {
            if (pauseMs == 0) {
                pty_.write(bytes, whileFull);
                return;
            }
            for (const char b : bytes) {
                pty_.write(std::string_view(&b, 1), whileFull);
                usleep(static_cast<useconds_t>(pauseMs) * 1000);
            }
        } catch (const Stuck&) {
            stuck_ = true;
        }
    }

    // Waits for the program to end (pumping its output); its wait status.
    std::optional<int> exit() {
        runUntil([this](const std::string&) { return status_.has_value(); });
        return status_;
    }

    const std::string& output() const { return out_; }
    std::function<std::string(const std::string&)> answer;

    // Bytes typed on the terminal that no program has read; in canonical
    // mode only whole lines count, so ask it in non-canonical mode.
    int unread() const {
        const int fd = open(pty_.slaveName().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return -1;
        int n = -1;
        if (ioctl(fd, FIONREAD, &n) != 0) n = -1;
        close(fd);
        return n;
    }

private:
    void reap() {
        int status = 0;
        if (!status_ && waitpid(pid_, &status, WNOHANG) == pid_) {
            status_ = status;
            while (pty_.read(out_) > 0) {
            }  // what it wrote last
        }
    }

    struct Stuck {};

    qzv::testing::Pty pty_;
    bool stuck_ = false;  // the program stopped taking what the terminal sent
    std::size_t answered_ = 0;  // output up to here has been answered
    pid_t pid_ = -1;
    std::optional<int> status_;
    std::string out_;
};

}  // namespace slidetest
