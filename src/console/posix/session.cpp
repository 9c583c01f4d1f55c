// The program's ports on this process's standard input and output.
#include "console/posix/session.hpp"

#include <fcntl.h>
#include <langinfo.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstring>

#include "console/console.hpp"
#include "console/posix/signals.hpp"

namespace qzv {
namespace {

// The locale's character set, from the environment, is UTF-8.
bool localeIsUtf8() {
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    return codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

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
    const bool utf8 = localeIsUtf8();
    signals::install();
    sameTerminal_ = sameTerminal();
    chooseKeyboard();
    chooseDisplay(utf8);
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

void Session::chooseDisplay(bool utf8) {
    if (isatty(STDOUT_FILENO)) {
        FrameOptions options{utf8 ? Glyphs::Utf8 : Glyphs::Ascii, lineFeedMovesDown()};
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
