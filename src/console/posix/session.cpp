// The program's ports on this process's standard input and output.
#include "console/posix/session.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "console/console.hpp"
#include "console/posix/signals.hpp"
#include "vocabulary/terminal_guard.hpp"

namespace qzv {
namespace {

// Descriptors 0 and 1 are one and the same terminal.
bool sameTerminal() {
    struct stat in {}, out {};
    return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) && fstat(STDIN_FILENO, &in) == 0 &&
           fstat(STDOUT_FILENO, &out) == 0 && in.st_rdev == out.st_rdev;
}

}  // namespace

bool reserveStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF && open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd)
            return false;
    return true;
}

Session::Session() {
    signals::install();
    sameTerminal_ = sameTerminal();
    chooseKeyboard();
    chooseDisplay();
    // Cancel any escape sequence in progress, cursor to row 25, column 1, shown.
    if (terminalScreen_) guard::setScreen(STDOUT_FILENO, "\x18\x1b[25;1H\x1b[?25h");
    auto wake = [this](const guard::Events& events) { onWake(events); };
    if (terminalKeys_) terminalKeys_->setWakeHandler(wake);
    if (streamKeys_) streamKeys_->setWakeHandler(wake);
}

Session::~Session() { guard::forgetScreen(); }

void Session::chooseKeyboard() {
    if (isatty(STDIN_FILENO)) {
        terminalKeys_ = std::make_unique<TerminalKeyboard>(STDIN_FILENO);
        keyboard_ = terminalKeys_.get();
    } else {
        streamKeys_ = std::make_unique<StreamKeyboard>(STDIN_FILENO);
        keyboard_ = streamKeys_.get();
    }
}

void Session::chooseDisplay() {
    if (isatty(STDOUT_FILENO)) {
        FrameOptions options{Glyphs::forLocale(), lineFeedMovesDown()};
        terminalScreen_ = std::make_unique<TerminalDisplay>(STDOUT_FILENO, options);
        display_ = terminalScreen_.get();
    } else {
        transcript_ = std::make_unique<TranscriptDisplay>(STDOUT_FILENO);
        display_ = transcript_.get();
    }
}

bool Session::lineFeedMovesDown() const { return sameTerminal_ && terminalKeys_ && terminalKeys_->raw(); }

void Session::onWake(const guard::Events& events) {
    // The guard has acted on a stop already: the terminal was given back, and
    // after the continue it is raw again.
    if (!events.continued && !events.resized) return;
    if (terminalScreen_) {
        if (events.continued) terminalScreen_->givenBack();
        terminalScreen_->setRaw(lineFeedMovesDown());
        terminalScreen_->repaint();
    }
}

int Session::run(const std::function<void(Console&)>& program) {
    Console console(*display_, *keyboard_);
    try {
        program(console);
    } catch (const OutputClosed&) {
        keyboard_->finish();
        return 1;
    }
    return 0;
}

}  // namespace qzv
