// Running a program on a pseudo-terminal of 80x25 and timing what it sends.
#include "pty.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <stdexcept>

#include "pseudo_terminal.hpp"

namespace bench {

double nowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double wallMs() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

namespace {

// argv or envp for the exec: pointers into `strings`, ending in null.
std::vector<char*> pointers(const std::vector<std::string>& strings) {
    std::vector<char*> p;
    for (const auto& s : strings) p.push_back(const_cast<char*>(s.c_str()));
    p.push_back(nullptr);
    return p;
}

long procKib(const std::string& path, const char* field) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    char text[8192];
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) return -1;
    text[n] = '\0';
    const char* at = std::strstr(text, field);
    return at ? std::strtol(at + std::strlen(field), nullptr, 10) : -1;
}

// What arrives on the terminal: waits up to `firstMs` for a first byte (0:
// none expected), then reads until nothing came for `quietMs`. `last` is
// when the last byte came. False when the terminal closed.
bool readQuiet(qzv::testing::Pty& pty, double firstMs, double quietMs, std::string& got, double& last) {
    double deadline = nowMs() + (firstMs > 0 ? firstMs : quietMs);
    for (;;) {
        const double left = deadline - nowMs();
        if (left <= 0) return true;
        if (!pty.waitReadable(static_cast<int>(left) + 1)) continue;
        const long r = pty.read(got);
        if (r == 0) continue;
        if (r < 0) return false;
        last = nowMs();
        deadline = last + quietMs;
    }
}

// As a terminal does: after DECCKM set (ESC [ ? 1 h, part of curses' keypad
// mode) the arrow keys send ESC O x instead of ESC [ x.
void noteCursorKeys(const std::string& out, bool& application) {
    const std::size_t set = out.rfind("\x1b[?1h"), reset = out.rfind("\x1b[?1l");
    if (set != std::string::npos && (reset == std::string::npos || set > reset)) application = true;
    if (reset != std::string::npos && (set == std::string::npos || reset > set)) application = false;
}

std::string asSent(const std::string& key, bool application) {
    if (application && key.size() == 3 && key[0] == '\x1b' && key[1] == '[' && key[2] >= 'A' && key[2] <= 'D')
        return std::string("\x1bO") + key[2];
    return key;
}

// Starts `argv` in a session of its own with the terminal as its controlling
// terminal: opened by the session leader, on descriptors 0, 1 and 2. The
// process id, or 0 with `error` set.
pid_t spawnOn(const qzv::testing::Pty& pty, const Program& program, const std::vector<std::string>& argv,
              std::string& error) {
    auto args = pointers(argv);
    auto envp = pointers(program.env);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!program.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, program.cwd.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, pty.slaveName().c_str(), O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&actions, 0, 1);
    posix_spawn_file_actions_adddup2(&actions, 0, 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    const int err = posix_spawn(&pid, argv[0].c_str(), &actions, &attr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (err == 0) return pid;
    error = argv[0] + ": " + std::strerror(err);
    return 0;
}

// Each key of the script when the output has been quiet, with the bytes
// that answer it and their time. False when the terminal closed.
bool typeKeys(qzv::testing::Pty& pty, const Program& program, double quietMs, bool application, Run& run) {
    for (const KeyStep& key : program.keys) {
        const std::string bytes = asSent(key.bytes, application);
        run.keySentWallMs.push_back(wallMs());
        const double sent = nowMs();
        run.keySentMs.push_back(sent);
        if (!pty.write(bytes)) return true;
        std::string got;
        double last = sent;
        const bool open = readQuiet(pty, key.answers ? 3000 : 0, quietMs, got, last);
        noteCursorKeys(got, application);
        run.keyMs.push_back(got.empty() ? -1 : last - sent);
        run.keyBytes.push_back(std::move(got));
        if (!open) return false;
    }
    return true;
}

// The leaving key: reads until every holder of the terminal has closed it,
// then waits for the process to end (killing it after a second).
void leave(qzv::testing::Pty& pty, const Program& program, pid_t pid, bool open, Run& run) {
    run.keySentWallMs.push_back(wallMs());
    const double sent = nowMs();
    bool closed = false;
    if (open && pty.write(program.leave.bytes)) {
        std::string rest;
        double last = sent;
        closed = !readQuiet(pty, 0, 5000, rest, last);
    }
    int status = 0;
    pid_t done = closed ? waitpid(pid, &status, 0) : 0;
    for (int i = 0; i < 100 && done == 0; ++i) {
        usleep(10000);
        done = waitpid(pid, &status, WNOHANG);
    }
    if (done <= 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        run.error = "did not end after its leaving key";
        return;
    }
    run.exitMs = nowMs() - sent;
    run.ok = run.keyMs.size() == program.keys.size() && run.firstMs >= 0;
    if (!run.ok) run.error = "the terminal closed early";
}

}  // namespace

long peakKibOf(pid_t pid) {
    const std::string dir = "/proc/" + std::to_string(pid);
    const long hwm = procKib(dir + "/status", "VmHWM:");
    const long rss = procKib(dir + "/smaps_rollup", "Rss:");
    return hwm > rss ? hwm : rss;
}

Run runOnPty(const Program& program, double quietMs, const std::vector<std::string>& wrap) {
    Run run;
    std::optional<qzv::testing::Pty> pty;
    try {
        pty.emplace(25, 80);
    } catch (const std::exception& e) {
        run.error = e.what();
        return run;
    }
    std::vector<std::string> argv = wrap;
    argv.insert(argv.end(), program.argv.begin(), program.argv.end());
    const double start = nowMs();
    const pid_t pid = spawnOn(*pty, program, argv, run.error);
    if (pid == 0) return run;

    double last = start;
    bool open = readQuiet(*pty, 5000, quietMs + 20, run.first, last);
    run.firstMs = run.first.empty() ? -1 : last - start;
    bool application = false;
    noteCursorKeys(run.first, application);
    if (open) open = typeKeys(*pty, program, quietMs, application, run);
    run.peakKib = peakKibOf(pid);
    leave(*pty, program, pid, open, run);
    return run;
}

double timeProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    auto args = pointers(argv);
    auto envp = pointers(env);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const double start = nowMs();
    const int err = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return nowMs() - start;
}

}  // namespace bench
