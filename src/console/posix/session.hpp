// The program's ports on this process's standard input and output: chosen by
// what the descriptors are, the terminal given back on every way out, and
// the key wait woken by a stop, a continue or a resize.
#pragma once

#include <functional>
#include <memory>

#include "console/posix/terminal.hpp"

namespace qzv {

class Console;

// A closed standard descriptor gets /dev/null, so that no descriptor the
// program opens later takes its place (keys would be read from it). False
// when one cannot be given.
bool reserveStandardDescriptors();

class Session {
public:
    // Takes the character set from the locale (UTF-8, or the locale's own
    // bytes with ASCII look-alikes for the graphics), installs the signal handlers, and chooses the ports: a terminal's
    // keyboard (in raw mode) or a stream of keys; a terminal's screen or a
    // transcript. The terminal is guarded from here on.
    Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session();

    // Runs `program` on a console over the ports. 0, or 1 when the screen
    // went away meanwhile (a closed pipe, a gone terminal).
    int run(const std::function<void(Console&)>& program);

private:
    void chooseKeyboard();
    void chooseDisplay();
    // A signal woke the key wait: after a continue or a resize, the screen
    // is painted again whole.
    void onWake(const guard::Events& events);
    // Line feeds move straight down only where raw mode is on for this very
    // terminal (the keys' terminal may be another one).
    bool lineFeedMovesDown() const;

    std::unique_ptr<TerminalKeyboard> terminalKeys_;
    std::unique_ptr<StreamKeyboard> streamKeys_;
    Keyboard* keyboard_ = nullptr;
    std::unique_ptr<TerminalDisplay> terminalScreen_;
    std::unique_ptr<TranscriptDisplay> transcript_;
    Display* display_ = nullptr;
    bool sameTerminal_ = false;
};

}  // namespace qzv
