// What must be undone if a signal ends the extractor: temporary files to
// remove and the terminal's mode to give back; and what a stop from outside
// (SIGTSTP, SIGSTOP) and the continue after it must do to a key wait: give
// the terminal back before stopping, take it again and show the prompt
// again after. All of it is kept in plain static storage so that the signal
// handlers can act on it safely.
#pragma once

#include <termios.h>

#include <string>

namespace qzv::pkunzip {

// Installs the signal handling of the stand-ins with this module's hook,
// and the handlers of SIGTSTP and SIGCONT.
void installCleanup();

// The name of temporary file number `index` of this process (".pkunzip-PID-N").
std::string tempName(unsigned index);

// Temporary files 0 to count - 1 may exist and are removed by the hook;
// raised before each one is created.
void setTempCount(unsigned count);

// The terminal on descriptor 0 is in mode `raw` while a key is awaited and
// `saved` is the user's mode; `prompt` (or nullptr) is written again, on a
// wiped line, after a continue. nullptr for `saved`: the terminal is the
// user's own again.
void setSavedTerminal(const termios* saved, const termios* raw = nullptr, const char* prompt = nullptr);

// Removes temporary files and gives the terminal back; async-signal-safe.
void cleanupNow();

}  // namespace qzv::pkunzip
