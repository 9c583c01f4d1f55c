// Running a program on a pseudo-terminal of 80x25 and timing what it sends.
#include "pty.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

// What arrives on `fd`: waits up to `firstMs` for a first byte (0: none
// expected), then reads until nothing came for `quietMs`. `last` is when
// the last byte came. False when the terminal closed.
bool readQuiet(int fd, double firstMs, double quietMs, std::string& got, double& last) {
    double deadline = nowMs() + (firstMs > 0 ? firstMs : quietMs);
    char buf[65536];
    for (;;) {
        const double left = deadline - nowMs();
        if (left <= 0) return true;
        pollfd p{fd, POLLIN, 0};
        const int n = poll(&p, 1, static_cast<int>(left) + 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) continue;
        const ssize_t r = read(fd, buf, sizeof buf);
        if (r <= 0) return false;
        last = nowMs();
        got.append(buf, static_cast<std::size_t>(r));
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

}  // namespace

long peakKibOf(pid_t pid) {
    const std::string dir = "/proc/" + std::to_string(pid);
    const long hwm = procKib(dir + "/status", "VmHWM:");
    const long rss = procKib(dir + "/smaps_rollup", "Rss:");
    return hwm > rss ? hwm : rss;
}

Run runOnPty(const Program& program, double quietMs, const std::vector<std::string>& wrap) {
    Run run;
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        run.error = "no pseudo-terminal";
        return run;
    }
    const std::string slave = ptsname(master);
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    ioctl(master, TIOCSWINSZ, &ws);

    std::vector<std::string> argv = wrap;
    argv.insert(argv.end(), program.argv.begin(), program.argv.end());
    auto args = pointers(argv);
    auto envp = pointers(program.env);

    // A session of its own with the terminal as its controlling terminal:
    // opened by the session leader, on descriptors 0, 1 and 2.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!program.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, program.cwd.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, slave.c_str(), O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&actions, 0, 1);
    posix_spawn_file_actions_adddup2(&actions, 0, 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);

    pid_t pid = 0;
    const double start = nowMs();
    const int err = posix_spawn(&pid, argv[0].c_str(), &actions, &attr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (err != 0) {
        close(master);
        run.error = argv[0] + ": " + std::strerror(err);
        return run;
    }

    double last = start;
    bool open = readQuiet(master, 5000, quietMs + 20, run.first, last);
    run.firstMs = run.first.empty() ? -1 : last - start;
    bool application = false;
    noteCursorKeys(run.first, application);
    for (const KeyStep& key : program.keys) {
        if (!open) break;
        const std::string bytes = asSent(key.bytes, application);
        run.keySentWallMs.push_back(wallMs());
        const double sent = nowMs();
        run.keySentMs.push_back(sent);
        if (write(master, bytes.data(), bytes.size()) < 0) break;
        std::string got;
        last = sent;
        open = readQuiet(master, key.answers ? 3000 : 0, quietMs, got, last);
        noteCursorKeys(got, application);
        run.keyMs.push_back(got.empty() ? -1 : last - sent);
        run.keyBytes.push_back(std::move(got));
    }
    run.peakKib = peakKibOf(pid);

    // The leaving key: read until every holder of the terminal has closed it.
    run.keySentWallMs.push_back(wallMs());
    const double sent = nowMs();
    bool closed = false;
    if (open && write(master, program.leave.bytes.data(), program.leave.bytes.size()) >= 0) {
        std::string rest;
        closed = !readQuiet(master, 0, 5000, rest, last);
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
    } else {
        run.exitMs = nowMs() - sent;
        run.ok = run.keyMs.size() == program.keys.size() && run.firstMs >= 0;
        if (!run.ok) run.error = "the terminal closed early";
    }
    close(master);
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
