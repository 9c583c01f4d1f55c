// A pseudo-terminal harness for the real qzv: a small job-control shell in a
// session of its own starts qzv in the foreground of an 80x25 terminal; the
// test types keys with timing, reads (or, for a slow terminal, throttles or
// stops reading) the output, resizes, signals, and closes the terminal.
// The output is replayed on a terminal model as it comes.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pseudo_terminal.hpp"
#include "term_model.hpp"

namespace qzvfaults {

namespace fs = std::filesystem;

using qzv::testing::TermModel;

// ---- Files the tests share ---------------------------------------------------

// A golden screen of tests/golden (NAME.txt) as 25 lines of text.
std::string golden(const std::string& name);

// A golden screen as an ASCII terminal shows it: each glyph as its look-alike.
std::string asciiGolden(const std::string& name);

// A fresh folder under /tmp, open to every user (mode 0755), removed at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    fs::path operator/(const std::string& rel) const { return path / rel; }
    fs::path path;
};

// Writes an executable /bin/sh script holding `body`.
void writeScript(const fs::path& path, const std::string& body);
std::string readText(const fs::path& path);

// ---- The session -----------------------------------------------------------

struct PtyOptions {
    std::string program;               // default: the built qzv
    std::vector<std::string> args;     // after the program's name
    std::vector<std::string> env;      // the whole environment of qzv
    std::string cwd = "/";
    int rows = 25, cols = 80;
    int cellWidth = 0, cellHeight = 0;  // a cell's pixels, as the terminal's size tells them; 0: none
    bool keysFromTerminal = true;      // false: standard input closed
    bool shellForwardsHangup = true;   // the shell passes SIGHUP on to its job, as bash does
    bool unlimitedCore = false;        // the job's core-file limit unlimited (else 0)
    // Job control as an interactive shell does it: when the job stops, the
    // shell takes the terminal back (its process group in the foreground).
    bool shellTakesTerminal = false;
};

// The usual environment: PATH, HOME, TERM, a UTF-8 locale, and `extra`.
std::vector<std::string> baseEnv(const std::vector<std::string>& extra = {});

class PtySession {
public:
    explicit PtySession(PtyOptions options);
    ~PtySession();
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

    // Types `bytes` on the terminal's keyboard.
    void send(std::string_view bytes);
    // Reads whatever arrives during `ms` milliseconds (unless reading is paused).
    void pump(int ms);
    // Pumps until `done()` holds or `timeoutMs` passed; the result of done().
    bool waitFor(const std::function<bool()>& done, int timeoutMs = 20000);
    // Waits until the screen (see screen()) is golden screen `name`.
    bool waitForScreen(const std::string& name, int timeoutMs = 20000);
    bool waitForScreenText(const std::string& text, int timeoutMs = 20000);
    // Waits until every key typed since the last such wait is taken: qzv has
    // read as many bytes, nothing is left in the terminal's input, nothing
    // waits in its output, and qzv waits for the next key with no time limit
    // (no escape sequence pending; in poll, or in a read of its input). All that those keys make qzv do is then
    // done and in output(). False at once if qzv has ended. Keys typed
    // before qzv's first key wait may be counted as taken too early: wait
    // for its first screen before typing.
    bool waitKeysTaken(int timeoutMs = 20000);

    // A slow terminal: at most `bytes` per read, `pauseMs` between reads;
    // bytes == 0 stops reading altogether.
    void throttle(std::size_t bytes, int pauseMs) { readChunk_ = bytes, readPauseMs_ = pauseMs; }
    void resize(int rows, int cols);
    // `fg` as a shell does it, for a stopped job: the terminal in the
    // shell's own mode (the one at the start), the job's process group in
    // the foreground again, SIGCONT to the group.
    void foreground();
    // The terminal goes away: its master side is closed.
    void hangUp();

    pid_t pid() const { return qzv_; }
    pid_t shellPid() const { return shell_; }
    // The terminal's mode as the program on it sees it.
    termios mode() const;
    termios modeAtStart() const { return start_; }

    const std::string& output() const { return out_; }
    // Output from `from` replayed on a blank terminal of the session's size:
    // what those bytes alone paint.
    TermModel replay(std::size_t from) const;
    // The terminal's screen: all the output since the start (or since the
    // last resize, which starts from a blank screen) replayed as it came.
    const TermModel& screen() const { return live_; }
    // Forgets the output taken into screen() (long runs); how many bytes.
    std::size_t dropOutput();
    // Whether the last cursor-visibility sequence in the output shows the cursor.
    bool cursorShownLast() const;

    // The wait statuses the shell saw for qzv (stops, continues, the end).
    std::optional<int> waitExit(int timeoutMs = 20000);
    bool waitStopped(int timeoutMs = 20000);
    std::optional<int> exitStatus() const { return exit_; }

    // The processes of the session other than the shell, by pid.
    std::vector<pid_t> sessionProcesses() const;

private:
    void readEvents();

    PtyOptions options_;
    qzv::testing::Pty pty_;
    int events_ = -1;
    int control_ = -1;  // to the shell: 'f' brings the job to the foreground
    pid_t shell_ = -1;
    pid_t qzv_ = -1;
    termios start_{};
    std::string out_;
    std::string eventBytes_;
    std::vector<int> statuses_;
    std::optional<int> exit_;
    bool stopped_ = false;
    TermModel live_;
    std::size_t fed_ = 0;  // output() up to here is in live_
    long readBase_ = -1;         // qzv's bytes read when the keys since the last wait began
    std::size_t typedSince_ = 0;  // bytes typed since then
    std::size_t readChunk_ = 65536;
    int readPauseMs_ = 0;
};

// True when `a` and `b` are the same terminal mode in what matters to a user.
bool sameMode(const termios& a, const termios& b);

// The user and CPU ticks that process `pid` has used (from /proc); -1 if gone.
long cpuTicks(pid_t pid);

}  // namespace qzvfaults
