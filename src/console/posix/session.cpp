// The program's ports on this process's standard input and output.
#include "console/posix/session.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "console/console.hpp"
#include "console/posix/signals.hpp"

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
    signals::guardTerminal(STDIN_FILENO, terminalKeys_ ? &terminalKeys_->original() : nullptr,
                           terminalScreen_ ? STDOUT_FILENO : -1);
    auto wake = [this] { onWake(); };
    if (terminalKeys_) terminalKeys_->setWakeHandler(wake);
    if (streamKeys_) streamKeys_->setWakeHandler(wake);
}

Session::~Session() { signals::releaseTerminal(); }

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

void Session::onWake() {
    signals::Events events = signals::takeEvents();
    if (events.stopRequested) {
        // Give the terminal back, stop, and take it again on continuing.
        if (terminalScreen_) terminalScreen_->suspend();
        if (terminalKeys_) terminalKeys_->leaveRaw();
        raise(SIGSTOP);
        signals::takeEvents();
        events.continued = true;
    }
    if (!events.continued && !events.resized) return;
    // A continue also follows a stop the program could not catch; the shell
    // may have changed the terminal's mode meanwhile.
    if (terminalKeys_ && events.continued) terminalKeys_->enterRaw();
    if (terminalScreen_) {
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
