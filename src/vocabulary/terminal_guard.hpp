// The terminal guard of every program of the kit: raw mode in the profile of
// each reader, one async-signal-safe restore, the signals that wake a wait
// (a resize, a stop, a continue) noted for the program's own wait loop, the
// read of one key through the key decoder, and death by a signal without a
// core file.
//
// Handlers only note a signal and write a byte to a self-pipe; the program's
// wait loop acts on it. A stop asked from outside gives the terminal back,
// stops, and on continuing takes it again in the mode it had; the program
// then shows again what it showed.
#pragma once

#include <termios.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "vocabulary/keys.hpp"

namespace qzv::guard {

// Who reads the keys, and so which raw mode the terminal is put in.
enum class Profile : std::uint8_t {
    Screens,  // the browser: every byte a key, Ctrl-C and Ctrl-Z too, no output processing
    Pager,    // the pager's stops: single keys, Ctrl-C a key (it stops the document)
    Prompt,   // the pause after a failure: single keys, any of them ends it
    Show,     // the slide show: single keys, Ctrl-C and Ctrl-Z still signals
};

// The raw mode of `profile` made from the terminal's own mode `own`.
termios rawMode(const termios& own, Profile profile);

// What the handlers noted since the last takeEvents().
struct Events {
    bool resized = false;        // SIGWINCH
    bool continued = false;      // SIGCONT (after any stop, SIGSTOP too)
    bool stopRequested = false;  // SIGTSTP while stops are noted
};

// Installs the guard once: the self-pipe; SIGWINCH and SIGCONT noted; the
// crash signals give the terminal back and die by the signal; restore() at
// exit; and the soft core-file limit set to 0, so that neither this program
// nor a child drops a core file into the kit or onto a drive.
void install();

// Noted while on: SIGTSTP becomes a stop asked of the wait loop. Turned off,
// SIGTSTP has its default action again, and a stop noted but not yet acted
// on is taken at once.
void noteStops(bool on);

// Takes the noted signals and drains the self-pipe.
Events takeEvents();

// Adopts terminal `fd`: its own mode is saved (once) and given back by
// restore(). False when `fd` is no terminal.
bool takeTerminal(int fd);

// Puts the adopted terminal in the raw mode of `profile` (TCSADRAIN, never
// TCSAFLUSH: keys typed ahead stay). False when there is no terminal or it
// refuses the mode.
bool enterRaw(Profile profile);
// The terminal's own mode again (TCSADRAIN).
void leaveRaw();
bool isRaw();

// The screen on `fd` gets `leave` written when the terminal is given back
// (an escape sequence cut short ended, the cursor shown, ...). `leave` must
// live as long as the program: a string literal. fd < 0 for none.
void setScreen(int fd, std::string_view leave);
// The program has given the screen back itself: restore() writes nothing to it.
void forgetScreen();

// Gives the terminal back now: the screen's leaving bytes, then the own
// mode. Idempotent until the terminal is taken again; async-signal-safe.
void restore();

// Acts on the noted signals: a stop asked gives the terminal back, stops
// the process, and after the continue takes the terminal again in the mode
// and with the screen it had (it then counts as continued). After a stop the
// program could not catch, the raw mode is set again too (the shell may
// have changed it). The events, for the caller to show again what it showed.
Events actOnSignals();

// What a wait gave.
enum class Wait { Input, Timeout, Signal };

// Waits up to `timeoutMs` (-1: no limit) for `fd` (-1: none) to be readable
// (or hung up). A noted signal ends the wait after actOnSignals(), its events
// in `events`.
Wait wait(int fd, int timeoutMs, Events& events);

// Reads one key from terminal `fd` in raw mode, through the key decoder:
// the bytes of an escape sequence that arrive within kEscapeTimeMs of each
// other are one key, and a sequence begun is read to its end, so none of it
// reaches whoever reads the terminal next; nothing behind it is taken. Bytes
// in `buffered` (if given) come first. A signal noted meanwhile is acted on
// and given to `onSignal`, so the caller can show again what it showed.
// Empty at end of input or on a read error.
std::optional<Key> readKey(int fd, const std::function<void(const Events&)>& onSignal = {},
                           std::string* buffered = nullptr);

// Gives the terminal back and dies by `sig`: its default action, unblocked,
// and no core file.
[[noreturn]] void dieBySignal(int sig);

}  // namespace qzv::guard
