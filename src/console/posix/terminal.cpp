// The real ports: a terminal (display and keyboard), a transcript, a byte stream.
#include "console/posix/terminal.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "vocabulary/descriptors.hpp"
#include "vocabulary/terminal_guard.hpp"

namespace qzv {
namespace {

constexpr std::string_view kHideCursor = "\x1b[?25l";  // cursor invisible
constexpr std::string_view kShowCursor = "\x1b[?25h";  // cursor visible
constexpr std::string_view kBelowScreen = "\x1b[25;1H";  // cursor to row 25, column 1
// Attributes off, cursor home, erase the screen.
constexpr std::string_view kPlainErase = "\x1b[0m\x1b[H\x1b[2J";
// The least the screens need: they write up to row 23 and column 76.
constexpr int kNeededRows = 23;
constexpr int kNeededColumns = 76;
// The notice names the size checked for, whatever it is.
const std::string kTooSmall = "QZV needs a terminal of at least " + std::to_string(kNeededColumns) + " x " +
                              std::to_string(kNeededRows) + ".";

// The longest control strings one write adds around a frame or a cursor move.
constexpr std::size_t kControlRoom = 64;

// All of `bytes` to the screen, which is gone for good when it takes no more.
void send(int fd, std::string_view bytes) {
    if (!writeAll(fd, bytes)) throw OutputClosed{};
}

}  // namespace

// ---- TerminalDisplay ----

TerminalDisplay::TerminalDisplay(int fd, FrameOptions options)
    : fd_(fd), options_(options), buffer_(new char[kFrameRoom + kCursorMoveRoom + kControlRoom]) {}

void TerminalDisplay::Out::add(std::string_view bytes) {
    std::memcpy(data + size, bytes.data(), bytes.size());
    size += bytes.size();
}

const winsize& TerminalDisplay::size() {
    if (!size_) {
        winsize ws{};
        if (ioctl(fd_, TIOCGWINSZ, &ws) != 0) ws = winsize{};
        size_ = ws;
    }
    return *size_;
}

bool TerminalDisplay::tooSmall() {
    const winsize& ws = size();
    if (ws.ws_col == 0 || ws.ws_row == 0) return false;  // not known: taken as large enough
    return ws.ws_col < kNeededColumns || ws.ws_row < kNeededRows;
}

void TerminalDisplay::show(const Grid& grid) {
    wanted_ = grid;
    Out out{buffer_.get()};
    if (tooSmall()) {
        if (noticeShown_) return;
        const unsigned columns = size().ws_col;
        out.add(kPlainErase);
        if (!cursorHidden_) out.add(kHideCursor);
        out.add(std::string_view(kTooSmall).substr(0, columns > 1 ? columns - 1u : 0u));
        send(fd_, {out.data, out.size});
        forget();
        cursorHidden_ = true;
        noticeShown_ = true;
        return;
    }
    noticeShown_ = false;
    if (!cursorHidden_) out.add(kHideCursor);
    out.size += buildFrameInto(out.data + out.size, shown_, grid, cursor_, options_);
    if (out.size > 0) send(fd_, {out.data, out.size});
    cursorHidden_ = true;
    shown_ = grid;
}

void TerminalDisplay::keyWait(const Grid& grid) { show(grid); }

void TerminalDisplay::showWithCursor(const Grid& grid, int row, int column) {
    wanted_ = grid;
    Out out{buffer_.get()};
    if (tooSmall()) {
        out.add(kPlainErase);
    } else {
        out.size += buildFrameInto(out.data, shown_, grid, cursor_, options_);
        out.size += cursorMoveInto(out.data + out.size, cursor_, {row, column}, grid, options_);
    }
    out.add(kShowCursor);
    send(fd_, {out.data, out.size});
    cursorHidden_ = false;
}

void TerminalDisplay::forget() {
    shown_.reset();
    cursor_.reset();
    noticeShown_ = false;
}

void TerminalDisplay::handOver(const Grid& grid, int row, int column) {
    showWithCursor(grid, row, column);
    // From here on the command lines write on the terminal.
    forget();
}

void TerminalDisplay::takeBack() {
    forget();
    cursorHidden_ = false;
    // A resize or a continue during the command needs no repaint of its own:
    // the next frame is whole anyway, on the size asked afresh.
    size_.reset();
    guard::takeEvents();
}

void TerminalDisplay::quit(const Grid& grid) { showWithCursor(grid, 1, 1); }

void TerminalDisplay::endOfInput() {
    std::string bytes(kBelowScreen);
    bytes += kShowCursor;
    send(fd_, bytes);
    cursorHidden_ = false;
}

void TerminalDisplay::givenBack() {
    cursorHidden_ = false;
    forget();
}

void TerminalDisplay::repaint() {
    size_.reset();
    forget();
    show(wanted_);
}

// ---- TerminalKeyboard ----

TerminalKeyboard::TerminalKeyboard(int fd) : fd_(fd) {
    guard::takeTerminal(fd_);
    enterRaw();
}

void TerminalKeyboard::enterRaw() { guard::enterRaw(guard::Profile::Screens); }
void TerminalKeyboard::leaveRaw() { guard::leaveRaw(); }
bool TerminalKeyboard::raw() const { return guard::isRaw(); }

void TerminalKeyboard::handOver() { leaveRaw(); }
void TerminalKeyboard::takeBack() { enterRaw(); }
void TerminalKeyboard::finish() { leaveRaw(); }

TerminalKeyboard::Wait TerminalKeyboard::waitForByte(int timeoutMs) {
    for (;;) {
        guard::Events events;
        switch (guard::wait(fd_, timeoutMs, events)) {
            case guard::Wait::Input: return Wait::Byte;
            case guard::Wait::Timeout: return Wait::Timeout;
            case guard::Wait::Signal:
                if (onWake_) onWake_(events);
                break;
        }
    }
}

std::optional<Key> TerminalKeyboard::nextKey() {
    for (;;) {
        if (next_ < ready_.size()) return ready_[next_++];
        ready_.clear();
        next_ = 0;
        const Wait w = waitForByte(decoder_.pending() ? kEscapeTimeMs : -1);
        if (w == Wait::Timeout) {
            decoder_.timeout(ready_);
            continue;
        }
        std::uint8_t byte = 0;
        ssize_t n = read(fd_, &byte, 1);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) {
            // The terminal is gone: what is pending counts, then the input ends.
            if (decoder_.pending()) {
                decoder_.timeout(ready_);
                continue;
            }
            return std::nullopt;
        }
        decoder_.feed(byte, ready_);
    }
}

// ---- StreamKeyboard ----

std::optional<Key> StreamKeyboard::nextKey() {
    for (;;) {
        guard::Events events;
        if (guard::wait(fd_, -1, events) == guard::Wait::Signal) {
            if (onWake_) onWake_(events);
            continue;
        }
        std::uint8_t byte = 0;
        const ssize_t got = read(fd_, &byte, 1);
        if (got == 1) return Key::character(byte);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        return std::nullopt;
    }
}

// ---- TranscriptDisplay ----

std::string TranscriptDisplay::frameText(const Grid& grid) {
    std::string text = "\f\n";
    for (int row = 1; row <= kRows; ++row) {
        text += grid.rowText(row);
        text += '\n';
    }
    return text;
}

void TranscriptDisplay::keyWait(const Grid& grid) { send(fd_, frameText(grid)); }

}  // namespace qzv
