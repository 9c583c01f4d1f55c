// What must be undone if a signal ends the extractor: temporary files to
// remove and the terminal's mode to give back. All of it is kept in plain
// static storage so that the signal handler's hook can act on it safely.
#pragma once

#include <termios.h>

#include <string>

namespace qzv::pkunzip {

// Installs the signal handling of the stand-ins with this module's hook.
void installCleanup();

// The name of temporary file number `index` of this process (".pkunzip-PID-N").
std::string tempName(unsigned index);

// Temporary files 0 to count - 1 may exist and are removed by the hook;
// raised before each one is created.
void setTempCount(unsigned count);

// The terminal on descriptor 0 is in raw mode and `saved` is the user's mode
// (nullptr: it is the user's own again).
void setSavedTerminal(const termios* saved);

// Removes temporary files and gives the terminal back; async-signal-safe.
void cleanupNow();

}  // namespace qzv::pkunzip
