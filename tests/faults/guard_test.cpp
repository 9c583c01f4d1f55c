// Every program that takes the terminal (the browser, the failure prompt,
// the pager, the slide show) on a real pseudo-terminal under a job-control
// shell: a stop and `fg`, the signals that end it, a resize. Afterwards the
// terminal's mode is the caller's, no core file and no process is left, the
// program shows again what it showed, and one key ends it.
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <sstream>

#include "pty_session.hpp"

using namespace qzvfaults;

namespace {

// A folder with the demo kit's archives and the logo pictures.
struct Folder {
    TempDir dir;
    Folder() {
        for (const char* f : {"prod.zip", "show.zip"}) fs::copy_file(fs::path(QZV_DEMO) / "kit" / f, dir / f);
        for (const auto& entry : fs::directory_iterator(QZV_KIT_PICTURES))
            if (entry.path().extension() == ".tif") fs::copy_file(entry.path(), dir / entry.path().filename().string());
    }
    bool coreLeft() const {
        for (const auto& entry : fs::directory_iterator(dir.path))
            if (entry.path().filename().string().rfind("core", 0) == 0) return true;
        return false;
    }
};

struct Program {
    const char* name;
    std::string path;
    std::vector<std::string> args;
    std::string shows;      // written each time it shows what it shows
    bool redrawsOnResize;   // a resize makes it show that again
    std::string key;        // the one key that ends it
    int status;             // its exit status after that key
    bool timed;             // its key wait has a time limit (a picture's time)
};

const Program kPrograms[] = {
    {"browser", QZV_BIN, {}, "GRAPHICS", true, "q", 0, false},
    {"failure prompt", QZV_LIBEXEC "/doscmd", {"/C", "DEL nothere"}, "Press any key to continue . . .", false, "x", 1, false},
    {"pager", QZV_LIBEXEC "/pkunzip", {"prod", "-cm", "helpfile"}, "-- More --", false, "q", 0, false},
    {"slide show", QZV_LIBEXEC "/slide", {"kstlogo"}, "\x1b[1;1H", true, "\x1b", 0, true},
};

enum class Event { StopAndForeground, Quit, Terminate, HangUp, Resize };

bool isRaw(const termios& t) { return !(t.c_lflag & ICANON) && !(t.c_lflag & ECHO); }

}  // namespace

TEST(TerminalGuard, EveryProgramUnderStopSignalsAndResize) {
    const struct {
        const char* what;
        Event event;
        int sig;  // the signal it dies by, 0: none
    } events[] = {{"stop and fg", Event::StopAndForeground, 0},
                  {"SIGQUIT, core files allowed", Event::Quit, SIGQUIT},
                  {"SIGTERM", Event::Terminate, SIGTERM},
                  {"SIGHUP", Event::HangUp, SIGHUP},
                  {"resize", Event::Resize, 0}};
    for (const Program& program : kPrograms) {
        for (const auto& e : events) [&] {
            SCOPED_TRACE(std::string(program.name) + ", " + e.what);
            Folder folder;
            PtyOptions o;
            o.program = program.path;
            o.args = program.args;
            o.cwd = folder.dir.path.string();
            o.env = baseEnv({"SLIDE_SECONDS=60", "SLIDE_GRAPHICS=symbols"});
            o.unlimitedCore = true;
            o.shellTakesTerminal = true;
            PtySession s(o);
            ASSERT_TRUE(s.waitFor([&] { return s.output().find(program.shows) != std::string::npos; }))
                << s.output();
            if (!program.timed) {
                ASSERT_TRUE(s.waitKeysTaken()) << "not waiting for a key";
            }
            std::size_t mark = s.output().size();
            bool showsAgain = false;
            switch (e.event) {
                case Event::StopAndForeground:
                    kill(-s.pid(), SIGTSTP);
                    ASSERT_TRUE(s.waitStopped());
                    EXPECT_TRUE(sameMode(s.mode(), s.modeAtStart())) << "stopped in its own mode";
                    s.pump(50);
                    mark = s.output().size();
                    s.foreground();
                    showsAgain = true;
                    break;
                case Event::Quit:
                case Event::Terminate:
                case Event::HangUp:
                    kill(s.pid(), e.sig);
                    break;
                case Event::Resize:
                    s.resize(30, 100);
                    showsAgain = program.redrawsOnResize;
                    break;
            }
            if (e.sig == 0) {
                if (showsAgain) {
                    EXPECT_TRUE(s.waitFor([&] { return s.output().find(program.shows, mark) != std::string::npos; }))
                        << "not shown again:\n" << s.output().substr(mark);
                }
                if (!program.timed) {
                    ASSERT_TRUE(s.waitKeysTaken()) << "not waiting for a key again";
                }
                EXPECT_TRUE(isRaw(s.mode())) << "not in its own mode again";
                s.send(program.key);
                const auto status = s.waitExit(5000);
                ASSERT_TRUE(status) << "one key did not end it";
                EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == program.status) << *status;
            } else {
                const auto status = s.waitExit();
                ASSERT_TRUE(status);
                EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == e.sig) << *status;
                EXPECT_FALSE(WCOREDUMP(*status)) << "dumped a core";
            }
            EXPECT_TRUE(sameMode(s.mode(), s.modeAtStart())) << "the terminal is not in the caller's mode";
            EXPECT_TRUE(s.waitFor([&] { return s.sessionProcesses().empty(); }, 5000)) << "a process is left";
            EXPECT_FALSE(folder.coreLeft()) << "a core file is left";
        }();
    }
}

// A resize at the pager's prompt: the next page has the new height, and
// its prompt stands on the last row with nothing scrolled away.
TEST(TerminalGuard, ThePagersPageFitsTheTerminalAsItIsWhenThePageBegins) {
    Folder folder;
    PtyOptions o;
    o.program = QZV_LIBEXEC "/pkunzip";
    o.args = {"prod", "-cm", "helpfile"};
    o.cwd = folder.dir.path.string();
    o.env = baseEnv();
    PtySession s(o);
    ASSERT_TRUE(s.waitFor([&] { return s.output().find("-- More --") != std::string::npos; }));
    ASSERT_TRUE(s.waitKeysTaken());
    s.resize(10, 40);
    s.send(" ");
    ASSERT_TRUE(s.waitFor([&] { return s.screen().text().find("-- More --") != std::string::npos; }))
        << s.screen().text();
    ASSERT_TRUE(s.waitKeysTaken());
    const TermModel& screen = s.screen();
    EXPECT_EQ(screen.scrolls(), 0) << screen.text();
    std::vector<std::string> rows;
    std::istringstream lines(screen.text());
    for (std::string line; std::getline(lines, line);) rows.push_back(line);
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows.back().rfind("-- More --", 0), 0u) << screen.text();
    for (std::size_t r = 0; r + 1 < rows.size(); ++r) EXPECT_EQ(rows[r].find("-- More --"), std::string::npos);
    s.send("q");
    EXPECT_TRUE(s.waitExit());
}
