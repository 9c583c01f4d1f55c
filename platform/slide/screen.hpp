// The terminal during a show: the alternate screen, the hidden cursor, raw
// mode for reading keys, and putting all of it back on every way out.
#pragma once

#include <string>
#include <vector>

namespace qzv::slide {

struct Size {
    int columns = 80;
    int rows = 25;
};

// The size of the terminal on standard output; 80x25 when it reports none.
Size terminalSize();

// What ended the wait for the next picture.
enum class Wait {
    Elapsed,  // the picture's time is up
    Key,      // a key other than Esc: on to the next picture
    Escape,   // Esc: the show ends at once
};

// Takes the terminal over for a show: alternate screen, cursor hidden, and,
// when `readKeys` (standard input is a terminal), raw mode without echo.
// Installs the handlers of SIGTERM, SIGHUP and SIGINT, which put the
// terminal back and die by the signal.
void beginShow(bool readKeys);

// Shows `rows` from the top-left cell, each row placed on its own line by
// cursor motion (never a line end, so the screen never scrolls), in one write.
void showRows(const std::vector<std::string>& rows);

// Waits `milliseconds`, or, when keys are read, until a key comes; an arrow
// or function key's whole sequence is consumed as one key.
Wait waitForKey(long milliseconds);

// Puts the terminal back as beginShow found it. Idempotent; also run at exit.
void endShow();

}  // namespace qzv::slide
