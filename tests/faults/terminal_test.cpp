// qzv on a real (pseudo-)terminal under faults: signals from outside, a
// terminal that goes away, stops, resizes or reads slowly, interpreters that
// misbehave, keys typed during a command, escape timing, the locale's glyphs.
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "pty_session.hpp"

using namespace qzvfaults;
using namespace std::chrono_literals;

namespace {

// A kit of the test's own (a copy of the demo's archives) and its two drives.
struct Kit {
    TempDir dir;
    Kit() {
        for (const char* d : {"kit", "drive-b", "drive-c"}) fs::create_directory(dir / d);
        for (const char* f : {"prod.zip", "show.zip"}) fs::copy_file(fs::path(QZV_DEMO) / "kit" / f, dir / "kit" / f);
    }
    // qzv with the real interpreter (COMSPEC unset) over this kit.
    PtyOptions options() const {
        PtyOptions o;
        o.env = baseEnv({"DOSDRIVE_B=" + (dir / "drive-b").string(), "DOSDRIVE_C=" + (dir / "drive-c").string()});
        o.cwd = (dir / "kit").string();
        return o;
    }
};

// qzv with the interpreter `body` (a /bin/sh script; $2 is the command line).
PtyOptions withInterpreter(const TempDir& dir, const std::string& body) {
    writeScript(dir / "interp", body);
    PtyOptions o;
    o.env = baseEnv({"COMSPEC=" + (dir / "interp").string()});
    o.cwd = dir.path.string();
    return o;
}

// An interpreter that appends each command line to `lines` and does nothing.
std::string recorder(const TempDir& dir) { return "printf '%s\\n' \"$2\" >> " + (dir / "lines").string(); }

// Every process of the session has ended (after a generous wait).
::testing::AssertionResult nothingLeft(PtySession& s) {
    if (s.waitFor([&] { return s.sessionProcesses().empty(); }, 10000)) return ::testing::AssertionSuccess();
    std::string left;
    for (pid_t p : s.sessionProcesses()) left += " " + std::to_string(p) + ":" + readText("/proc/" + std::to_string(p) + "/comm");
    return ::testing::AssertionFailure() << "left running:" << left;
}

::testing::AssertionResult diedBy(const std::optional<int>& status, int sig) {
    if (!status) return ::testing::AssertionFailure() << "still running";
    if (WIFSIGNALED(*status) && WTERMSIG(*status) == sig) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "wait status " << *status << ", not death by signal " << sig;
}

::testing::AssertionResult exitedWith(const std::optional<int>& status, int code) {
    if (!status) return ::testing::AssertionFailure() << "still running";
    if (WIFEXITED(*status) && WEXITSTATUS(*status) == code) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "wait status " << *status << ", not exit " << code;
}

// The screen, shown when a wait for a golden screen fails.
std::string shown(const PtySession& s) {
    const TermModel m = s.screen();
    return "\n" + m.text() + (m.error().empty() ? "" : "replay error: " + m.error());
}

bool isRaw(const termios& t) { return !(t.c_lflag & ICANON) && !(t.c_lflag & ECHO); }

// The main menu, then the general help, paged by the real pkunzip: a command
// line that runs until a key is typed.
void startPagedHelp(PtySession& s) {
    ASSERT_TRUE(s.waitForScreen("start-screen")) << shown(s);
    s.send("2");
    ASSERT_TRUE(s.waitForScreen("main-menu")) << shown(s);
    s.send("h");
    ASSERT_TRUE(s.waitFor([&] { return s.output().find("-- More --") != std::string::npos; })) << s.output();
}

}  // namespace

// SIGTERM, SIGHUP, SIGINT and a crash (an abort, a segmentation fault) on a
// screen, and SIGTERM and SIGHUP while a command line runs: the terminal's own mode again, the cursor shown, no
// process of the command left, and the shell sees death by the signal.
TEST(Signals, EndTheProgramAndGiveTheTerminalBack) {
    const struct {
        int sig;
        bool duringCommand;
    } cases[] = {{SIGTERM, false}, {SIGHUP, false}, {SIGINT, false}, {SIGABRT, false}, {SIGSEGV, false},
                 {SIGTERM, true},  {SIGHUP, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.sig)) + (c.duringCommand ? " during a command" : " on a screen"));
        Kit kit;
        PtySession s(c.duringCommand ? kit.options() : withInterpreter(kit.dir, recorder(kit.dir)));
        if (c.duringCommand) {
            startPagedHelp(s);
            EXPECT_TRUE(isRaw(s.mode())) << "the pager reads single keys";
        } else {
            ASSERT_TRUE(s.waitForScreen("start-screen")) << shown(s);
        }
        kill(s.pid(), c.sig);
        EXPECT_TRUE(diedBy(s.waitExit(), c.sig));
        EXPECT_TRUE(sameMode(s.mode(), s.modeAtStart()));
        EXPECT_TRUE(s.cursorShownLast());
        EXPECT_TRUE(nothingLeft(s));
    }
}

// SIGINT while a command runs belongs to the command: from outside, qzv
// ignores it; from the terminal (Ctrl-C) it ends the command, and qzv goes on.
TEST(Signals, InterruptDuringACommandIsTheCommands) {
    TempDir dir;
    PtySession s(withInterpreter(dir, "[ \"$2\" = 'pkunzip show' ] || exit 0\necho running\nexec sleep 60"));
    ASSERT_TRUE(s.waitForScreen("start-screen")) << shown(s);
    s.send("1");
    ASSERT_TRUE(s.waitFor([&] { return s.output().find("running") != std::string::npos; }));
    kill(s.pid(), SIGINT);
    s.pump(300);
    EXPECT_FALSE(s.exitStatus()) << "qzv ended by a SIGINT meant for the command";
    EXPECT_EQ(s.sessionProcesses().size(), 2u) << "qzv and the command";
    s.send("\x03");  // Ctrl-C: SIGINT to the foreground group
    EXPECT_TRUE(s.waitForScreen("main-menu")) << shown(s);
    EXPECT_FALSE(s.exitStatus());
}

// The terminal goes away, on a screen or while a command runs, whether the
// shell passes its SIGHUP on or not: qzv ends and nothing is left running.
TEST(Hangup, TheProgramEndsAndLeavesNothingBehind) {
    const struct {
        bool duringCommand, shellForwards;
    } cases[] = {{false, true}, {false, false}, {true, true}, {true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.duringCommand ? "during a command" : "on a screen") +
                     (c.shellForwards ? ", SIGHUP passed on" : ", no SIGHUP"));
        Kit kit;
        PtyOptions o = c.duringCommand ? kit.options() : withInterpreter(kit.dir, recorder(kit.dir));
        o.shellForwardsHangup = c.shellForwards;
        PtySession s(o);
        if (c.duringCommand) {
            startPagedHelp(s);
        } else {
            ASSERT_TRUE(s.waitForScreen("start-screen")) << shown(s);
        }
        s.hangUp();
        const auto status = s.waitExit(60000);
        ASSERT_TRUE(status) << "qzv still runs after its terminal went away";
        // Whichever comes first: the SIGHUP, or the dead terminal (an error).
        if (c.shellForwards && !exitedWith(status, 1)) {
            EXPECT_TRUE(diedBy(status, SIGHUP));
        } else {
            EXPECT_TRUE(exitedWith(status, 1)) << "a screen that cannot be shown is an error";
        }
        EXPECT_TRUE(nothingLeft(s));
    }
}

// A command that outlives the hang-up (it ignores SIGHUP): qzv waits for it
// without using the processor, then ends.
TEST(Hangup, WaitingForACommandUsesNoProcessor) {
    TempDir dir;
    PtySession s(withInterpreter(dir, "[ \"$2\" = 'pkunzip show' ] || exit 0\ntrap '' HUP\necho running\nsleep 3"));
    ASSERT_TRUE(s.waitForScreen("start-screen")) << shown(s);
    s.send("1");
    ASSERT_TRUE(s.waitFor([&] { return s.output().find("running") != std::string::npos; }));
    s.hangUp();
    s.pump(300);
    const long before = cpuTicks(s.pid());
    s.pump(1500);
    const long after = cpuTicks(s.pid());
    ASSERT_GE(before, 0);
    if (after >= 0) {
        EXPECT_LE(after - before, 5) << "processor ticks used while waiting";
    }
    EXPECT_TRUE(diedBy(s.waitExit(60000), SIGHUP));
    EXPECT_TRUE(nothingLeft(s));
}

// An interpreter that is killed, ends at once, never reads its input or
// writes megabytes: qzv goes on to the next screen, painted whole (no text of
// the command stays), and keys typed during the command are taken there in
// order (how-to, page 1, page 2; out of order they would stop elsewhere).
TEST(InterpreterFaults, TheNextScreenIsWholeAndTypedKeysAreKept) {
    const struct {
        const char* name;
        const char* body;
    } cases[] = {
        {"killed by a signal", "kill -KILL $$"},
        {"ends at once", "exit 3"},
        {"never reads its input", "echo running\nsleep 1"},
        {"writes megabytes", "echo running\nhead -c 4000000 /dev/zero | tr '\\0' x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // The logo show's first line and the general help act; the rest end at once.
        PtySession s(withInterpreter(dir, std::string("case \"$2\" in pkunzip*) ;; *) exit 0;; esac\n") + c.body));
        const bool slow = std::string_view(c.body).find("running") != std::string_view::npos;
        auto runningSince = [&](std::size_t mark) {
            return !slow || s.waitFor([&] { return s.output().find("running", mark) != std::string::npos; });
        };
        ASSERT_TRUE(s.waitForScreen("start-screen")) << shown(s);
        s.send("1");
        ASSERT_TRUE(runningSince(0));
        EXPECT_TRUE(s.waitForScreen("main-menu", 60000)) << shown(s);
        const std::size_t mark = s.output().size();
        s.send("h");
        ASSERT_TRUE(runningSince(mark));
        s.send("i t");
        EXPECT_TRUE(s.waitForScreen("browse-page-2", 60000)) << shown(s);
        EXPECT_FALSE(s.exitStatus());
    }
}

// A slow and then blocked terminal under a storm of SIGWINCH while frames are
// written (so writes are cut short and interrupted): the whole output replays
// cleanly, frame after frame, and ends on the right screen.
TEST(SlowTerminal, EveryFrameArrivesWhole) {
    TempDir dir;
    PtySession s(withInterpreter(dir, recorder(dir)));
    ASSERT_TRUE(s.waitForScreen("start-screen")) << shown(s);
    const std::size_t firstFrame = s.output().size();
    s.throttle(0, 0);  // blocked: nothing is read
    for (int i = 0; i < 300; ++i) {
        kill(s.pid(), SIGWINCH);
        if (i == 100) s.throttle(61, 1);  // slow: a few bytes at a time
        if (i == 150) s.send("2");        // a new screen while frames are queued
        if (i == 200) s.throttle(0, 0);
        s.pump(3);
    }
    s.throttle(65536, 0);
    ASSERT_TRUE(s.waitForScreen("main-menu", 60000)) << shown(s);
    s.pump(200);
    const TermModel whole = s.replay(0);
    EXPECT_EQ(whole.error(), "");
    EXPECT_EQ(whole.text(), golden("main-menu"));
    EXPECT_FALSE(whole.cursorVisible());
    EXPECT_EQ(whole.scrolls(), 0);
    EXPECT_FALSE(whole.wroteLastCell());
    EXPECT_GT(s.output().size(), 10 * firstFrame) << "the storm caused few repaints";
}

// A stop from outside gives the terminal back before stopping; the continue
// takes it again and paints the whole screen.
TEST(StopAndContinue, OnAScreen) {
    TempDir dir;
    PtySession s(withInterpreter(dir, recorder(dir)));
    ASSERT_TRUE(s.waitForScreen("start-screen")) << shown(s);
    kill(s.pid(), SIGTSTP);
    ASSERT_TRUE(s.waitStopped());
    s.pump(100);
    EXPECT_TRUE(sameMode(s.mode(), s.modeAtStart()));
    EXPECT_TRUE(s.cursorShownLast());
    const std::size_t mark = s.output().size();
    kill(s.pid(), SIGCONT);
    EXPECT_TRUE(s.waitFor([&] { return s.replay(mark).text() == golden("start-screen"); }))
        << "the continue did not paint the whole screen:\n" << s.replay(mark).text();
    EXPECT_TRUE(isRaw(s.mode()));
    EXPECT_FALSE(s.cursorShownLast());
    s.send("q");
    EXPECT_TRUE(exitedWith(s.waitExit(), 0));
}

// Ctrl-Z while a command runs stops the command and qzv with it; after the
// continue the terminal stays the command's until the command has ended.
TEST(StopAndContinue, DuringACommand) {
    TempDir dir;
    PtySession s(withInterpreter(dir, "[ \"$2\" = 'pkunzip show' ] || exit 0\necho running\nread x"));
    ASSERT_TRUE(s.waitForScreen("start-screen")) << shown(s);
    s.send("1");
    ASSERT_TRUE(s.waitFor([&] { return s.output().find("running") != std::string::npos; }));
    s.send("\x1a");
    ASSERT_TRUE(s.waitStopped());
    EXPECT_TRUE(sameMode(s.mode(), s.modeAtStart()));
    // The terminal itself echoes the Ctrl-Z as "^Z", whenever it gets to it.
    s.pump(100);
    const std::size_t mark = s.output().size();
    kill(-s.pid(), SIGCONT);
    s.pump(500);
    std::string after = s.output().substr(mark);
    if (after.rfind("^Z", 0) == 0) after.erase(0, 2);
    EXPECT_EQ(after, "") << "qzv wrote while the command had the terminal";
    EXPECT_TRUE(sameMode(s.mode(), s.modeAtStart()));
    s.send("\n");
    EXPECT_TRUE(s.waitForScreen("main-menu")) << shown(s);
    EXPECT_TRUE(isRaw(s.mode()));
}

// A resize repaints whole; a terminal smaller than the screens needs shows a short
// notice on its first row, scrolls nothing and takes keys meanwhile.
TEST(Resize, SmallTerminalShowsANoticeUntilLargeEnough) {
    TempDir dir;
    PtySession s(withInterpreter(dir, recorder(dir)));
    ASSERT_TRUE(s.waitForScreen("start-screen")) << shown(s);
    std::size_t mark = s.output().size();
    s.resize(20, 70);
    ASSERT_TRUE(s.waitFor([&] { return s.output().find("terminal", mark) != std::string::npos; })) << s.output().substr(mark);
    s.send("2");  // taken while small: the main menu, not shown yet
    s.pump(300);
    const TermModel small = s.replay(mark);
    EXPECT_EQ(small.error(), "");
    EXPECT_EQ(small.scrolls(), 0);
    EXPECT_FALSE(small.wroteLastCell());
    EXPECT_NE(small.rowText(1).find("at least 76 x 23."), std::string::npos) << small.rowText(1);
    EXPECT_EQ(small.text(20).substr(small.rowText(1).size() + 1), std::string(19, '\n'));

    // Narrower and lower, the notice is wrapped, then shortened, never cut.
    const struct {
        int rows, columns;
        std::string text;
    } narrow[] = {
        {3, 30, "QZV needs a terminal of at\nleast 76 x 23.\n\n"},
        {1, 30, "At least 76 x 23.\n"},
    };
    for (const auto& n : narrow) {
        mark = s.output().size();
        s.resize(n.rows, n.columns);
        ASSERT_TRUE(s.waitFor([&] { return s.output().find("23.", mark) != std::string::npos; })) << s.output().substr(mark);
        const TermModel shown = s.replay(mark);
        EXPECT_EQ(shown.error(), "");
        EXPECT_EQ(shown.scrolls(), 0);
        EXPECT_FALSE(shown.wroteLastCell());
        EXPECT_EQ(shown.text(n.rows), n.text) << n.columns << " x " << n.rows;
    }

    s.resize(25, 80);
    EXPECT_TRUE(s.waitForScreen("main-menu")) << shown(s);
    s.resize(30, 100);  // the screen is taken as blank: a repaint must come
    EXPECT_TRUE(s.waitForScreen("main-menu")) << shown(s);
    EXPECT_EQ(s.screen().text(30).substr(golden("main-menu").size()), std::string(5, '\n'));
}

// A resize while a command line has the terminal is not lost: the frame after
// the line is drawn for the size the terminal has then.
TEST(Resize, DuringACommandLineTheNextFrameFitsTheNewSize) {
    TempDir dir;
    // The first line waits until the test lets it end; the later ones end at once.
    PtySession s(withInterpreter(dir, "[ -e go ] && exit 0\necho running\nwhile [ ! -e go ]; do sleep 0.01; done"));
    ASSERT_TRUE(s.waitForScreen("start-screen")) << shown(s);
    s.send("1");
    ASSERT_TRUE(s.waitFor([&] { return s.output().find("running") != std::string::npos; })) << s.output();
    const std::size_t mark = s.output().size();
    s.resize(20, 70);
    std::ofstream(dir / "go").put('\n');
    ASSERT_TRUE(s.waitFor([&] { return s.output().find("at least 76 x 23.", mark) != std::string::npos; })) << s.output().substr(mark);
    s.resize(25, 80);
    EXPECT_TRUE(s.waitForScreen("main-menu")) << shown(s);
}

// Glyphs: their Unicode characters under a UTF-8 locale; under LC_ALL=C the
// ASCII look-alikes, and never a byte above 127.
TEST(Glyphs, FollowTheLocale) {
    const struct {
        const char* locale;
        bool ascii;
    } cases[] = {{"C.UTF-8", false}, {"C", true}, {"POSIX", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        TempDir dir;
        PtyOptions o = withInterpreter(dir, recorder(dir));
        o.env = baseEnv({"COMSPEC=" + (dir / "interp").string(), std::string("LC_ALL=") + c.locale});
        PtySession s(o);
        const std::string want = c.ascii ? asciiGolden("main-menu") : golden("main-menu");
        s.send("2");
        EXPECT_TRUE(s.waitForScreenText(want)) << shown(s);
        if (c.ascii) {
            for (char b : s.output()) ASSERT_LT(static_cast<unsigned char>(b), 0x80u) << "a byte above 127";
        }
    }
}

// Escape timing on a real terminal: Esc, a pause, q is two keys (q quits);
// Esc q together is Alt-q (ignored); Esc, a short pause, "[A" is one arrow
// key, so a page whose choices hold A runs nothing; nor do the Linux
// console's F1 to F5, an rxvt key ending in "$", or Esc Esc and an arrow.
TEST(Keys, EscapeTimingOnARealTerminal) {
    {
        TempDir dir;
        PtySession s(withInterpreter(dir, recorder(dir)));
        ASSERT_TRUE(s.waitForScreen("start-screen")) << shown(s);
        s.send("\x1bq");
        ASSERT_TRUE(s.waitKeysTaken()) << "Esc q typed together was taken as q: " << s.exitStatus().value_or(-1);
        EXPECT_FALSE(s.exitStatus()) << "Esc q typed together was taken as q";
        s.send("\x1b");
        s.pump(500);
        s.send("q");
        EXPECT_TRUE(exitedWith(s.waitExit(), 0)) << "Esc, a pause, q: q was lost";
    }
    {
        TempDir dir;
        PtySession s(withInterpreter(dir, recorder(dir)));
        ASSERT_TRUE(s.waitForScreen("start-screen")) << shown(s);
        s.send("2i r");
        ASSERT_TRUE(s.waitForScreen("action-page-1")) << shown(s);
        // A round whose two writes this test could not get out within the
        // escape time (a loaded machine) may rightly read as Esc, [ and A: A
        // then reads release A once. Only such rounds may run a line.
        int late = 0;
        for (int i = 0; i < 5; ++i) {
            const auto sent = std::chrono::steady_clock::now();
            s.send("\x1b");
            std::this_thread::sleep_for(5ms);
            s.send("[A");
            if (std::chrono::steady_clock::now() - sent >= 40ms) ++late;
            s.pump(100);
        }
        for (const char* key : {"[[A", "[[B", "[[D", "[[E", "[23$", "\x1b[A"}) {
            s.send(std::string("\x1b") + key);
            s.pump(100);
        }
        s.send("b");
        EXPECT_TRUE(s.waitForScreen("browse-page-1")) << shown(s);
        const std::string lines = fs::exists(dir / "lines") ? readText(dir / "lines") : "";
        std::string expected;
        for (int i = 0; i < late; ++i) expected += "pkunzip prod -cm prod1\n";
        if (late == 0) EXPECT_EQ(lines, "");
        else EXPECT_TRUE(lines.size() <= expected.size() && expected.compare(0, lines.size(), lines) == 0) << lines;
    }
}

// Keys the start screen does not take, each typed on its own and waited for
// until it is read: nothing is written, the screen stays the start screen
// with the cursor hidden, and no command line runs.
TEST(Keys, IgnoredKeysChangeNothing) {
    TempDir dir;
    PtySession s(withInterpreter(dir, recorder(dir)));
    ASSERT_TRUE(s.waitForScreen("start-screen")) << shown(s);
    ASSERT_TRUE(s.waitKeysTaken());
    EXPECT_FALSE(s.screen().cursorVisible());
    const std::vector<std::pair<const char*, std::string>> keys = {
        {"x", "x"}, {"Space", " "}, {"Up", "\x1b[A"}, {"F1", "\x1bOP"}, {"Esc", "\x1b"}, {"3", "3"}};
    for (const auto& [name, bytes] : keys) {
        const std::size_t mark = s.output().size();
        s.send(bytes);
        ASSERT_TRUE(s.waitKeysTaken()) << name << " was not read";
        EXPECT_EQ(s.output().substr(mark), "") << name << " made qzv write";
        EXPECT_EQ(s.screen().text(), golden("start-screen")) << name;
        EXPECT_FALSE(s.exitStatus()) << name;
    }
    EXPECT_FALSE(fs::exists(dir / "lines")) << readText(dir / "lines");
}

// No standard input on a terminal: the program ends at once with 0 and leaves
// the terminal's mode alone.
TEST(NoKeys, EndAtOnceWithZero) {
    TempDir dir;
    PtyOptions o = withInterpreter(dir, recorder(dir));
    o.keysFromTerminal = false;
    PtySession s(o);
    EXPECT_TRUE(exitedWith(s.waitExit(), 0));
    EXPECT_TRUE(sameMode(s.mode(), s.modeAtStart()));
    EXPECT_TRUE(s.cursorShownLast());
}
