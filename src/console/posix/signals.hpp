// Signals and the terminal guard: the terminal is given back on every way out.
#pragma once

#include <sys/types.h>
#include <termios.h>

namespace qzv::signals {

// What the signal handlers noted since the last call of takeEvents().
struct Events {
    bool resized = false;    // SIGWINCH
    bool continued = false;  // SIGCONT
    bool stopRequested = false;  // SIGTSTP from outside
};

// Installs the handlers: SIGWINCH, SIGCONT and SIGTSTP set flags and wake the
// key wait; SIGTERM, SIGHUP, SIGINT and SIGQUIT, and the crash signals, give
// the terminal back (and end a running command line first), then end the
// program by the same signal. SIGPIPE is ignored: a closed output is an error.
void install();

// A descriptor that becomes readable when a flag-setting signal arrived.
int wakeFd();

// Takes the flags set since the last call and drains the wake descriptor.
Events takeEvents();

// The terminal to give back: the descriptor whose mode was changed and its
// original mode (ttyFd < 0 for none), and the descriptor of the screen
// (screenFd < 0 for none), which gets the cursor shown and moved below the
// screen's text.
void guardTerminal(int ttyFd, const termios* original, int screenFd);

// Gives the terminal back now: original mode, and on the screen any escape
// sequence cut short, the cursor below the text and shown. Idempotent until
// guardTerminal is called again; safe in a signal handler.
void restoreTerminal();

// Forget the terminal: the program has given it back itself.
void releaseTerminal();

// The command line's process while one runs (0: none). A SIGTERM or SIGHUP
// meanwhile is passed on to it and awaited before the program ends.
void setChild(pid_t pid);

}  // namespace qzv::signals
