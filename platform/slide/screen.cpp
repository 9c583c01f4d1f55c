// Terminal handling of a show, over the terminal guard: the guard gives the
// terminal back (from endShow, at exit, on a signal, before a stop); the
// show takes its screen again after a continue and draws again.
#include "screen.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string_view>

#include "qzvplatform.hpp"
#include "vocabulary/descriptors.hpp"
#include "vocabulary/keys.hpp"
#include "vocabulary/terminal_guard.hpp"

namespace qzv::slide {
namespace {

using Clock = std::chrono::steady_clock;

// How long a terminal may take to answer the attributes: one that answers
// nothing costs this, once a show.
constexpr int kFirstAnswerMilliseconds = 100;
// A terminal that answered once gets this long for the rest.
constexpr int kMoreAnswersMilliseconds = 1000;
// At the end of a show: how long a terminal that answered may stay quiet
// before the fence's answer, how long the fence may take in all, and how
// long after the first question a terminal that never answered is waited for.
constexpr int kFenceMilliseconds = 5000;
constexpr int kFenceMostMilliseconds = 30000;
constexpr int kSilentMilliseconds = 3000;

constexpr char kEnter[] =
    "\x1b[?1049h"  // alternate screen, so the pictures stay out of the scrollback
    "\x1b[?25l"    // cursor hidden
    "\x1b[0m"      // default colours
    "\x1b[2J";     // screen erased
constexpr char kLeave[] =
    "\x18"         // CAN: ends any sequence cut short by a signal
    "\x1b[0m"      // default colours
    "\x1b[2J"      // screen erased, pixels with it, where there is no alternate screen
    "\x1b[?25h"    // cursor shown
    "\x1b[?1049l"; // main screen back, with its text and cursor
constexpr char kLeaveKitty[] =
    "\x18"         // CAN: ends any sequence cut short by a signal
    "\x1b_Ga=d\x1b\\"  // kitty: every picture on the screen deleted
    "\x1b[0m"      // default colours
    "\x1b[2J"      // screen erased
    "\x1b[?25h"    // cursor shown
    "\x1b[?1049l"; // main screen back, with its text and cursor

// The show's state; the terminal itself is the guard's.
bool gShowing = false;  // from beginShow to endShow
bool gReadKeys = false;
bool gKitty = false;
bool gRedraw = false;
// Once something was asked, every byte read goes through the answers'
// reader: answers are dropped, the rest is typed keys.
ReplyReader gReader;
int gAsked = 0;  // attribute requests written
Clock::time_point gFirstAsked;
// Typed bytes read and not yet taken as keys.
std::string gTyped;

// After a stop the show's screen is taken again; after a stop or a resize
// the picture is drawn again.
void onSignal(const guard::Events& events) {
    if (!gShowing) return;
    if (events.continued) writeAll(STDOUT_FILENO, kEnter, sizeof kEnter - 1);
    if (events.continued || events.resized) gRedraw = true;
}

// Asks the terminal `question`, which ends with an attributes request.
void ask(std::string_view question) {
    if (gAsked == 0) gFirstAsked = Clock::now();
    writeAll(STDOUT_FILENO, question);
    ++gAsked;
}

// Reads what the terminal sent within `milliseconds` (0: what is there):
// answers dropped, keys kept in gTyped. False when nothing came.
bool readInput(int milliseconds) {
    guard::Events events;
    const guard::Wait w = guard::wait(gReadKeys ? STDIN_FILENO : -1, milliseconds, events);
    if (w == guard::Wait::Signal) onSignal(events);
    if (w != guard::Wait::Input) return false;
    char buffer[4096];
    const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
    if (got <= 0) {
        if (got == 0 || (errno != EINTR && errno != EAGAIN)) gReadKeys = false;
        return false;
    }
    gReader.feed(std::string_view(buffer, static_cast<std::size_t>(got)));
    gTyped += gReader.takeTyped();
    return true;
}

int millisecondsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 1000));
}

// Reads the terminal's answers until `replies` attribute answers came or
// `milliseconds` have passed.
void readAnswers(int replies, int milliseconds) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (gReader.attributeReplies() < replies && gReadKeys) {
        const int left = millisecondsUntil(deadline);
        if (left <= 0) return;
        readInput(left);
    }
}

// One more attributes request, and everything read up to its answer (and
// the answers still owed before it), so that no answer comes after slide
// ends. Bounded in time: the answer may take kFenceMilliseconds after the
// last byte that came (a long answer keeps coming), and no more than
// kFenceMostMilliseconds in all. A terminal that never answered is waited
// for only as long after the first question as a late answer may take.
void fence() {
    if (gAsked == 0 || !gReadKeys) return;
    while (gReadKeys && readInput(0)) {
    }
    const auto now = Clock::now();
    const auto most = now + std::chrono::milliseconds(kFenceMostMilliseconds);
    auto quiet = gReader.attributeReplies() > 0 ? now + std::chrono::milliseconds(kFenceMilliseconds)
                                                : gFirstAsked + std::chrono::milliseconds(kSilentMilliseconds);
    if (quiet <= now) return;
    const int owed = std::max(0, gAsked - gReader.attributeReplies());
    const int wanted = gReader.attributeReplies() + owed + 1;
    ask(kAskAttributes);
    while (gReader.attributeReplies() < wanted && gReadKeys) {
        const int left = millisecondsUntil(std::min(quiet, most));
        if (left <= 0) break;
        if (readInput(left)) quiet = std::max(quiet, Clock::now() + std::chrono::milliseconds(kFenceMilliseconds));
    }
    gTyped.clear();
}

// The key whose bytes begin in gTyped or on `fd`: Escape for the Esc key,
// Key for any other; nullopt at the end of the input.
std::optional<Wait> readKey(int fd) {
    const auto key = guard::readKey(fd, onSignal, &gTyped);
    if (!key) return std::nullopt;
    return *key == Key::character(kEsc) ? Wait::Escape : Wait::Key;
}

}  // namespace

Size terminalSize() {
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return {};
    Size size{ws.ws_col, ws.ws_row, {}};
    const PixelSize cell{ws.ws_xpixel / ws.ws_col, ws.ws_ypixel / ws.ws_row};
    if (realCell(cell)) size.cell = cell;
    return size;
}

void beginShow(bool readKeys) {
    platform::installSignalHandling();
    gReadKeys = readKeys && guard::takeTerminal(STDIN_FILENO) && guard::enterRaw(guard::Profile::Show);
    guard::setScreen(STDOUT_FILENO, kLeave);
    guard::noteStops(true);
    gShowing = true;
    writeAll(STDOUT_FILENO, kEnter, sizeof kEnter - 1);
}

ReplyReader askTerminal() {
    if (!gReadKeys) return gReader;
    ask(kAskAttributes);
    readAnswers(1, kFirstAnswerMilliseconds);
    if (const int before = gReader.attributeReplies(); before >= 1) {
        ask(kAskMore);
        readAnswers(before + 1, kMoreAnswersMilliseconds);
    }
    return gReader;
}

void useMode(Mode mode) {
    gKitty = mode == Mode::Kitty;
    if (gShowing) guard::setScreen(STDOUT_FILENO, gKitty ? std::string_view(kLeaveKitty) : std::string_view(kLeave));
}

void showRows(const std::vector<std::string>& rows, bool erase) {
    std::string frame = erase ? "\x1b[0m\x1b[2J" : "";  // default colours, screen erased
    for (std::size_t r = 0; r < rows.size(); ++r) {
        frame += "\x1b[" + std::to_string(r + 1) + ";1H";  // cursor to the row's first cell
        frame += rows[r];
    }
    frame += "\x1b[0m";  // default colours
    writeAll(STDOUT_FILENO, frame);
}

void showImage(const std::string& image, int column, int row) {
    std::string frame;
    if (gKitty) frame += "\x1b_Ga=d\x1b\\";  // kitty: the picture before deleted
    frame += "\x1b[0m\x1b[2J";                 // default colours, screen erased
    frame += "\x1b[" + std::to_string(row + 1) + ';' + std::to_string(column + 1) + 'H';  // to the area's corner
    frame += image;
    frame += "\x1b[0m";  // default colours
    writeAll(STDOUT_FILENO, frame);
}

Wait waitForKey(Clock::time_point deadline) {
    while (true) {
        if (gRedraw) {
            gRedraw = false;
            return Wait::Redraw;
        }
        // Once something was asked, keys come whole out of the answers' reader.
        const int keysFd = gAsked > 0 || !gReadKeys ? -1 : STDIN_FILENO;
        if (!gTyped.empty()) {
            if (const auto wait = readKey(keysFd)) return *wait;
            gReadKeys = false;
            continue;
        }
        const int left = millisecondsUntil(deadline);
        if (left <= 0) return Wait::Elapsed;
        if (gAsked == 0) {
            guard::Events events;
            const guard::Wait w = guard::wait(gReadKeys ? STDIN_FILENO : -1, left, events);
            if (w == guard::Wait::Signal) onSignal(events);
            if (w != guard::Wait::Input) continue;
            if (const auto wait = readKey(STDIN_FILENO)) return *wait;
            gReadKeys = false;
            continue;
        }
        // A sequence cut short waits the escape time, then counts as it is.
        const bool cut = gReader.pending();
        if (!readInput(cut ? std::min(left, kEscapeTimeMs) : left) && cut && !gRedraw) {
            gReader.timeUp();
            gTyped += gReader.takeTyped();
        }
    }
}

void endShow() {
    if (!gShowing) return;
    fence();
    gShowing = false;
    guard::restore();
    guard::noteStops(false);
}

}  // namespace qzv::slide
