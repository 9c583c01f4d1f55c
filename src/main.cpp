// qzv: the press-kit browser. Chooses the console's ports and runs the program.
#include <fcntl.h>
#include <langinfo.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <memory>

#include "console/console.hpp"
#include "console/posix/interpreter.hpp"
#include "console/posix/signals.hpp"
#include "console/posix/terminal.hpp"
#include "screens/flow.hpp"

using namespace qzv;

int main() {
    // A closed standard descriptor gets /dev/null, so that no descriptor the
    // program opens later takes its place (keys would be read from it).
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF && open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd) return 1;

    // The program takes no arguments of its own; any given are ignored.
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    const bool utf8 = codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);

    signals::install();
    const bool keysFromTerminal = isatty(STDIN_FILENO);
    const bool screenIsTerminal = isatty(STDOUT_FILENO);

    std::unique_ptr<TerminalKeyboard> terminalKeys;
    std::unique_ptr<StreamKeyboard> streamKeys;
    Keyboard* keyboard = nullptr;
    if (keysFromTerminal) {
        terminalKeys = std::make_unique<TerminalKeyboard>(STDIN_FILENO);
        keyboard = terminalKeys.get();
    } else {
        streamKeys = std::make_unique<StreamKeyboard>(STDIN_FILENO);
        keyboard = streamKeys.get();
    }

    std::unique_ptr<TerminalDisplay> terminalScreen;
    std::unique_ptr<TranscriptDisplay> transcript;
    Display* display = nullptr;
    // Line feeds move straight down only where raw mode is on for this very
    // terminal (the keys' terminal may be another one).
    struct stat in {}, out {};
    const bool sameTerminal = keysFromTerminal && screenIsTerminal && fstat(STDIN_FILENO, &in) == 0 &&
                              fstat(STDOUT_FILENO, &out) == 0 && in.st_rdev == out.st_rdev;
    if (screenIsTerminal) {
        FrameOptions options{utf8 ? Glyphs::Utf8 : Glyphs::Ascii, sameTerminal && terminalKeys && terminalKeys->raw()};
        terminalScreen = std::make_unique<TerminalDisplay>(STDOUT_FILENO, options);
        display = terminalScreen.get();
    } else {
        transcript = std::make_unique<TranscriptDisplay>(STDOUT_FILENO);
        display = transcript.get();
    }
    signals::guardTerminal(STDIN_FILENO, terminalKeys ? &terminalKeys->original() : nullptr,
                           screenIsTerminal ? STDOUT_FILENO : -1);

    // A signal woke the key wait: a stop from outside, a continue, a resize.
    auto onWake = [&] {
        signals::Events events = signals::takeEvents();
        if (events.stopRequested) {
            // Give the terminal back, stop, and take it again on continuing.
            if (terminalScreen) terminalScreen->suspend();
            if (terminalKeys) terminalKeys->leaveRaw();
            raise(SIGSTOP);
            signals::takeEvents();
            events.continued = true;
        }
        if (!events.continued && !events.resized) return;
        // A continue also follows a stop the program could not catch; the
        // shell may have changed the terminal's mode meanwhile.
        if (terminalKeys && events.continued) terminalKeys->enterRaw();
        if (terminalScreen) {
            terminalScreen->setRaw(sameTerminal && terminalKeys && terminalKeys->raw());
            terminalScreen->repaint();
        }
    };
    if (terminalKeys) terminalKeys->setWakeHandler(onWake);
    if (streamKeys) streamKeys->setWakeHandler(onWake);

    Console console(*display, *keyboard);
    InterpreterRunner commands(interpreterPath());
    int status = 0;
    try {
        status = runProgram(console, commands);
    } catch (const OutputClosed&) {
        // The screen went away (a closed pipe, a gone terminal).
        keyboard->finish();
        signals::releaseTerminal();
        return 1;
    }
    signals::releaseTerminal();
    return status;
}
