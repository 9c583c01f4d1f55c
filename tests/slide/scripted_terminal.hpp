// A scripted terminal: a program on a pseudo-terminal whose other side
// answers what the program writes as a script says, and types keys. Shared
// by slide's tests and its benchmark.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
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

namespace slidetest {

// The terminal's side of a program: `argv` runs in `dir` on the
// pseudo-terminal's other side, in a session of its own, with `env` as its
// whole environment; `answer` is called with everything it wrote so far,
// each time more comes, and returns what the terminal sends back.
class ScriptedTerminal {
public:
    ScriptedTerminal(std::vector<std::string> argv, const std::filesystem::path& dir, std::vector<std::string> env,
                     winsize ws) {
        int slave = -1;
        if (openpty(&master_, &slave, nullptr, nullptr, &ws) != 0) throw std::runtime_error("openpty");
        pid_ = fork();
        if (pid_ == 0) {
            setsid();
            ioctl(slave, TIOCSCTTY, 0);
            dup2(slave, 0), dup2(slave, 1), dup2(slave, 2);
            close(slave), close(master_);
            if (chdir(dir.c_str()) != 0) _exit(120);
            std::vector<char*> envp, args;
            for (std::string& e : env) envp.push_back(e.data());
            envp.push_back(nullptr);
            for (std::string& a : argv) args.push_back(a.data());
            args.push_back(nullptr);
            execve(args[0], args.data(), envp.data());
            _exit(121);
        }
        close(slave);
    }
    ~ScriptedTerminal() {
        if (pid_ > 0 && !status_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(master_);
    }

    // Reads the program's output, answering as `answer` says, until `done`
    // holds (true) or 20 s passed (false).
    bool runUntil(const std::function<bool(const std::string&)>& done) {
        using Clock = std::chrono::steady_clock;
        const auto limit = Clock::now() + std::chrono::seconds(20);
        while (!done(out_)) {
            if (Clock::now() > limit || status_) return done(out_);
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, 20) > 0) {
                char buffer[65536];
                const ssize_t n = read(master_, buffer, sizeof buffer);
                if (n > 0) {
                    out_.append(buffer, static_cast<std::size_t>(n));
                    if (answer) send(answer(out_));
                }
            }
            reap();
        }
        return true;
    }

    // Types `bytes`, a byte at a time with `pauseMs` between when not 0, so
    // that the program reads them in as many pieces.
    void send(const std::string& bytes, int pauseMs = 0) {
        for (std::size_t i = 0; i < bytes.size(); i += pauseMs ? 1 : bytes.size()) {
            const std::string piece = bytes.substr(i, pauseMs ? 1 : std::string::npos);
            if (write(master_, piece.data(), piece.size()) < 0) return;
            if (pauseMs) usleep(static_cast<useconds_t>(pauseMs) * 1000);
        }
    }

    // Waits for the program to end (pumping its output); its wait status.
    std::optional<int> exit() {
        runUntil([this](const std::string&) { return status_.has_value(); });
        return status_;
    }

    const std::string& output() const { return out_; }
    std::function<std::string(const std::string&)> answer;

private:
    void reap() {
        int status = 0;
        if (!status_ && waitpid(pid_, &status, WNOHANG) == pid_) {
            status_ = status;
            // What it wrote last.
            char buffer[65536];
            ssize_t n;
            while ((n = read(master_, buffer, sizeof buffer)) > 0) out_.append(buffer, static_cast<std::size_t>(n));
        }
    }

    int master_ = -1;
    pid_t pid_ = -1;
    std::optional<int> status_;
    std::string out_;
};

}  // namespace slidetest
