// The browser's signals: the terminal guard installed, and the signals that
// end the program passed on to a running command line first.
#pragma once

#include <sys/types.h>

namespace qzv::signals {

// Installs the terminal guard with stops noted (SIGWINCH, SIGCONT and SIGTSTP
// wake the key wait); SIGTERM, SIGHUP, SIGINT and SIGQUIT end a running
// command line first, then give the terminal back and end the program by the
// same signal, without a core file. SIGPIPE is ignored: a closed output is an
// error.
void install();

// The command line's process while one runs (0: none). A SIGTERM or SIGHUP
// meanwhile is passed on to it and awaited before the program ends.
void setChild(pid_t pid);

}  // namespace qzv::signals
