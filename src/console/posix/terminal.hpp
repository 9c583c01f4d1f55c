// The real ports: a terminal (display and keyboard), a transcript, a byte stream.
#pragma once

#include <sys/ioctl.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/frame.hpp"
#include "console/ports.hpp"
#include "vocabulary/keys.hpp"
#include "vocabulary/terminal_guard.hpp"

namespace qzv {

// Output to the program's screen failed for good (a closed pipe, a gone terminal).
struct OutputClosed {};

// The screen of a terminal: frames that send only the cells that changed, the
// cursor hidden while the program's screens are shown.
class TerminalDisplay final : public Display {
public:
    TerminalDisplay(int fd, FrameOptions options);

    void keyWait(const Grid& grid) override;
    void handOver(const Grid& grid, int row, int column) override;
    void takeBack() override;
    void quit(const Grid& grid) override;
    void endOfInput() override;

    // The terminal was resized or continued: show the last grid again, whole
    // (or, on a terminal too small for the screens, a notice instead).
    void repaint();
    // The keyboard's terminal left raw mode (or entered it again): line feeds
    // then do (or do not) return the carriage.
    void setRaw(bool raw) { options_.lineFeedMovesDown = raw; }
    // The terminal was given back (the cursor shown below the screen) or
    // changed by another: nothing of what it shows is known.
    void givenBack();

private:
    // The bytes of one write, built in place in the display's buffer.
    struct Out {
        char* data;
        std::size_t size = 0;
        void add(std::string_view bytes);
    };

    void show(const Grid& grid);
    // Shows the grid with the cursor at (row, column), visible.
    void showWithCursor(const Grid& grid, int row, int column);
    // What the terminal shows is no longer known.
    void forget();
    // The terminal's size, asked once and again only after it may have
    // changed (a resize, a continue, a command line).
    const winsize& size();
    bool tooSmall();

    int fd_;
    FrameOptions options_;
    // One buffer for every write: the frame is built where it is sent from.
    std::unique_ptr<char[]> buffer_;
    std::optional<winsize> size_;
    std::optional<Grid> shown_;        // what the terminal shows; none: unknown
    std::optional<CursorPos> cursor_;  // where its cursor stands; none: unknown
    Grid wanted_;                      // the grid last asked for
    bool cursorHidden_ = false;
    bool noticeShown_ = false;
};

// The keyboard of a terminal: raw mode while the program's screens are shown,
// bytes read one at a time and decoded into keys, never read ahead.
class TerminalKeyboard final : public Keyboard {
public:
    // `fd` must be a terminal; its mode is saved and raw mode entered.
    explicit TerminalKeyboard(int fd);

    std::optional<Key> nextKey() override;
    void handOver() override;
    void takeBack() override;
    void finish() override;

    // Runs when a signal (a resize, a stop, a continue) interrupted the wait.
    void setWakeHandler(std::function<void(const guard::Events&)> handler) { onWake_ = std::move(handler); }
    void enterRaw();
    void leaveRaw();
    bool raw() const;

private:
    enum class Wait { Byte, Timeout };
    Wait waitForByte(int timeoutMs);

    int fd_;
    KeyDecoder decoder_;
    std::vector<Key> ready_;
    std::size_t next_ = 0;
    std::function<void(const guard::Events&)> onWake_;
};

// Keys from a pipe or a file: each byte is one key, read one at a time so
// that a command line gets the bytes after the last key the program took.
class StreamKeyboard final : public Keyboard {
public:
    explicit StreamKeyboard(int fd) : fd_(fd) {}
    std::optional<Key> nextKey() override;
    void setWakeHandler(std::function<void(const guard::Events&)> handler) { onWake_ = std::move(handler); }

private:
    int fd_;
    std::function<void(const guard::Events&)> onWake_;
};

// The transcript: when the output is not a terminal, one frame of text per
// key wait — a form-feed line, then the 25 rows as UTF-8.
class TranscriptDisplay final : public Display {
public:
    explicit TranscriptDisplay(int fd) : fd_(fd) {}
    void keyWait(const Grid& grid) override;
    void handOver(const Grid&, int, int) override {}
    void takeBack() override {}
    void quit(const Grid&) override {}
    void endOfInput() override {}

    // The text of one frame.
    static std::string frameText(const Grid& grid);

private:
    int fd_;
};

}  // namespace qzv
