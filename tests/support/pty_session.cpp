// A pseudo-terminal harness for the real qzv.
#include "pty_session.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "vocabulary/cp437.hpp"

namespace qzvfaults {

// ---- Files -------------------------------------------------------------------

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    // A file that cannot be opened yields an empty string, which golden() takes as missing.
    s << in.rdbuf();
    return s.str();
}

std::string golden(const std::string& name) {
    const std::string text = readText(fs::path(QZV_GOLDEN_DIR) / (name + ".txt"));
    if (text.empty()) throw std::runtime_error("no golden screen " + name);
    return text;
}

std::string asciiGolden(const std::string& name) {
    std::map<std::string, char> look;
    for (int c = 128; c < 256; ++c) look[std::string(qzv::cp437::utf8(static_cast<std::uint8_t>(c)))] = qzv::cp437::ascii(static_cast<std::uint8_t>(c));
    const std::string text = golden(name);
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        // The lead byte gives the length of the character: 0xE2 is at least 0xE0 but below 0xF0,
        // so three bytes are taken and one ASCII character comes out.
        const std::size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        const std::string ch = text.substr(i, len);
        out += len == 1 ? ch : std::string(1, look.at(ch));
        i += len;
    }
    return out;
}

TempDir::TempDir() {
    char tmpl[] = "/tmp/qzv-faults-XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    path = tmpl;
    fs::permissions(path, fs::perms(0755));
}

TempDir::~TempDir() {
    std::error_code ec;
    // A test may have locked a directory. The iterator descends only when it moves on, so the
    // rights added to an entry are in place before its contents are visited. Symbolic links are
    // passed over, since changing one would change its target, perhaps outside the tree.
    for (const auto& e : fs::recursive_directory_iterator(path, ec))
        if (e.is_directory(ec) && !e.is_symlink(ec)) fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path, ec);
}

void writeScript(const fs::path& path, const std::string& body) {
    std::ofstream(path, std::ios::binary) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(path, fs::perms(0755));
}

std::vector<std::string> baseEnv(const std::vector<std::string>& extra) {
    std::vector<std::string> env = {"PATH=/usr/local/bin:/usr/bin:/bin", "HOME=/tmp", "TERM=xterm-256color",
                                    "LC_ALL=C.UTF-8"};
    for (const std::string& e : extra) {
        // The name keeps its '=', so "TERM=dumb" replaces the entry starting "TERM=" but would
        // leave one starting "TERMINFO=" alone.
        const std::string name = e.substr(0, e.find('=') + 1);
        std::erase_if(env, [&](const std::string& have) { return have.rfind(name, 0) == 0; });
        env.push_back(e);
    }
    return env;
}

// ---- The session -------------------------------------------------------------

namespace {

// Shared with the SIGHUP handler, hence the type; 0 means that no job has been forked yet.
volatile sig_atomic_t gJob = 0;  // in the shell: the job's process group

void forwardHangup(int) {
    // A negative number addresses the whole process group, so children of the job get the signal
    // too.
    if (gJob > 0) kill(-static_cast<pid_t>(gJob), SIGHUP);
}

// Sends one int in native byte order, going on after partial writes; readEvents() puts the ints
// together again at the other end of the pipe.
void writeInt(int fd, int value) {
    const char* p = reinterpret_cast<const char*>(&value);
    std::size_t left = sizeof value;
    while (left > 0) {
        const ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

// The terminal's process group made `group` (from the shell, whose
// controlling terminal it is).
void giveTerminal(pid_t group) {
    // The shell closes its own descriptor of the terminal once the job runs, so it reaches the
    // terminal by this name for just as long as it needs it.
    const int tty = open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (tty < 0) return;
    tcsetpgrp(tty, group);
    close(tty);
}

// The shell: a session leader with the terminal as its controlling one, which
// runs the job in a process group of its own in the foreground and reports
// each wait status of it on `events`; on `control`, 'f' brings the job back
// to the foreground and continues it. Never returns.
[[noreturn]] void runShell(const PtyOptions& o, const char* slaveName, int events, int control,
                           const std::vector<char*>& argv, const std::vector<char*>& envp) {
    // A new session has no controlling terminal, which is what lets the next open acquire one. It
    // also makes the session id equal to the shell's pid, which sessionProcesses() relies on.
    setsid();
    const int tty = open(slaveName, O_RDWR);  // the first terminal opened: the controlling one
    if (tty < 0) _exit(120);
    // Once the job is in the foreground the shell is a background group, and tcsetpgrp from there
    // would stop it with SIGTTOU.
    signal(SIGTTOU, SIG_IGN);
    struct sigaction sa {};
    sa.sa_handler = o.shellForwardsHangup ? forwardHangup : SIG_IGN;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGHUP, &sa, nullptr);

    const pid_t job = fork();
    if (job == 0) {
        // Parent and child both set the group and the foreground, because either may run first
        // after the fork; whichever is second changes nothing.
        setpgid(0, 0);
        tcsetpgrp(tty, getpid());
        // An ignored signal stays ignored across execve, so the defaults are restored for the
        // program. SIGTTOU has to wait until after the tcsetpgrp above.
        signal(SIGTTOU, SIG_DFL);
        signal(SIGHUP, SIG_DFL);
        // The crash cases leave no core file, unless a case asks for the limit.
        const rlimit core = o.unlimitedCore ? rlimit{RLIM_INFINITY, RLIM_INFINITY} : rlimit{0, 0};
        setrlimit(RLIMIT_CORE, &core);
        if (o.keysFromTerminal) dup2(tty, 0);
        else close(0);
        dup2(tty, 1);
        dup2(tty, 2);
        // Closes the pipes and the spare terminal descriptor, leaving the program with nothing
        // beyond its standard streams.
        close_range(3, ~0U, 0);
        if (chdir(o.cwd.c_str()) != 0) _exit(121);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    setpgid(job, job);
    tcsetpgrp(tty, job);
    gJob = job;
    close(tty);
    // The pid must be the first int on the pipe: readEvents() takes the first value as the pid and
    // each later one as a wait status.
    writeInt(events, job);
    for (;;) {
        pollfd p{control, POLLIN, 0};
        // The 10 ms limit also paces the loop, so a change in the job is noticed soon even when no
        // command comes.
        if (poll(&p, 1, 10) > 0) {
            char c = 0;
            if (read(control, &c, 1) == 1 && c == 'f') {
                giveTerminal(job);
                kill(-job, SIGCONT);
            }
        }
        for (;;) {
            int status = 0;
            // WUNTRACED and WCONTINUED report stops and continues as well as the end; WNOHANG lets
            // the inner loop collect what is there and return to the control pipe.
            const pid_t got = waitpid(job, &status, WNOHANG | WUNTRACED | WCONTINUED);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) _exit(122);
            if (got == 0) break;
            // Acts as an interactive shell does when its job stops: the terminal goes back to the
            // shell's own group until 'f' arrives.
            if (WIFSTOPPED(status) && o.shellTakesTerminal) giveTerminal(getpgrp());
            writeInt(events, status);
            if (WIFEXITED(status) || WIFSIGNALED(status)) _exit(0);
        }
    }
}

}  // namespace

namespace {

// Bytes typed on the terminal that its program has not read yet; -1 if unknown.
int typedAhead(const std::string& slaveName) {
    // O_NOCTTY keeps the test from acquiring the terminal as its controlling one while it looks at
    // the input queue.
    const int fd = open(slaveName.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    int n = 0;
    if (ioctl(fd, FIONREAD, &n) != 0) n = -1;
    close(fd);
    return n;
}

// All bytes process `pid` has read, from any file; -1 if unknown.
long bytesRead(pid_t pid) {
    std::istringstream in(readText(fs::path("/proc") / std::to_string(pid) / "io"));
    std::string name;
    long value = -1;
    // The io file consists of lines such as "rchar: 1234", so it reads as pairs of name and
    // number. An unreadable file gives no pairs, hence -1.
    while (in >> name >> value)
        if (name == "rchar:") return value;
    return -1;
}

// Whether process `pid` is blocked in poll or ppoll with no time limit, or
// in a read of its standard input.
bool pollsWithoutLimit(pid_t pid) {
    // A blocked process shows its system call number followed by the arguments in hexadecimal. The
    // loop keeps the first argument and ends with the third.
    std::istringstream in(readText(fs::path("/proc") / std::to_string(pid) / "syscall"));
    long number = -1;
    if (!(in >> number)) return false;  // "running"
    std::string arg;
    unsigned long long first = 0, third = 0;
    for (int k = 0; k < 3; ++k) {
        if (!(in >> arg)) return false;
        third = std::stoull(arg, nullptr, 16);
        if (k == 0) first = third;
    }
    if (number == SYS_read) return first == 0;
#ifdef SYS_poll
    // The third argument of poll is its timeout in milliseconds, an int; the cast takes the low 32
    // bits, so 0xffffffff becomes -1, no limit.
    if (number == SYS_poll) return static_cast<int>(third) == -1;
#endif
    // For ppoll the third argument is a pointer to the timeout, and null means no limit.
    return number == SYS_ppoll && third == 0;
}

}  // namespace

// Forks a small shell that runs the program as its job on the terminal. Two pipes join it to the
// session: wait statuses come in through events_, and foreground() writes to control_. From then
// on everything moves inside pump(), which collects statuses and feeds terminal output to live_;
// the waiting methods call it until their condition holds.
PtySession::PtySession(PtyOptions options)
    : options_(std::move(options)),
      pty_(options_.rows, options_.cols, options_.cellWidth, options_.cellHeight),
      live_(options_.rows, options_.cols) {
    if (options_.program.empty()) options_.program = QZV_BIN;
    const std::string slaveName = pty_.slaveName();
    // Kept so that foreground() can restore the mode the terminal had before the program touched
    // it.
    tcgetattr(pty_.fd(), &start_);

    int pipeFds[2], controlFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0 || pipe2(controlFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    // The pointers lead into the strings of options_, so those must stay unchanged until the fork
    // has copied them.
    std::vector<char*> argv = {options_.program.data()};
    for (std::string& a : options_.args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : options_.env) envp.push_back(e.data());
    envp.push_back(nullptr);

    shell_ = fork();
    if (shell_ < 0) throw std::runtime_error("fork");
    if (shell_ == 0) {
        // The shell never executes another program, so close-on-exec would not drop its copy of
        // the master; with that copy open, hangUp() would not hang up the terminal.
        pty_.close();
        close(pipeFds[0]);
        close(controlFds[1]);
        runShell(options_, slaveName.c_str(), pipeFds[1], controlFds[0], argv, envp);
    }
    close(pipeFds[1]);
    close(controlFds[0]);
    events_ = pipeFds[0];
    control_ = controlFds[1];
    // readEvents() reads until nothing is left, which would block on an ordinary pipe.
    fcntl(events_, F_SETFL, O_NONBLOCK);
    if (!waitFor([&] { return qzv_ > 0; }, 10000)) throw std::runtime_error("the job did not start");
}

PtySession::~PtySession() {
    // The processes are found by their session id, which is the shell's pid, so they are killed
    // before the shell is reaped and that number can be reused.
    for (pid_t p : sessionProcesses()) kill(p, SIGKILL);
    if (shell_ > 0) {
        kill(shell_, SIGKILL);
        waitpid(shell_, nullptr, 0);
    }
    if (events_ >= 0) close(events_);
    if (control_ >= 0) close(control_);
}

void PtySession::send(std::string_view bytes) {
    // The read count is taken before the first key goes out, so it holds none of the new bytes.
    // Later sends only add to typedSince_ until waitKeysTaken() succeeds.
    if (readBase_ < 0) {
        readBase_ = bytesRead(qzv_);
        typedSince_ = 0;
    }
    typedSince_ += bytes.size();
    // A program blocked on writing output takes no keys, so output is drained while its input is
    // full.
    pty_.write(bytes, [&] { pump(5); });
}

void PtySession::readEvents() {
    char buf[256];
    for (;;) {
        const ssize_t n = read(events_, buf, sizeof buf);
        if (n <= 0) break;
        eventBytes_.append(buf, static_cast<std::size_t>(n));
    }
    // A read may end inside an int; the odd bytes stay in eventBytes_ for the next call.
    while (eventBytes_.size() >= sizeof(int)) {
        int value = 0;
        std::memcpy(&value, eventBytes_.data(), sizeof value);
        eventBytes_.erase(0, sizeof value);
        if (qzv_ < 0) {
            qzv_ = value;
            continue;
        }
        statuses_.push_back(value);
        if (WIFSTOPPED(value)) stopped_ = true;
        if (WIFCONTINUED(value)) stopped_ = false;
        if (WIFEXITED(value) || WIFSIGNALED(value)) exit_ = value;
    }
}

// Events are read before the time is checked, so pump(0) still collects statuses but returns
// without touching terminal output.
void PtySession::pump(int ms) {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        readEvents();
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0) return;
        const bool reading = pty_.fd() >= 0 && readChunk_ > 0;
        // poll skips a negative descriptor. With the terminal closed, or readChunk_ at 0, the
        // output stays unread while events and the time limit still work.
        pollfd fds[2] = {{events_, POLLIN, 0}, {reading ? pty_.fd() : -1, POLLIN, 0}};
        poll(fds, 2, static_cast<int>(std::min<long>(left, 50)));
        if (!reading) continue;
        if (pty_.read(out_, readChunk_) > 0) {
            // fed_ counts the bytes of out_ that live_ has taken. Whatever feedWhole leaves over
            // is offered again together with the next output.
            fed_ += live_.feedWhole(std::string_view(out_).substr(fed_));
            if (readPauseMs_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(readPauseMs_));
        }
    }
}

// The condition is tested before the deadline, so it gets at least one look even with a timeout of
// 0.
bool PtySession::waitFor(const std::function<bool()>& done, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        pump(0);
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        pump(2);
    }
}

bool PtySession::waitForScreenText(const std::string& text, int timeoutMs) {
    return waitFor([&] { return live_.error().empty() && live_.text() == text; }, timeoutMs);
}

bool PtySession::waitKeysTaken(int timeoutMs) {
    // With 1000 bytes read before and 3 typed since, the count must reach 1003. Without new keys
    // any known count will do.
    const long want = readBase_ < 0 ? 0 : readBase_ + static_cast<long>(typedSince_);
    const bool taken = waitFor(
        [&] {
            // The byte count alone is not enough, as it includes reads from other files. The input
            // queue must also be empty, the program blocked with no time limit, and no output left
            // waiting. An exit ends the wait early, but the result is then false.
            return exit_.has_value() || (bytesRead(qzv_) >= want && typedAhead(pty_.slaveName()) == 0 &&
                                         pollsWithoutLimit(qzv_) && !pty_.waitReadable(0));
        },
        timeoutMs) &&
        !exit_;
    // The next send() starts a new count; after a failure the old one goes on.
    if (taken) readBase_ = -1;
    return taken;
}

bool PtySession::waitForScreen(const std::string& name, int timeoutMs) {
    return waitForScreenText(golden(name), timeoutMs);
}

std::size_t PtySession::dropOutput() {
    const std::size_t dropped = fed_;
    // Only bytes the model has taken are dropped; an unfed rest moves to the front, where fed_ = 0
    // points at it.
    out_.erase(0, fed_);
    fed_ = 0;
    return dropped;
}

void PtySession::resize(int rows, int cols) {
    options_.rows = rows;
    options_.cols = cols;
    // A resized terminal is taken as blank: qzv must paint it whole.
    pump(0);
    live_ = TermModel(rows, cols);
    // Output already received was meant for the old size, so the new model skips it. The terminal
    // is resized last, so that the repaint it causes reaches the new model.
    fed_ = out_.size();
    pty_.resize(rows, cols);
}

void PtySession::hangUp() { pty_.close(); }

void PtySession::foreground() {
    // The mode is restored before the job is continued, so the program wakes to the terminal as it
    // was at the start and not as it left it.
    tcsetattr(pty_.fd(), TCSADRAIN, &start_);
    const char fg = 'f';
    [[maybe_unused]] const ssize_t n = write(control_, &fg, 1);
}

termios PtySession::mode() const {
    termios t{};
    tcgetattr(pty_.fd(), &t);
    return t;
}

TermModel PtySession::replay(std::size_t from) const {
    TermModel m(options_.rows, options_.cols);
    // A start beyond the end is cut to the end, which gives a blank screen. The whole range is
    // replayed at the present size.
    m.feed(std::string_view(out_).substr(std::min(from, out_.size())));
    return m;
}

bool PtySession::cursorShownLast() const {
    const std::size_t shown = out_.rfind("\x1b[?25h"), hidden = out_.rfind("\x1b[?25l");
    // Only the last of each sequence counts: shown at 40 and hidden at 12 is true, and if neither
    // was sent the answer is false.
    return shown != std::string::npos && (hidden == std::string::npos || shown > hidden);
}

std::optional<int> PtySession::waitExit(int timeoutMs) {
    // What the program wrote last may still be on its way when its exit is
    // seen: take that too.
    if (waitFor([&] { return exit_.has_value(); }, timeoutMs)) pump(100);
    // This is the raw wait status, to be taken apart with WIFEXITED and its relatives; it is empty
    // if the time ran out.
    return exit_;
}

bool PtySession::waitStopped(int timeoutMs) { return waitFor([&] { return stopped_; }, timeoutMs); }

std::vector<pid_t> PtySession::sessionProcesses() const {
    std::vector<pid_t> found;
    DIR* proc = opendir("/proc");
    if (!proc) return found;
    while (const dirent* e = readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
        // Names that are not numbers, such as "self", become 0 and are skipped.
        if (pid <= 0 || pid == shell_) continue;
        const std::string stat = readText(fs::path("/proc") / e->d_name / "stat");
        // The command name stands in parentheses and may itself hold spaces or a ')', so fields
        // are counted from the last one; adding 2 steps over it and the space.
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 2));
        char state = 0;
        long ppid = 0, pgrp = 0, session = 0;
        rest >> state >> ppid >> pgrp >> session;
        // Zombies are left out, since they have already ended and only wait to be reaped.
        if (session == shell_ && state != 'Z') found.push_back(pid);
    }
    closedir(proc);
    return found;
}

bool sameMode(const termios& a, const termios& b) {
    // Of the control characters only VMIN and VTIME are compared.
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag && a.c_cflag == b.c_cflag &&
           a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

long cpuTicks(pid_t pid) {
    const std::string stat = readText(fs::path("/proc") / std::to_string(pid) / "stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream rest(stat.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    // The first field after the name is number 3, the state, so user time is number 14 and system
    // time number 15; 12 and 5 ticks give 17.
    for (int k = 3; k <= 15 && rest >> field; ++k) {
        if (k == 14) utime = std::atol(field.c_str());
        if (k == 15) stime = std::atol(field.c_str());
    }
    return utime + stime;
}

}  // namespace qzvfaults
