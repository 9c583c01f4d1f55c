// The whole-process benchmark: qzv, the floors and the menu tools of today on
// the same 80x25 pseudo-terminal in one run, and one table of medians,
// ratios and goals.
//
//   qzvbench BUILD_DIR [RUNS]
//
// Timing runs are untraced; a few further runs under strace count the write
// calls on the terminal and the programs each key starts (strace's own cost
// then does not touch the times).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "cell_text.hpp"
#include "memory_ports.hpp"
#include "minimum.hpp"
#include "pty.hpp"
#include "screens/flow.hpp"
#include "trace.hpp"
#include "term_model.hpp"

// Runs each program repeatedly on a pseudo-terminal, keeps the raw runs in a Measured and takes
// medians only when a table or goal asks for them. main fixes the order: setUp finds the build,
// contenders lists the programs, the untraced runs come before the traced ones, and byName then
// hands out pointers into the finished vector. The print functions write their tables at once,
// while the goals gather in one vector that is printed last. A negative time means that nothing
// came: median drops it, and ms and ratio show it as a dash.
extern char** environ;

namespace {

using bench::KeyStep;
using bench::Picture;
using bench::Program;
using bench::Run;

const std::string kEsc = "\x1b";
const std::string kDown = "\x1b[B";  // arrow down as xterm sends it
const std::string kUp = "\x1b[A";
// A pause longer than this inside a frame would cut it in two and credit the rest to the next key.
// It does not bound the wait for a first byte, which is 3000 ms for an answered key, so a lone Esc
// that is answered after 50 ms is still caught.
constexpr double kQuietMs = 40;      // no output for this long: the frame is complete
// An odd number, so the median write count is a whole number when each traced run completes. The
// progress message in main spells the number out and has to change with it.
constexpr int kTracedRuns = 3;

// Takes its own copy, because it filters and sorts. Negative entries stand for "never came" and
// are dropped first, so {5, -1, 3, 4} gives 4, the middle of {3, 4, 5}; an even count gives the
// mean of the middle two. With nothing left the result is -1, which callers pass on as "no
// figure".
double median(std::vector<double> v) {
    v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return x < 0; }), v.end());
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Asks for execute permission, so a file that is there but cannot be run counts as absent.
bool exists(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

std::string fmt(const char* format, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}
// Two decimals below 10 ms, one from there on: 3.456 prints as 3.46 and 34.56 as 34.6.
std::string ms(double v) { return v < 0 ? "-" : fmt(v < 10 ? "%.2f" : "%.1f", v); }
// The test on b keeps a zero or missing base from being divided by; a missing a would otherwise
// print as a negative ratio.
std::string ratio(double a, double b) { return a < 0 || b <= 0 ? "-" : fmt("%.2fx", a / b); }

// ---- What was measured, per program ----

struct Measured {
    std::string name;
    Program program;
    // Holds the failed runs too, in the order they were made; pick passes over them. Traced runs
    // are not put here, so their slower times never reach a median.
    std::vector<Run> runs;
    // From the traced runs: write calls on the terminal for the first frame
    // and for each key; programs started by each key.
    std::optional<double> firstWrites;
    // One median per key of the script, in script order. Stays empty when no traced run completed,
    // so readers check its size before they index it.
    std::vector<double> keyWrites;
    // One list per key and a last one for the leaving key. Empty as a whole until measure has been
    // called with tracing, which is how the report tells "not counted" from "none started".
    std::vector<std::vector<std::string>> keyExecs;
    // The first failure among the untraced runs. It is printed beside the program's row even if
    // the other runs went well.
    std::string error;

    double firstMs() const { return pick([](const Run& r) { return r.firstMs; }); }
    double firstBytes() const { return pick([](const Run& r) { return static_cast<double>(r.first.size()); }); }
    double exitMs() const { return pick([](const Run& r) { return r.exitMs; }); }
    double peakKib() const { return pick([](const Run& r) { return static_cast<double>(r.peakKib); }); }
    // Indexing is within bounds because pick hands over only runs that are ok, and a run is ok
    // only when it has one time for each key of the script. The script must therefore not change
    // once runs have been recorded.
    double keyMs(std::size_t i) const { return pick([i](const Run& r) { return r.keyMs[i]; }); }
    double keyBytes(std::size_t i) const {
        return pick([i](const Run& r) { return static_cast<double>(r.keyBytes[i].size()); });
    }
    // The median over the keys `which` of their medians.
    double overKeys(const std::function<double(std::size_t)>& f, const std::function<bool(std::size_t)>& which) const {
        // A key that was never answered has a median time of -1 and falls out in the outer median.
        // Its byte count is 0, not negative, so it would count there unless `which` leaves it out.
        std::vector<double> v;
        for (std::size_t i = 0; i < program.keys.size(); ++i)
            if (which(i)) v.push_back(f(i));
        return median(v);
    }
    // The one way from the runs to a figure: f is applied to the runs that completed, and the
    // median is taken of the results. With no complete run it gives -1.
    double pick(const std::function<double(const Run&)>& f) const {
        std::vector<double> v;
        for (const Run& r : runs)
            if (r.ok) v.push_back(f(r));
        return median(v);
    }
};

// The program sees these variables and none of the caller's, so a run does not depend on the shell
// it was started from. The fixed TERM and UTF-8 locale put the programs on the same terminal type
// and character set.
std::vector<std::string> baseEnv(const std::string& home) {
    return {"PATH=/usr/bin:/bin", "HOME=" + home, "TERM=xterm-256color", "LANG=C.UTF-8", "LC_ALL=C.UTF-8"};
}

// Adds `runs` untraced runs to those already there, so callers can interleave programs by asking
// for one at a time. With runs = 0 and traced = true it only fills in the write counts and the
// started programs.
void measure(Measured& m, int runs, bool traced) {
    for (int i = 0; i < runs; ++i) {
        Run r = bench::runOnPty(m.program, kQuietMs);
        if (!r.ok && m.error.empty()) m.error = r.error;
        m.runs.push_back(std::move(r));
    }
    if (!traced) return;
    std::vector<double> first;
    std::vector<std::vector<double>> perKey(m.program.keys.size());
    // One entry more than there are keys, for the leaving key.
    m.keyExecs.assign(m.program.keys.size() + 1, {});
    // The process id keeps two benchmarks running at once from writing to the same log.
    const std::string log = "/tmp/qzvbench-trace-" + std::to_string(getpid());
    for (int i = 0; i < kTracedRuns; ++i) {
        // The program runs as strace's child, so -f is needed to follow it and what it starts in
        // turn. -ttt stamps events with wall-clock time, the clock of keySentWallMs, and -y adds
        // the paths behind the descriptors.
        const Run r = bench::runOnPty(m.program, kQuietMs,
                                      {"/usr/bin/strace", "-f", "-qq", "-ttt", "-y", "-e", "trace=write,writev,execve", "-o", log});
        if (!r.ok) continue;
        const auto events = bench::readTrace(log);
        // Window k: before key 0 (k = 0), then from key k-1's write to the next.
        const auto& sent = r.keySentWallMs;
        // In a complete run `sent` holds the script's keys and the leaving key, so n keys give n +
        // 2 windows: before the first key, one after each key, and one after the leaving key.
        std::vector<double> writes(sent.size() + 1, 0);
        std::vector<std::vector<std::string>> execs(sent.size() + 1);
        for (const auto& e : events) {
            // The window is the number of keys sent at or before the event. With keys sent at 100,
            // 200 and 300, an event at 150 has one key behind it and lands in window 1, the answer
            // to key 0; an event at exactly 200 already belongs to window 2.
            const std::size_t k = static_cast<std::size_t>(std::upper_bound(sent.begin(), sent.end(), e.wallMs) - sent.begin());
            if (e.kind == bench::TraceEvent::Kind::Write) writes[k] += 1;
            else execs[k].push_back(e.path);
        }
        first.push_back(writes[0]);
        // Window 0 is the first frame, so key k's writes stand one place further on.
        for (std::size_t k = 0; k < perKey.size(); ++k) perKey[k].push_back(writes[k + 1]);
        // The started programs are listed from the first traced run alone, since lists of names
        // have no median. The later runs add only to the write counts.
        if (i == 0)
            for (std::size_t k = 0; k + 1 < execs.size() && k < m.keyExecs.size(); ++k) m.keyExecs[k] = execs[k + 1];
    }
    unlink(log.c_str());
    // Without a complete traced run firstWrites stays unset and keyWrites empty, and the tables
    // show a dash instead of a zero.
    if (first.empty()) return;
    m.firstWrites = median(first);
    for (auto& k : perKey) m.keyWrites.push_back(median(k));
}

// ---- The journey's pictures, from the flow itself ----

qzv::Key modelKey(const std::string& bytes) {
    // Sequences of several bytes, such as the arrows, become a key without a character. A lone Esc
    // is a single byte and goes through as the character 0x1b.
    if (bytes.size() > 1) return qzv::Key::noCharacter();
    return qzv::Key::character(static_cast<std::uint8_t>(bytes[0]));
}

// Turns the flow's grid, which counts rows and columns from 1, into the yardstick's picture, which
// counts from 0. The two sizes have to agree, since the loops run over the grid's and index the
// picture.
Picture pictureOf(const qzv::Grid& grid) {
    Picture p;
    for (int r = 1; r <= qzv::kRows; ++r)
        for (int c = 1; c <= qzv::kColumns; ++c) p[r - 1][c - 1] = qzv::cellText(grid.at(r, c), qzv::Glyphs::utf8());
    return p;
}

// The picture before the keys and after each answered key (others: the last).
std::vector<Picture> journeyPictures(const Program& program) {
    // The keys are queued before the flow starts, because runProgram takes them from the keyboard
    // and returns only when it is done. The frames are then read back from the display in the
    // order they were shown.
    qzv::testing::MemoryDisplay display;
    qzv::testing::ScriptKeyboard keyboard;
    for (const KeyStep& k : program.keys) keyboard.press(modelKey(k.bytes));
    qzv::testing::RecordingRunner runner;
    qzv::Console console(display, keyboard);
    qzv::runProgram(console, runner);
    std::vector<Picture> pictures;
    std::size_t frame = 0;
    // The start screen takes the first frame, so the result has one picture more than there are
    // keys: pictures[i] is the screen before key i and pictures[i + 1] the one after it. at()
    // throws if the flow drew nothing.
    pictures.push_back(pictureOf(display.frames.at(frame++)));
    for (const KeyStep& k : program.keys)
        pictures.push_back(k.answers && frame < display.frames.size() ? pictureOf(display.frames[frame++]) : pictures.back());
    return pictures;
}

// Whether qzv's bytes of one run bring a terminal to the expected pictures.
std::string replayCheck(const Run& run, const std::vector<Picture>& pictures) {
    // One model takes the whole run, because each answer holds only changes to the screen the
    // earlier bytes left. The result is empty on a match, otherwise a text naming the first frame
    // that went wrong.
    qzv::testing::TermModel vt;
    auto same = [&](const Picture& p) {
        for (int r = 0; r < bench::kRows; ++r)
            for (int c = 0; c < bench::kCols; ++c)
                if (vt.cell(r + 1, c + 1) != p[r][c]) return false;
        return true;
    };
    // Scrolling counts as a refusal even when the bytes were understood.
    auto take = [&](const std::string& bytes) { return vt.feed(bytes) && vt.scrolls() == 0; };
    // To be called only after take has failed: with no error from the model, the scroll count is
    // the one reason left.
    auto refused = [&] { return vt.error().empty() ? std::string("scrolled") : vt.error(); };
    if (!take(run.first)) return "first frame: " + refused();
    if (!same(pictures[0])) return "first frame differs from the start screen";
    // Needs one picture more than there are keys, as journeyPictures gives. An ignored key is
    // checked too: its picture repeats the one before, so stray bytes that alter the screen are
    // found.
    for (std::size_t i = 0; i < run.keyBytes.size(); ++i) {
        if (!take(run.keyBytes[i])) return "key " + std::to_string(i + 1) + ": " + refused();
        if (!same(pictures[i + 1])) return "key " + std::to_string(i + 1) + ": the screen differs from the flow's";
    }
    return {};
}

// ---- Report ----

struct Goal {
    std::string what;
    bool met;
    std::string figures;
};

void printGoals(const std::vector<Goal>& goals) {
    std::printf("\nGoals\n");
    for (const Goal& g : goals) std::printf("  [%s] %s: %s\n", g.met ? "met" : "NOT met", g.what.c_str(), g.figures.c_str());
}


// Lines of "START END" (monotonic ns) that the trivial interpreter appended.
std::vector<std::pair<double, double>> readStamps(const std::string& file) {
    std::vector<std::pair<double, double>> stamps;
    std::ifstream in(file);
    // Read as whole nanoseconds and divided by a million, which puts the stamps on the millisecond
    // scale of nowMs, so the two can be subtracted. A file that is missing gives an empty list.
    long long a = 0, b = 0;
    while (in >> a >> b) stamps.push_back({static_cast<double>(a) / 1e6, static_cast<double>(b) / 1e6});
    return stamps;
}

// The figure after `key` in the output of the million-move benchmark.
std::string figure(const std::string& text, const std::string& key) {
    // The blank after the key keeps it from matching the start of a longer name. In "flat yes" the
    // key "flat" is found at 0, the value starts at 5 and runs to the end of the line: "yes". A
    // key that is not there gives "?".
    const std::size_t at = text.find(key + " ");
    if (at == std::string::npos) return "?";
    const std::size_t from = at + key.size() + 1;
    return text.substr(from, text.find('\n', from) - from);
}

// ---- The steps of the benchmark ----

struct Setup {
    std::string build, benchDir, kit, home;
    int runs = 25;
    bool traced = false;
};

std::optional<Setup> setUp(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: qzvbench BUILD_DIR [RUNS]\n");
        return std::nullopt;
    }
    // The programs are started in other working directories, where a relative build path would no
    // longer lead to them, so it is made absolute here. realpath allocates the result, which is
    // copied into the Setup and then freed.
    char* resolved = realpath(argv[1], nullptr);
    if (!resolved) {
        std::fprintf(stderr, "qzvbench: no build folder %s\n", argv[1]);
        return std::nullopt;
    }
    Setup s;
    s.build = resolved;
    std::free(resolved);
    // At least 3 runs; text that is not a number reads as 0 and so also becomes 3.
    s.runs = argc > 2 ? std::max(3, std::atoi(argv[2])) : 25;
    s.benchDir = s.build + "/bench";
    s.kit = s.build + "/demo/kit";
    // An array that can be written to, because mkdtemp replaces the six X in place. If no folder
    // can be made, /tmp itself serves as the home.
    char homeTemplate[] = "/tmp/qzvbench-home-XXXXXX";
    s.home = mkdtemp(homeTemplate) ? homeTemplate : "/tmp";
    s.traced = exists("/usr/bin/strace");
    return s;
}

// qzv: start, main menu, how-to left with a lone Esc, pages 1 to 5 and
// back, READ page in and out, back to the main menu, how-to left with an
// arrow, an ignored key, Q.
Program qzvJourney(const Setup& s) {
    // The order of the keys matters beyond this function: escapeGoals reads the Esc at index 2 and
    // the arrow at index 15. A key added or removed before them moves both.
    Program journey{"qzv", {s.build + "/bin/qzv"}, baseEnv(s.home), s.home, {}, {"Q quit", "Q", true}};
    journey.keys = {{"2 main menu", "2"}, {"I how-to", "I"}, {"Esc page 1", kEsc}, {"T page 2", "T"},
                    {"T page 3", "T"},    {"T page 4", "T"}, {"T page 5", "T"},    {"B page 4", "B"},
                    {"B page 3", "B"},    {"B page 2", "B"}, {"B page 1", "B"},    {"R READ page 1", "R"},
                    {"B page 1", "B"},    {"B main menu", "B"}, {"I how-to", "I"}, {"Down page 1", kDown},
                    {"x ignored", "x", false}};
    return journey;
}

// qzv's journey, then the floors and the peers, which make twelve selection
// moves by arrow keys; a program that is not there is left out.
std::vector<Measured> contenders(const Setup& s, const Program& journey) {
    // Six down and six up bring the selection back to where it began, so a list that starts on its
    // first entry is never pushed past an end.
    std::vector<KeyStep> arrows;
    for (int i = 0; i < 6; ++i) arrows.push_back({"Down", kDown});
    for (int i = 0; i < 6; ++i) arrows.push_back({"Up", kUp});
    // The numbers are the box's height, its width and the rows of its list, so the box fits the
    // 25x80 screen and the 14 entries show without scrolling. Each entry is then a tag and its
    // text.
    std::vector<std::string> menu = {"--menu", "Choose one", "22", "70", "14"};
    for (int i = 1; i <= 14; ++i) {
        menu.push_back(std::to_string(i));
        menu.push_back("Press release number " + std::to_string(i));
    }
    std::vector<Measured> all;
    // Looks at the program file before it builds anything, so a tool that is not installed costs a
    // message and a missing row, not failed runs.
    auto add = [&](const std::string& name, std::vector<std::string> args, std::vector<KeyStep> keys, KeyStep leave) {
        if (!exists(args[0])) {
            std::fprintf(stderr, "qzvbench: %s not found, left out\n", args[0].c_str());
            return;
        }
        Measured m;
        m.name = name;
        m.program = {name, std::move(args), baseEnv(s.home), s.home, std::move(keys), std::move(leave)};
        all.push_back(std::move(m));
    };
    {
        // Entered without the check made for the others, so byName always finds qzv and main can
        // follow its pointer untested.
        Measured m;
        m.name = "qzv";
        m.program = journey;
        all.push_back(std::move(m));
    }
    add("floor-raw", {s.benchDir + "/qzv_floor_raw"}, arrows, {"q", "q"});
    add("floor-ncurses", {s.benchDir + "/qzv_floor_curses"}, arrows, {"q", "q"});
    std::vector<std::string> dialog = {"/usr/bin/dialog"}, whiptail = {"/usr/bin/whiptail"};
    dialog.insert(dialog.end(), menu.begin(), menu.end());
    whiptail.insert(whiptail.end(), menu.begin(), menu.end());
    add("dialog", dialog, arrows, {"Enter", "\r"});
    add("whiptail", whiptail, arrows, {"Enter", "\r"});
    return all;
}

// Pointers into the vector given to byName, null for a program that was left out. That vector must
// outlive them and must not grow or move while they are in use.
struct Contenders {
    const Measured* qzv = nullptr;
    const Measured *raw = nullptr, *curses = nullptr, *dialog = nullptr, *whiptail = nullptr;
    // The others, in the order of the tables (those present).
    std::vector<const Measured*> others() const {
        std::vector<const Measured*> v;
        for (const Measured* p : {raw, curses, dialog, whiptail})
            if (p) v.push_back(p);
        return v;
    }
};

Contenders byName(const std::vector<Measured>& all) {
    // Goes by the exact names that contenders gives; a name changed there alone would turn into a
    // null pointer here.
    auto find = [&](const std::string& name) -> const Measured* {
        for (const auto& m : all)
            if (m.name == name) return &m;
        return nullptr;
    };
    return {find("qzv"), find("floor-raw"), find("floor-ncurses"), find("dialog"), find("whiptail")};
}

// Table 1: every program.
void printProgramTable(const std::vector<Measured>& all, int runs, const std::function<bool(std::size_t)>& isMove) {
    char date[64];
    const std::time_t t = std::time(nullptr);
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M", std::localtime(&t));
    std::printf("QZV whole-process benchmark, %s, %d runs each (medians; times in ms)\n\n", date, runs);
    std::printf("%-14s %9s %8s %7s %9s %8s %9s %8s %9s\n", "program", "1st frame", "1st B", "1st wr", "B/move",
                "wr/move", "key->frame", "exit", "peak KiB");
    for (const auto& m : all) {
        // qzv's script also has an ignored key and the timed Esc, which isMove leaves out. The
        // others' scripts hold nothing but moves, so each of their keys counts.
        auto moves = [&](std::size_t i) { return m.name == "qzv" ? isMove(i) : true; };
        double wr = -1;
        if (!m.keyWrites.empty()) {
            std::vector<double> v;
            for (std::size_t i = 0; i < m.keyWrites.size(); ++i)
                if (moves(i)) v.push_back(m.keyWrites[i]);
            wr = median(v);
        }
        std::printf("%-14s %9s %8.0f %7s %9.0f %8s %9s %8s %9.0f%s\n", m.name.c_str(), ms(m.firstMs()).c_str(),
                    m.firstBytes(), m.firstWrites ? fmt("%.0f", *m.firstWrites).c_str() : "-",
                    m.overKeys([&](std::size_t i) { return m.keyBytes(i); }, moves), wr < 0 ? "-" : fmt("%.0f", wr).c_str(),
                    ms(m.overKeys([&](std::size_t i) { return m.keyMs(i); }, moves)).c_str(), ms(m.exitMs()).c_str(),
                    m.peakKib(), m.error.empty() ? "" : ("  (" + m.error + ")").c_str());
    }
}

// Table 2: qzv move by move against the least bytes, and the goals on bytes
// and writes.
void printMoves(const Measured& q, const Program& journey, std::vector<Goal>& goals) {
    const std::vector<Picture> pictures = journeyPictures(journey);
    // One complete run that replays without a difference is enough and ends the loop. Otherwise
    // the text keeps the finding of the last complete run, or this first value if there was none.
    std::string replay = "no complete run";
    for (const Run& r : q.runs)
        if (r.ok && (replay = replayCheck(r, pictures)).empty()) break;
    const double firstMin = static_cast<double>(bench::minimumFirstFrame(pictures[0]));
    std::printf("\nqzv move by move (bytes: qzv's; least: the computed minimum; repaint: the least whole repaint)\n");
    std::printf("%-16s %7s %7s %7s %8s %7s %9s\n", "key", "bytes", "least", "ratio", "repaint", "writes", "key->frame");
    std::printf("%-16s %7.0f %7.0f %7s %8.0f %7s %9s\n", "first frame", q.firstBytes(), firstMin,
                ratio(q.firstBytes(), firstMin).c_str(), firstMin, q.firstWrites ? fmt("%.0f", *q.firstWrites).c_str() : "-",
                ms(q.firstMs()).c_str());
    double worstMoveRatio = 0;
    // Starts out false when nothing was traced, so an uncounted run cannot meet the goal on
    // writes.
    bool overRepaint = false, writesOk = q.firstWrites && *q.firstWrites == 1;
    for (std::size_t i = 0; i < journey.keys.size(); ++i) {
        const double bytes = q.keyBytes(i);
        // The cursor may start wherever suits best, so the least is a lower bound that qzv, whose
        // cursor stands where its last frame left it, may not be able to reach.
        const double least = static_cast<double>(bench::minimumDiff(pictures[i], pictures[i + 1]));
        const double repaint = static_cast<double>(bench::minimumFirstFrame(pictures[i + 1]));
        const double writes = i < q.keyWrites.size() ? q.keyWrites[i] : -1;
        // A key that changes nothing has a least of 0 and no ratio. In its row the ratio column
        // says ok when qzv sent nothing either.
        if (least > 0) worstMoveRatio = std::max(worstMoveRatio, bytes / least);
        if (journey.keys[i].answers && bytes > repaint) overRepaint = true;
        // One write for an answered key and none for an ignored one. An uncounted key has -1,
        // which equals neither and so fails the goal.
        if (writes != (journey.keys[i].answers ? 1 : 0)) writesOk = false;
        std::printf("%-16s %7.0f %7.0f %7s %8.0f %7s %9s\n", journey.keys[i].label.c_str(), bytes, least,
                    least > 0 ? ratio(bytes, least).c_str() : (bytes == 0 ? "ok" : "-"), repaint,
                    writes < 0 ? "-" : fmt("%.0f", writes).c_str(), ms(q.keyMs(i)).c_str());
    }
    std::printf("replay of qzv's bytes on a terminal model: %s\n", replay.empty() ? "every frame as the flow draws it" : replay.c_str());

    goals.push_back({"first-frame bytes within 1.10x the computed minimum", q.firstBytes() <= 1.10 * firstMin,
                     ratio(q.firstBytes(), firstMin) + " (" + fmt("%.0f", q.firstBytes()) + " for " + fmt("%.0f", firstMin) + ")"});
    goals.push_back({"bytes of every move within 1.10x the computed minimum, never more than a repaint",
                     worstMoveRatio <= 1.10 && !overRepaint && replay.empty(),
                     "worst move " + fmt("%.2fx", worstMoveRatio) + (overRepaint ? ", a move over a repaint" : "") +
                         (replay.empty() ? "" : ", replay: " + replay)});
    goals.push_back({"exactly one write per frame shown, none when nothing changed", writesOk,
                     q.firstWrites ? "see the writes column" : "not counted (no strace)"});
}

// The goals that weigh qzv against the raw-write floor: the first frame, the
// key to its frame, the memory.
std::vector<Goal> floorGoals(const Contenders& c, const std::function<bool(std::size_t)>& isMove) {
    const Measured& q = *c.qzv;
    const Measured* raw = c.raw;
    // Either no goals or exactly three, in the order first frame, key, memory. main picks them by
    // position to place the byte goals between them.
    if (!raw) return {};
    auto peerText = [&](const char* what, const std::function<double(const Measured&)>& f) {
        std::string s;
        // The raw floor is among the others and appears in the text as 1.00x.
        for (const Measured* p : c.others()) s += std::string(s.empty() ? "" : ", ") + p->name + " " + ratio(f(*p), f(*raw));
        return std::string(what) + " " + s;
    };
    const double qMove = q.overKeys([&](std::size_t i) { return q.keyMs(i); }, isMove);
    const double fMove = raw->overKeys([&](std::size_t i) { return raw->keyMs(i); }, [](std::size_t) { return true; });
    return {{"first complete frame within 1.2x the raw-write floor", q.firstMs() <= 1.2 * raw->firstMs(),
             "qzv " + ratio(q.firstMs(), raw->firstMs()) + "; " + peerText("to the floor:", [](const Measured& m) { return m.firstMs(); })},
            {"key to last byte of its frame within 1.3x the floor's (moves that run no command)", qMove <= 1.3 * fMove,
             "qzv " + ms(qMove) + " ms, floor " + ms(fMove) + " ms: " + ratio(qMove, fMove)},
            {"peak resident memory within 1.2x the raw-write floor", q.peakKib() <= 1.2 * raw->peakKib(),
             "qzv " + fmt("%.0f", q.peakKib()) + " KiB, " + ratio(q.peakKib(), raw->peakKib()) + "; " +
                 peerText("to the floor:", [](const Measured& m) { return m.peakKib(); })}};
}

// The Esc on the how-to screen (key 3) and the arrow there (key 16).
std::vector<Goal> escapeGoals(const Measured& q) {
    // Counted from 0, so these are the third and sixteenth keys of qzvJourney. The Esc must take
    // at least 50 ms, as an earlier answer would mean the escape time was not waited out, and has
    // 8 ms beyond that for the frame. An arrow that was never answered is -1 and fails its lower
    // bound.
    const double escMs = q.keyMs(2), arrowMs = q.keyMs(15);
    return {{"a lone Esc is a key once the 50 ms escape time has passed, not later", escMs >= 50 && escMs <= 58,
             "Esc to its frame " + ms(escMs) + " ms"},
            {"an escape sequence in one read is one key at once", arrowMs >= 0 && arrowMs < 10,
             "arrow to its frame " + ms(arrowMs) + " ms"}};
}

// Table 3: qzv's ratios to each of the others, and the goal against the
// menu tools.
Goal printPeers(const Contenders& c) {
    const Measured& q = *c.qzv;
    std::printf("\nqzv against the others (ratios of qzv to each)\n");
    std::printf("%-14s %10s %10s %10s\n", "", "1st frame", "peak KiB", "exit");
    for (const Measured* p : c.others())
        std::printf("%-14s %10s %10s %10s\n", p->name.c_str(), ratio(q.firstMs(), p->firstMs()).c_str(),
                    ratio(q.peakKib(), p->peakKib()).c_str(), ratio(q.exitMs(), p->exitMs()).c_str());
    // Both tools must have been measured: with one missing the goal counts as not met, though the
    // other's figures are still shown.
    bool ahead = c.dialog && c.whiptail;
    std::string aheadText;
    for (const Measured* p : {c.dialog, c.whiptail}) {
        if (!p) continue;
        const bool time = q.firstMs() < p->firstMs(), memory = q.peakKib() < p->peakKib();
        ahead = ahead && time && memory;
        // The saving as a share of the tool's figure: 3 ms against 12 ms is 100 * (1 - 0.25), or
        // 75% less. A negative number means that qzv needed more.
        aheadText += p->name + ": first frame " + fmt("%.0f%% less", 100 * (1 - q.firstMs() / p->firstMs())) +
                     ", memory " + fmt("%.0f%% less", 100 * (1 - q.peakKib() / p->peakKib())) + "; ";
    }
    return {"ahead of dialog and whiptail on first-frame time and memory", ahead,
            aheadText.empty() ? "dialog or whiptail not installed" : aheadText};
}

// The actions: READ through the real chain and through a trivial one, with
// their floors and what was measured of them.
struct Actions {
    Measured real, floorRead, trivial;
    std::string stampFile;
    std::vector<std::string> trivialEnv, twoArgs;
    // In milliseconds, one entry per round: from the spawn to the interpreter's own start stamp,
    // the bare interpreter and its program from start to end, and what passes around the
    // interpreter inside a qzv run.
    std::vector<double> bare, twoStarts, share;
    std::size_t keyA = 0;  // the key that runs the line
};

Actions actionPrograms(const Setup& s) {
    Actions a;
    std::vector<std::string> kitEnv = baseEnv(s.home);
    kitEnv.push_back("DOSDRIVE_B=" + s.build + "/demo/drive-b");
    kitEnv.push_back("DOSDRIVE_C=" + s.build + "/demo/drive-c");
    const std::vector<KeyStep> toRead = {{"2", "2"}, {"I", "I"}, {"any key", " "}, {"R", "R"}};
    // The line's key comes right after those that lead to the page, so its index is their count,
    // 4, in both qzv programs.
    a.keyA = toRead.size();
    a.real.name = "qzv READ";
    a.real.program = {"qzv READ", {s.build + "/bin/qzv"}, kitEnv, s.kit, toRead, {"Q", "Q"}};
    a.real.program.keys.push_back({"A first page", "A"});
    // Follows the measured key, so keyA is not the last key here as it is in the trivial program.
    a.real.program.keys.push_back({"q back", "q"});
    a.floorRead.name = "unzip -p, 24 lines";
    // Has no keys: its first output is the whole result, so its firstMs is what READ's key time is
    // weighed against. The archive is named relative to the kit folder it runs in.
    a.floorRead.program = {"floor", {s.benchDir + "/qzv_floor_unzip24", "prod.zip", "prod1"}, baseEnv(s.home), s.kit, {}, {"x", "x"}};
    a.stampFile = s.home + "/stamps";
    a.trivial.name = "qzv trivial";
    a.trivialEnv = baseEnv(s.home);
    a.trivialEnv.push_back("COMSPEC=" + s.benchDir + "/qzv_trivial_interpreter");
    a.trivialEnv.push_back("QZV_BENCH_PROGRAM=" + s.benchDir + "/qzv_trivial_program");
    a.trivialEnv.push_back("QZV_BENCH_STAMPS=" + a.stampFile);
    a.trivial.program = {"qzv trivial", {s.build + "/bin/qzv"}, a.trivialEnv, s.home, toRead, {"Q", "Q"}};
    // Has to stay the last key of this script, because runActions takes the times of the last key
    // as those of the line.
    a.trivial.program.keys.push_back({"A trivial line", "A"});
    a.twoArgs = {s.benchDir + "/qzv_trivial_interpreter", "/C", "x"};
    return a;
}

// Each action and its floor in turn, half as many runs as the programs had,
// then the traced runs.
void runActions(const Setup& s, Actions& a) {
    // Half the runs, rounded down, but never under 3: 25 runs give 12 rounds.
    const int actionRuns = std::max(3, s.runs / 2);
    for (int i = 0; i < actionRuns; ++i) {
        measure(a.real, 1, false);
        measure(a.floorRead, 1, false);
        // The interpreter appends to this file, so it is removed before each run; a single line
        // afterwards then belongs to this run.
        unlink(a.stampFile.c_str());
        measure(a.trivial, 1, false);
        const auto stamps = readStamps(a.stampFile);
        const Run& r = a.trivial.runs.back();
        if (r.ok && stamps.size() == 1) {
            // keySentMs gets no entry for the leaving key, so its last one is the key that ran the
            // line, in step with the last of keyMs. The monotonic clock is used because the stamps
            // are on it.
            const double sent = r.keySentMs.back(), frame = sent + r.keyMs.back();
            // The time before the interpreter starts plus the time after it ends. Sent at 100.0,
            // started at 100.9, ended at 101.5 and the frame complete at 101.7 gives 0.9 + 0.2 =
            // 1.1 ms.
            a.share.push_back((stamps[0].first - sent) + (frame - stamps[0].second));
        }
        // The floor: the trivial interpreter starting the trivial program, bare.
        unlink(a.stampFile.c_str());
        // Taken just before the spawn, so the difference to the interpreter's start stamp is the
        // cost of starting it with no qzv around it.
        const double before = bench::nowMs();
        a.twoStarts.push_back(bench::timeProcess(a.twoArgs, a.trivialEnv));
        const auto own = readStamps(a.stampFile);
        if (own.size() == 1) a.bare.push_back(own[0].first - before);
    }
    if (s.traced) {
        // Runs of 0 add no times, only the trace figures. They come after the loop because traced
        // runs of the trivial program append stamps of their own to the file the loop reads.
        measure(a.real, 0, true);
        measure(a.trivial, 0, true);
    }
}

// Table 4: the actions against their floors, the processes each starts, and
// their goals.
void printActions(const Actions& a, std::vector<Goal>& goals) {
    const std::size_t keyA = a.keyA;
    const double realMs = a.real.keyMs(keyA), floorMs = a.floorRead.firstMs();
    const double trivialMs = a.trivial.keyMs(keyA), twoMs = median(a.twoStarts);
    // qzv's own share: the key to the interpreter's main() and the
    // interpreter's end to the frame, less the bare start of the interpreter.
    const double shareMs = median(a.share) - median(a.bare);
    auto started = [](const Measured& m, std::size_t k) {
        // Gives the count and then the file names without their folders, such as "3: doscmd
        // pkunzip unzip".
        if (k >= m.keyExecs.size()) return std::string("not counted");
        std::string text = std::to_string(m.keyExecs[k].size()) + ":";
        for (const auto& path : m.keyExecs[k]) text += " " + path.substr(path.rfind('/') + 1);
        return text;
    };
    // Only the programs of the line: the interpreter, the extractor and
    // unzip (once: pkunzip reads the archive's directory itself), or the
    // trivial pair; never a shell.
    auto onlyNeeded = [](const Measured& m, std::size_t k, const std::vector<std::string>& needed) {
        // No trace and an empty list both give false: the goal has to be shown by programs that
        // were seen to start.
        if (k >= m.keyExecs.size() || m.keyExecs[k].empty()) return false;
        for (const auto& path : m.keyExecs[k])
            if (std::find(needed.begin(), needed.end(), path.substr(path.rfind('/') + 1)) == needed.end()) return false;
        return true;
    };
    std::printf("%-34s %9s %9s   %s\n", "", "ms", "ratio", "processes started");
    std::printf("%-34s %9s %9s   %s\n", "qzv READ: doscmd, pkunzip, unzip", ms(realMs).c_str(),
                ratio(realMs, floorMs).c_str(), started(a.real, keyA).c_str());
    std::printf("%-34s %9s %9s   %s\n", "floor: unzip -p, 24 lines written", ms(floorMs).c_str(), "1.00x", "2: floor, unzip");
    std::printf("%-34s %9s %9s   %s\n", "qzv, a trivial interpreter", ms(trivialMs).c_str(),
                ratio(trivialMs, twoMs).c_str(), started(a.trivial, keyA).c_str());
    std::printf("%-34s %9s %9s   %s\n", "floor: two bare process starts", ms(twoMs).c_str(), "1.00x", "2");
    std::printf("%-34s %9s\n", "qzv's own share around the line", ms(shareMs).c_str());
    // The test for more than 0 keeps a missing time, which is -1, from passing as a very fast one.
    goals.push_back({"READ through the chain within 1.5x the unzip -p floor", realMs > 0 && realMs <= 1.5 * floorMs,
                     ratio(realMs, floorMs) + " (" + ms(realMs) + " against " + ms(floorMs) + " ms)"});
    goals.push_back({"a line through a trivial interpreter within 1.5x two bare process starts",
                     trivialMs > 0 && trivialMs <= 1.5 * twoMs, ratio(trivialMs, twoMs) + " (" + ms(trivialMs) + " against " + ms(twoMs) + " ms)"});
    goals.push_back({"qzv's own share (key to the interpreter, its end to the frame) under 0.3 ms",
                     shareMs >= 0 && shareMs < 0.3, ms(shareMs) + " ms"});
    goals.push_back({"an action starts only the processes its line needs, never a shell",
                     onlyNeeded(a.real, keyA, {"doscmd", "pkunzip", "unzip"}) &&
                         onlyNeeded(a.trivial, keyA, {"qzv_trivial_interpreter", "qzv_trivial_program"}),
                     "READ " + started(a.real, keyA) + "; trivial " + started(a.trivial, keyA)});
}

// Table 5: the stand-ins' start, with the C++ runtime shared or linked in.
void measureStandInStarts(const Setup& s) {
    std::printf("\nStand-ins' start to end (ms), the C++ runtime as a shared library or linked in\n");
    struct Pair {
        const char* name;
        std::vector<std::string> shared, linked;
        std::vector<double> a, b;
    };
    std::vector<Pair> pairs = {
        // The stand-ins as built link the runtime in; the variants beside the
        // benchmarks keep it shared, for the comparison.
        {"doscmd /C \"\"", {s.benchDir + "/doscmd_shared_runtime", "/C", ""}, {s.build + "/libexec/qzv/doscmd", "/C", ""}, {}, {}},
        {"pkunzip (usage)", {s.benchDir + "/pkunzip_shared_runtime"}, {s.build + "/libexec/qzv/pkunzip"}, {}, {}},
    };
    // The two builds take turns within each round, so a slow spell of the machine weighs on both.
    // A process that could not be started gives -1, which the median leaves out.
    for (int i = 0; i < 2 * s.runs; ++i)
        for (auto& p : pairs) {
            p.a.push_back(bench::timeProcess(p.shared, baseEnv(s.home)));
            p.b.push_back(bench::timeProcess(p.linked, baseEnv(s.home)));
        }
    std::printf("%-20s %9s %9s %9s\n", "", "shared", "linked in", "ratio");
    // The ratio is linked in over shared, so a value below 1 means that linking the runtime in
    // starts faster. These figures are shown only and set no goal.
    for (auto& p : pairs)
        std::printf("%-20s %9s %9s %9s\n", p.name, ms(median(p.a)).c_str(), ms(median(p.b)).c_str(),
                    ratio(median(p.b), median(p.a)).c_str());
}

// The output of the million-move benchmark, run with its output to a file.
std::string runMillionMoves(const Setup& s) {
    std::string million;
    const std::string out = s.home + "/million";
    const std::string command = s.benchDir + "/qzv_million_moves";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's output goes to a file that is emptied first, which keeps it out of the report on
    // standard output. It is read only after waitpid, when the program has written the last of it.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    char* args[] = {const_cast<char*>(command.c_str()), nullptr};
    pid_t pid = 0;
    // Runs with the benchmark's own environment, unlike the measured programs. If the spawn fails
    // the text stays empty, each figure becomes "?" and the goal is not met.
    if (posix_spawn(&pid, command.c_str(), &actions, nullptr, args, environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        std::ifstream in(out);
        million.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    posix_spawn_file_actions_destroy(&actions);
    return million;
}

// A million moves through the flow: the line and its goal.
Goal printMillionMoves(const Setup& s) {
    const std::string million = runMillionMoves(s);
    std::printf("\nA million moves in process: peak %s KiB after the first thousand, %s KiB at the end; %s ns a move\n",
                figure(million, "peak_kib_after_1000").c_str(), figure(million, "peak_kib_at_end").c_str(),
                figure(million, "ns_per_move").c_str());
    return {"peak memory flat over a million moves", figure(million, "flat") == "yes",
            figure(million, "peak_kib_after_1000") + " KiB after 1000 moves, " + figure(million, "peak_kib_at_end") + " KiB after 1000000"};
}

// Takes the new goals by value, so their texts can be moved out without touching the caller's
// vector.
void append(std::vector<Goal>& goals, std::vector<Goal> more) {
    for (Goal& g : more) goals.push_back(std::move(g));
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Setup> setup = setUp(argc, argv);
    if (!setup) return 2;
    const Setup& s = *setup;
    const Program journey = qzvJourney(s);
    // The lone Esc is left out because its time is mostly the 50 ms wait and would hide what a key
    // costs; escapeGoals judges it apart.
    auto isMove = [&](std::size_t i) { return journey.keys[i].answers && journey.keys[i].bytes != kEsc; };

    std::vector<Measured> all = contenders(s, journey);
    std::fprintf(stderr, "qzvbench: %d runs of each program%s\n", s.runs, s.traced ? ", 3 more under strace" : "");
    // Interleaved, so that a noisy moment of the machine touches every program alike.
    for (int i = 0; i < s.runs; ++i)
        for (auto& m : all) measure(m, 1, false);
    // Only after the timed runs, and with 0 new ones, so that tracing adds its counts and leaves
    // the times as they are.
    if (s.traced)
        for (auto& m : all) measure(m, 0, true);
    // Taken once the measuring is over, as it points into `all`, which must stay unchanged from
    // here on.
    const Contenders c = byName(all);

    std::vector<Goal> goals;
    printProgramTable(all, s.runs, isMove);
    // Kept apart, because printMoves yields its goals as it prints its table, while the report
    // puts the first-frame goal before them.
    std::vector<Goal> frames;
    printMoves(*c.qzv, journey, frames);
    // The goals in the order of the report: the first frame against the
    // floor, the bytes, then the key and memory against the floor.
    std::vector<Goal> againstFloor = floorGoals(c, isMove);
    if (!againstFloor.empty()) goals.push_back(againstFloor[0]);
    append(goals, frames);
    if (!againstFloor.empty()) append(goals, {againstFloor[1], againstFloor[2]});
    append(goals, escapeGoals(*c.qzv));
    // Prints its table as well as giving its goal, so where this call stands decides where the
    // table appears.
    goals.push_back(printPeers(c));
    std::printf("\nActions (key A on READ page 1: the release's first page, or the trivial line, to the next frame)\n");
    Actions actions = actionPrograms(s);
    runActions(s, actions);
    printActions(actions, goals);
    measureStandInStarts(s);
    goals.push_back(printMillionMoves(s));
    printGoals(goals);
    // Goals that are not met do not change the exit status; only a failed setup gives 2.
    return 0;
}
