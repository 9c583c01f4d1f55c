// slide asking a scripted terminal what it can show: the real program on a
// pseudo-terminal whose other side answers its questions as a terminal of
// each kind would (or does not), and types keys.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "asan.hpp"
#include "logo.hpp"
#include "pty_session.hpp"
#include "query.hpp"
#include "scripted_terminal.hpp"
#include "term_model.hpp"

namespace {

namespace fs = std::filesystem;
using slidetest::ScriptedTerminal;

constexpr std::string_view kAttributes = "\x1b[c";
constexpr std::string_view kKittyQuery = "\x1b_Gi=31,";
// A sixel picture begins with DCS ... q; a kitty one transmits with a=T.
constexpr std::string_view kSixel = "\x1bP";
constexpr std::string_view kKittyPicture = "a=T";

std::size_t count(const std::string& text, std::string_view what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The threads of process `pid` (0 when it is gone).
std::size_t threadsOf(pid_t pid) {
    const std::string status = qzvfaults::readText("/proc/" + std::to_string(pid) + "/status");
    const std::size_t at = status.find("Threads:");
    return at == std::string::npos ? 0 : std::stoul(status.substr(at + 8));
}

// A folder with two small pictures, red and green, removed at the end.
class Pictures {
public:
    Pictures() {
        std::string tmpl = (fs::temp_directory_path() / "slide-term-XXXXXX").string();
        path = mkdtemp(tmpl.data());
        const qzv::logo::Colour colours[] = {{255, 0, 0}, {0, 255, 0}};
        for (int i = 0; i < 2; ++i) {
            qzv::logo::Image image(64, 35);
            for (int y = 0; y < 35; ++y)
                for (int x = 0; x < 64; ++x) image.set(x, y, colours[i]);
            qzv::logo::writeTiff((path / ("shot" + std::to_string(i + 1) + ".tif")).string(), image);
        }
    }
    ~Pictures() { fs::remove_all(path); }
    fs::path path;
};

// slide's set "shot" on an 80x25 scripted terminal in `dir`, whose size
// tells cells of `cell` pixels (0 x 0: none).
ScriptedTerminal showOn(const fs::path& dir, std::vector<std::string> env, qzv::slide::PixelSize cell) {
    return ScriptedTerminal({QZV_SLIDE, "shot"}, dir, std::move(env), 25, 80, cell.width, cell.height);
}

constexpr qzv::slide::PixelSize kCell{8, 14}, kNoCell{0, 0};


std::vector<std::string> environment() {
    return {"PATH=/usr/bin:/bin", "TERM=xterm-256color", "LC_ALL=C.UTF-8", "SLIDE_SECONDS=60"};
}

// Answers the n-th attributes question with `first` (n = 1) or `second`,
// each once; the rest of a batch is answered by `more`.
std::function<std::string(const std::string&)> answering(std::string first, std::string more, std::string second) {
    auto answered = std::make_shared<std::size_t>(0);
    return [=](const std::string& out) {
        std::string reply;
        const std::size_t asked = count(out, kAttributes);
        while (*answered < asked) {
            ++*answered;
            reply += *answered == 1 ? first : more + second;
        }
        return reply;
    };
}

bool sawCharacters(const std::string& out) {
    return out.find("8;2;255;0;0m") != std::string::npos;  // picture 1, red, as direct colour
}

TEST(AskTerminal, ModeFromTheAnswers) {
    Pictures pictures;
    struct Case {
        const char* what;
        std::string first, more, second;
        qzv::slide::PixelSize sizeCell;  // the cell the terminal's size tells
        std::string_view shows;   // how a picture is written
        std::size_t batches;      // the second batch asked
    };
    const std::string sixel = "\x1b[?63;4c";
    const Case cases[] = {
        {"no answer", "", "", "", kCell, "", 0},
        {"sixel answer, cell size asked", "\x1b[?63;1;2;4;6;9;15;22c", "\x1b[4;350;640t\x1b[6;14;8t",
         "\x1b[?63;1;2;4;6;9;15;22c", kNoCell, kSixel, 1},
        {"kitty answer", "\x1b[?62;c", "\x1b_Gi=31;OK\x1b\\", "\x1b[?62;c", kCell, kKittyPicture, 1},
        {"no pixels", "\x1b[?62;22c", "", "\x1b[?62;22c", kCell, "", 1},
        {"sixel but no size at all", sixel, "", sixel, kNoCell, "", 1},
        // Sizes no real terminal has are no size: characters.
        {"a cell of 65535 x 65535", sixel, "\x1b[6;65535;65535t", sixel, kNoCell, "", 1},
        {"a text area of 65535000 x 65535000", sixel, "\x1b[4;65535000;65535000t", sixel, kNoCell, "", 1},
        {"a cell of the largest int", sixel, "\x1b[6;2147483647;2147483647t", sixel, kNoCell, "", 1},
        {"kitty with cells of 1000 pixels", "\x1b[?62;c", "\x1b_Gi=31;OK\x1b\\\x1b[6;1000;1000t", "\x1b[?62;c",
         kNoCell, "", 1},
        {"a cell of 75 x 150", sixel, "\x1b[6;150;75t", sixel, kNoCell, "", 1},
        {"the window's cells of 800 x 2000, no answer of a size", sixel, "", sixel, {800, 2000}, "", 1},
        // The largest real cell, where the window's size says none.
        {"a cell of 64 x 128", sixel, "\x1b[6;128;64t", sixel, {500, 1}, kSixel, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedTerminal term = showOn(pictures.path, environment(), c.sizeCell);
        term.answer = answering(c.first, c.more, c.second);
        const bool pixels = !c.shows.empty();
        ASSERT_TRUE(term.runUntil([&](const std::string& out) {
            return pixels ? out.find(c.shows) != std::string::npos : sawCharacters(out);
        }));
        term.send("\x1b");  // Esc ends the show
        const auto status = term.exit();
        ASSERT_TRUE(status);
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
        const std::string& out = term.output();
        EXPECT_EQ(count(out, kKittyQuery), c.batches);
        // The first question, the second batch, and the fence at the end.
        EXPECT_EQ(count(out, kAttributes), 2 + c.batches);
        // The one picture shown, as the mode draws it, then cleared away.
        EXPECT_EQ(count(out, kSixel), c.shows == kSixel ? 1u : 0u);
        EXPECT_EQ(count(out, kKittyPicture), c.shows == kKittyPicture ? 1u : 0u);
        EXPECT_EQ(sawCharacters(out), !pixels);
        if (c.shows == kKittyPicture) {
            EXPECT_NE(out.find("\x1b_Ga=d\x1b\\"), std::string::npos) << "kitty picture left on";
        }
        const std::string_view leave = "\x1b[2J\x1b[?25h\x1b[?1049l";  // erased, cursor shown, main screen
        EXPECT_TRUE(out.size() >= leave.size() && out.compare(out.size() - leave.size(), leave.size(), leave) == 0);
    }
}

TEST(AskTerminal, AnswersInPiecesAndKeysAmongThem) {
    Pictures pictures;
    const std::string sixel = "\x1b[?63;4c";
    const std::string cell = "\x1b[6;14;8t";
    struct Case {
        const char* what;
        std::string first, second;
        int pauseMs;
        std::size_t pictures;  // drawn before the Esc: 2 when a typed key went on
    };
    const Case cases[] = {
        // Each byte read on its own.
        {"split over reads", sixel, cell + sixel, 2, 1},
        // A key typed at once after each answer is a key: on to the second picture.
        {"a key after the answer", sixel + "x", cell + sixel, 0, 2},
        {"a key after the last answer", sixel, cell + sixel + " ", 0, 2},
        // Broken answers: neither an answer nor a key; characters after the time.
        {"garbage", "\x1b[?62;\x01\x1b[?;\x1b_Gjunk", "", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedTerminal term = showOn(pictures.path, environment(), kNoCell);
        auto answered = std::make_shared<std::size_t>(0);
        term.answer = [&term, &c, answered](const std::string& out) {
            const std::size_t asked = count(out, kAttributes);
            while (*answered < asked) {
                ++*answered;
                term.send(*answered == 1 ? c.first : c.second, c.pauseMs);
            }
            return std::string();
        };
        const bool pixels = c.second != "";
        ASSERT_TRUE(term.runUntil([&](const std::string& out) {
            return pixels ? count(out, kSixel) >= c.pictures : sawCharacters(out);
        }));
        term.send("\x1b");
        ASSERT_TRUE(term.exit());
        const std::string& out = term.output();
        if (pixels) {
            EXPECT_EQ(count(out, kSixel), c.pictures);
        } else {
            EXPECT_TRUE(sawCharacters(out));
            EXPECT_EQ(out.find("8;2;0;255;0m"), std::string::npos) << "the second picture shown";
        }
    }
}

// How a terminal answers: the first attributes question with `first`, each
// later one (the second batch, the fence) with `later`, `laterMs` late.
struct Answering {
    const char* what;
    std::string first, later;
    int laterMs;
};

// Terminals whose answers come late, in great number or at great length.
std::vector<Answering> unrulyTerminals() {
    const std::string attributes = "\x1b[?62;22c";  // no pixels: the pictures in characters
    std::string many;
    for (int i = 0; i < 2000; ++i) many += attributes;
    return {
        {"answers 2.5 s late", attributes, "\x1b_Gi=31;OK\x1b\\\x1b[6;14;8t" + attributes, 2500},
        {"2 000 answers", many, attributes, 0},
        {"a 1 MB string", attributes, "\x1b_G" + std::string(1 << 20, 'A') + "\x1b\\" + attributes, 0},
        {"a 1 MB report", attributes, "\x1b[?" + std::string(1 << 20, '1') + "c" + attributes, 0},
    };
}

// Answers `term` as `how` says; `sendDue()` sends what is due, true when
// nothing more is to come.
class Answerer {
public:
    Answerer(ScriptedTerminal& term, const Answering& how) : term_(term), how_(how) {
        term.answer = [this](const std::string& out) {
            for (const std::size_t asked = count(out, kAttributes); asked_ < asked; ++asked_) {
                const auto at = std::chrono::steady_clock::now() + std::chrono::milliseconds(asked_ == 0 ? 0 : how_.laterMs);
                due_.push_back({at, asked_ == 0 ? how_.first : how_.later});
            }
            sendDue();
            return std::string();
        };
    }
    bool sendDue() {
        const auto now = std::chrono::steady_clock::now();
        while (!due_.empty() && due_.front().first <= now) {
            const std::string bytes = std::move(due_.front().second);
            due_.erase(due_.begin());
            term_.send(bytes);
        }
        return due_.empty();
    }

private:
    ScriptedTerminal& term_;
    const Answering& how_;
    std::size_t asked_ = 0;
    std::vector<std::pair<std::chrono::steady_clock::time_point, std::string>> due_;
};

// Whatever a terminal answers, however late, many or long: the show goes on
// as if the answers had not come (each picture drawn once, none skipped), and
// once slide has ended and every answer has been sent, none is left for the
// program that reads the terminal next.
TEST(AskTerminal, NoAnswerOutlivesTheShow) {
    Pictures pictures;
    const std::string script = std::string(QZV_SLIDE) + " shot; s=$?; stty -icanon -echo; echo slide-ended=$s; exec sleep 60";
    std::vector<std::string> env = environment();
    env.back() = "SLIDE_SECONDS=0.2";
    for (const Answering& how : unrulyTerminals()) {
        SCOPED_TRACE(how.what);
        ScriptedTerminal term({"/bin/sh", "-c", script}, pictures.path, env, 25, 80);
        Answerer answerer(term, how);
        ASSERT_TRUE(term.runUntil([&](const std::string& out) {
            return answerer.sendDue() && out.find("slide-ended=") != std::string::npos;
        })) << "slide did not end";
        const std::string& out = term.output();
        EXPECT_NE(out.find("slide-ended=0"), std::string::npos);
        EXPECT_EQ(count(out, "\x1b[1;1H"), 2u) << "not each picture once";
        EXPECT_NE(out.find("8;2;0;255;0m"), std::string::npos) << "the second picture not shown";
        EXPECT_EQ(term.unread(), 0) << "answers left for the next reader";
    }
}

// The same terminals through the browser's logo show: the show ends on the
// main menu, and stays there once every answer has been sent: I then opens
// the how-to screen (an answer's letters taken as keys would have moved the
// browser on, where I does not).
TEST(ThroughTheBrowser, LogoShowEndsOnTheMainMenuWhateverTheTerminalAnswers) {
    Pictures kit;
    for (const char* archive : {"prod.zip", "show.zip"})
        fs::copy_file(fs::path(QZV_DEMO) / "kit" / archive, kit.path / archive);
    const std::vector<std::string> env = {"PATH=/usr/bin:/bin", "HOME=/tmp", "TERM=xterm-256color", "LC_ALL=C.UTF-8",
                                          "SLIDE_SECONDS=0.2"};
    const std::string menu = "Quit: stop and return to DOS";
    for (const Answering& how : unrulyTerminals()) {
        SCOPED_TRACE(how.what);
        ScriptedTerminal term({QZV_BIN}, kit.path, env, 25, 80);
        Answerer answerer(term, how);
        ASSERT_TRUE(term.runUntil([](const std::string& out) { return out.find("GRAPHICS") != std::string::npos; }));
        term.send("1");
        ASSERT_TRUE(term.runUntil([&](const std::string& out) {
            const std::size_t left = out.rfind("\x1b[?1049l");
            return answerer.sendDue() && left != std::string::npos && out.find(menu, left) != std::string::npos;
        })) << "the show did not end on the main menu";
        // The browser paints its screen whole after the show: replayed from there.
        const std::size_t repaint = term.output().rfind("\x1b[?1049l") + std::string_view("\x1b[?1049l").size();
        term.send("I");
        EXPECT_TRUE(term.runUntil([&](const std::string& out) {
            qzv::testing::TermModel screen;
            screen.feed(std::string_view(out).substr(repaint));
            return screen.text().find("HOW TO USE THIS PROGRAM") != std::string::npos;
        })) << "not on the main menu once the answers came";
        term.send("xQ");
        const auto status = term.exit();
        ASSERT_TRUE(status) << "Q did not quit";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    }
}

// Keys, a resize, a stop and a continue, and a signal, in pixel mode as in
// character mode: each draws what it should, and the terminal is in its own
// mode whenever slide is not running. slide runs as the job of a small
// job-control shell, so that Ctrl-Z's stop really stops it.
TEST(ShowOnTerminal, KeysResizeStopAndSignalsInEveryMode) {
    Pictures pictures;
    qzvfaults::writeScript(pictures.path / "show", std::string("exec ") + QZV_SLIDE + " shot");
    struct Case {
        const char* mode;
        std::string_view drawn;    // written once each time a picture is drawn
        std::string_view resized;  // where the picture goes on 100x30 (80x25: column 13)
        std::string_view green;    // in the second picture's drawing, not in the first's
    };
    // 100x30 of 8x14: 29 usable rows, at 4:3 67 columns, from column 17; a
    // sixel picture of 29 rows of 14 would spill into the last: 28 rows, 65
    // columns, from column 18.
    const Case cases[] = {{"sixel", kSixel, "\x1b[1;18H", ";2;0;100;0"},
                          {"kitty", kKittyPicture, "\x1b[1;17H", "AP8A/wD/"},
                          {"symbols", "\x1b[1;1H", "\x1b[1;1H", "8;2;0;255;0m"}};
    const std::string leave = "\x1b[?25h\x1b[?1049l";  // cursor shown, main screen
    auto endsWithLeave = [&](const std::string& out) {
        return out.size() >= leave.size() && out.compare(out.size() - leave.size(), leave.size(), leave) == 0;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        qzvfaults::PtyOptions options;
        options.program = (pictures.path / "show").string();
        options.cwd = pictures.path.string();
        options.env = qzvfaults::baseEnv({"SLIDE_SECONDS=60", std::string("SLIDE_GRAPHICS=") + c.mode});
        options.cellWidth = 8;
        options.cellHeight = 14;
        qzvfaults::PtySession term(options);
        auto drawnTimes = [&](std::size_t n) {
            return term.waitFor([&] { return count(term.output(), c.drawn) >= n; });
        };
        ASSERT_TRUE(drawnTimes(1));
        // Forced, with the cell size known from the terminal: nothing asked.
        EXPECT_EQ(count(term.output(), kAttributes), 0u);

        const std::size_t beforeResize = term.output().size();
        term.resize(30, 100);
        ASSERT_TRUE(drawnTimes(2)) << "not drawn again after a resize";
        EXPECT_NE(term.output().find(c.resized, beforeResize), std::string::npos);

        // The stop may come while the picture is still being written.
        kill(term.pid(), SIGTSTP);
        ASSERT_TRUE(term.waitStopped());
        EXPECT_TRUE(qzvfaults::sameMode(term.mode(), term.modeAtStart())) << "stopped in raw mode";
        // What slide wrote before it stopped may still be on its way.
        EXPECT_TRUE(term.waitFor([&] { return endsWithLeave(term.output()); })) << "stopped on the show's screen";
        const std::size_t stoppedAt = term.output().size();

        kill(term.pid(), SIGCONT);
        ASSERT_TRUE(drawnTimes(3)) << "not drawn again after a continue";
        EXPECT_EQ(term.mode().c_lflag & (ICANON | ECHO), 0u) << "keys not read raw after a continue";
        const std::string_view enter = "\x1b[?1049h";
        EXPECT_EQ(term.output().compare(stoppedAt, enter.size(), enter), 0)
            << "written on the caller's screen after a continue";

        // The next picture, once: a continue draws the picture again only once.
        term.send("x");
        ASSERT_TRUE(term.waitFor([&] { return term.output().find(c.green, stoppedAt) != std::string::npos; }));

        kill(term.pid(), SIGTERM);
        const auto status = term.waitExit();
        ASSERT_TRUE(status);
        EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << *status;
        EXPECT_TRUE(qzvfaults::sameMode(term.mode(), term.modeAtStart()));
        EXPECT_TRUE(endsWithLeave(term.output()));
        EXPECT_EQ(count(term.output(), c.drawn), 4u);
    }
}

// An abort inside a library, or sent from outside, ends the show by that
// signal with the terminal given back: its mode as before, the main screen
// back, the cursor shown. GLib aborts with SIGTRAP when an allocation fails:
// a sixel picture of the largest cells wants more than 128 MiB of address
// space leave.
TEST(ShowOnTerminal, AnAbortGivesTheTerminalBack) {
    Pictures pictures;
    struct Case {
        const char* what;
        const char* limit;  // the shell's ulimit before slide starts
        int sent;           // sent once a picture is drawn; 0: none
        int dies;
    };
    const Case cases[] = {
        {"GLib cannot allocate", "ulimit -v 131072 && ", 0, SIGTRAP},
        {"SIGABRT", "", SIGABRT, SIGABRT},
        {"SIGTRAP", "", SIGTRAP, SIGTRAP},
    };
    const std::string leave = "\x1b[?25h\x1b[?1049l";  // cursor shown, main screen
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
#ifdef QZV_TEST_ASAN
        if (c.sent == 0) continue;  // AddressSanitizer cannot run under the limit
#endif
        qzvfaults::writeScript(pictures.path / "show", std::string(c.limit) + "exec " + QZV_SLIDE + " shot");
        qzvfaults::PtyOptions options;
        options.program = (pictures.path / "show").string();
        options.cwd = pictures.path.string();
        options.env = qzvfaults::baseEnv({"SLIDE_SECONDS=60", "SLIDE_GRAPHICS=sixel"});
        options.cellWidth = 64;
        options.cellHeight = 128;
        qzvfaults::PtySession term(options);
        if (c.sent != 0) {
            ASSERT_TRUE(term.waitFor([&] { return count(term.output(), kSixel) >= 1; }));
            kill(term.pid(), c.sent);
        }
        const auto status = term.waitExit();
        ASSERT_TRUE(status);
        EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == c.dies) << *status << "\n" << term.output();
        EXPECT_TRUE(qzvfaults::sameMode(term.mode(), term.modeAtStart())) << "left in raw mode";
        // What slide wrote last may still be on its way when its end is seen.
        // The main screen comes back after the last time the show's screen
        // was taken (a second thread's dying words may follow it; under load
        // the allocation may fail before the show's screen is taken at all).
        EXPECT_TRUE(term.waitFor([&] {
            const std::string& out = term.output();
            const auto entered = out.rfind("\x1b[?1049h");
            if (entered == std::string::npos) return c.sent == 0;
            const auto left = out.rfind(leave);
            return left != std::string::npos && left > entered;
        })) << "left on the show's screen";
    }
}

// The largest sizes a terminal may report, within the web sessions' 512 MiB
// of address space: cells of 64 x 128 pixels in sixel and kitty, and a
// terminal of 2000 x 1000 characters; each picture drawn.
TEST(ShowOnTerminal, TheLargestSizesWithinTheWebSessionsLimit) {
#ifdef QZV_TEST_ASAN
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
#endif
    Pictures pictures;
    qzvfaults::writeScript(pictures.path / "show", std::string("ulimit -v 524288 && exec ") + QZV_SLIDE + " shot");
    struct Case {
        const char* mode;
        int rows, columns, cellWidth, cellHeight;
        std::string_view drawn;
    };
    const Case cases[] = {
        {"sixel", 25, 80, 64, 128, kSixel},
        {"kitty", 25, 80, 64, 128, kKittyPicture},
        {"symbols", 1000, 2000, 0, 0, "8;2;0;255;0m"},  // the second picture, green
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        qzvfaults::PtyOptions options;
        options.program = (pictures.path / "show").string();
        options.cwd = pictures.path.string();
        options.env = qzvfaults::baseEnv({"SLIDE_SECONDS=0", std::string("SLIDE_GRAPHICS=") + c.mode});
        options.rows = c.rows;
        options.cols = c.columns;
        options.cellWidth = c.cellWidth;
        options.cellHeight = c.cellHeight;
        qzvfaults::PtySession term(options);
        const auto status = term.waitExit(60000);
        ASSERT_TRUE(status);
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
        const std::size_t shown = c.mode == std::string_view("symbols") ? 1u : 2u;
        EXPECT_TRUE(term.waitFor([&] { return count(term.output(), c.drawn) >= shown; })) << "not every picture drawn";
    }
}

// The kit's pictures in sixel under a limit on the address space, as a web
// session has one: every picture drawn, on any number of processors. Each
// of libchafa's threads takes a malloc arena that reserves 64 MiB, so a
// thread per processor ran out of room on a machine with many (GLib
// aborted the show). glibc gives a thread an arena of its own only when no
// arena of an ended thread is free, so a show reserves as many as the most
// threads alive at one moment, which varies from draw to draw: four
// pictures seldom reached the limit, a hundred draws always do.
TEST(ShowOnTerminal, KitPicturesInSixelWithinAnAddressSpaceLimit) {
#ifdef QZV_TEST_ASAN
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
#endif
    Pictures kit;
    constexpr int kRounds = 25;
    std::size_t pictures = 0;
    for (const auto& entry : fs::directory_iterator(QZV_KIT_PICTURES)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".tif" || name.rfind("kstlogo", 0) != 0) continue;
        for (int round = 0; round < kRounds; ++round) {
            const std::string copy = "kstlogo" + std::string(1, static_cast<char>('a' + round)) + name.substr(7);
            fs::copy_file(entry.path(), kit.path / copy);
            ++pictures;
        }
    }
    ASSERT_GT(pictures, 0u);
    // 256 MiB: room for the show with a few threads, not for one per
    // processor where there are many.
    qzvfaults::writeScript(kit.path / "show", std::string("ulimit -v 262144 && exec ") + QZV_SLIDE + " kstlogo");
    qzvfaults::PtyOptions options;
    options.program = (kit.path / "show").string();
    options.cwd = kit.path.string();
    options.env = qzvfaults::baseEnv({"SLIDE_SECONDS=0", "SLIDE_GRAPHICS=sixel"});
    options.cellWidth = 8;
    options.cellHeight = 14;
    qzvfaults::PtySession term(options);
    // The threads alive at once, sampled as it draws: the main one, libchafa's
    // two and GLib's thread-pool spawner, whatever the number of processors.
    std::size_t mostThreads = 0;
    term.waitFor([&] {
        mostThreads = std::max(mostThreads, threadsOf(term.pid()));
        return term.exitStatus().has_value();
    });
    const auto status = term.waitExit();
    ASSERT_TRUE(status);
    EXPECT_LE(mostThreads, 4u) << "threads at once";
    const std::string& out = term.output();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status << "\n" << out.substr(out.size() > 2000 ? out.size() - 2000 : 0);
    EXPECT_EQ(count(term.output(), kSixel), pictures);
}

// Through the browser, as the logo show runs: a terminal that answers the
// second batch slowly, its kitty answer a refusal holding an 'i', gets the
// four pictures in sixel, and no byte of an answer reaches the browser as
// keys ('i' would open the how-to screen, where Q does not quit).
TEST(ThroughTheBrowser, LogoShowInPixelsLeavesNoAnswerBehind) {
    Pictures kit;  // a folder of its own; the show's pictures come from show.zip
    for (const char* archive : {"prod.zip", "show.zip"})
        fs::copy_file(fs::path(QZV_DEMO) / "kit" / archive, kit.path / archive);
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "HOME=/tmp", "TERM=xterm-256color", "LC_ALL=C.UTF-8",
                                    "SLIDE_SECONDS=0.2"};
    ScriptedTerminal term({QZV_BIN}, kit.path, env, 25, 80);
    std::size_t answered = 0;
    term.answer = [&](const std::string& out) {
        for (; answered < count(out, kAttributes); ++answered) {
            if (answered % 2 == 0) {
                term.send("\x1b[?63;4c");
            } else {
                term.send("\x1b_Gi=31;EINVAL:unsupported\x1b\\\x1b[6;14;8t\x1b[?63;4c", 3);
            }
        }
        return std::string();
    };
    ASSERT_TRUE(term.runUntil([](const std::string& out) { return out.find("GRAPHICS") != std::string::npos; }));
    term.send("1");
    const std::string menu = "Quit: stop and return to DOS";
    ASSERT_TRUE(term.runUntil([&](const std::string& out) {
        const std::size_t last = out.rfind(kSixel);
        return count(out, kSixel) == 4 && out.find(menu, last) != std::string::npos;
    })) << "the show did not end on the main menu";
    EXPECT_EQ(count(term.output(), kAttributes), 3u);  // asked once a show, and fenced
    term.send("Q");
    const auto status = term.exit();
    ASSERT_TRUE(status) << "Q did not quit: the browser is on another screen";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
}

}  // namespace
