// The terminal of a stand-in: a key wait in raw mode over the terminal
// guard, and the pause after a failure so that its message is seen.
#include "qzvplatform.hpp"

#include <unistd.h>

#include "vocabulary/descriptors.hpp"

namespace qzv::platform {
namespace {

constexpr std::string_view kPausePrompt = "Press any key to continue . . .";
constexpr std::string_view kWipeLine = "\r\x1b[K";  // back to column 1, erase the line

}  // namespace

RawMode::RawMode(int fd, guard::Profile profile) {
    ensureSignalHandling();
    if (!guard::takeTerminal(fd) || !guard::enterRaw(profile)) return;
    active_ = true;
    guard::noteStops(true);
}

RawMode::~RawMode() {
    if (!active_) return;
    guard::leaveRaw();
    // A stop noted but not yet acted on is taken now, in the terminal's own mode.
    guard::noteStops(false);
}

void pauseAfterFailure() {
    if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO) || signalReceived()) return;
    ensureSignalHandling();
    if (!writeAll(STDOUT_FILENO, kPausePrompt)) return;
    {
        RawMode raw(STDIN_FILENO, guard::Profile::Prompt);
        // After a stop the shell may have written over the prompt: it is shown again.
        guard::readKey(STDIN_FILENO, [](const guard::Events& events) {
            if (!events.continued) return;
            writeAll(STDOUT_FILENO, kWipeLine);
            writeAll(STDOUT_FILENO, kPausePrompt);
        });
    }
    writeAll(STDOUT_FILENO, "\n");
}

}  // namespace qzv::platform
