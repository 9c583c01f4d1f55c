// What must be undone if a signal ends the extractor: temporary files to
// remove (the terminal guard gives the terminal back). It is kept in plain
// static storage so that the signal handlers can act on it safely.
#pragma once

#include <string>

namespace qzv::pkunzip {

// Installs the signal handling of the stand-ins with this module's hook.
void installCleanup();

// The name of temporary file number `index` of this process (".pkunzip-PID-N").
std::string tempName(unsigned index);

// Temporary files 0 to count - 1 may exist and are removed by the hook;
// raised before each one is created.
void setTempCount(unsigned count);

// Removes temporary files; async-signal-safe.
void cleanupNow();

}  // namespace qzv::pkunzip
