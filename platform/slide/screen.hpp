// The terminal during a show: the alternate screen, the hidden cursor, raw
// mode for reading keys, the questions about what it can show, and putting
// all of it back on every way out.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "query.hpp"

namespace qzv::slide {

struct Size {
    int columns = 80;
    int rows = 25;
    PixelSize cell;  // a cell in pixels, from the terminal; 0 x 0 when it says none
};

// The size of the terminal on standard output; 80x25 when it reports none.
// A cell of a size no real terminal has (see realCell) counts as none.
Size terminalSize();

// What ended the wait for the next picture.
enum class Wait {
    Elapsed,  // the picture's time is up
    Key,      // a key other than Esc: on to the next picture
    Escape,   // Esc: the show ends at once
    Redraw,   // the terminal was resized, or taken back after a stop
};

// Takes the terminal over for a show, through the terminal guard: alternate
// screen, cursor hidden, and, when `readKeys` (standard input is a
// terminal), raw mode without echo. SIGTERM, SIGHUP and SIGINT put the
// terminal back and die by the signal; a stop (Ctrl-Z) puts it back before
// stopping, and the continue after it takes it again and draws the picture
// again, as a resize does.
void beginShow(bool readKeys);

// Asks the terminal what it can show (the attributes, then, if it answered
// within about 100 ms, the rest; see query.hpp) and reads until the last
// question's answer or a time limit. Answers that come later, of any number
// and length, are dropped as the show reads them, and endShow fences the
// questions so that none comes after slide ends. Keys typed meanwhile stay
// for waitForKey. Asks nothing when keys are not read.
ReplyReader askTerminal();

// The mode the pictures are drawn in: the way out then also takes a kitty
// picture off the screen.
void useMode(Mode mode);

// Shows `rows` from the top-left cell, each row placed on its own line by
// cursor motion (never a line end, so the screen never scrolls), in one
// write; on an erased screen when `erase` (the rows do not cover it).
void showRows(const std::vector<std::string>& rows, bool erase);

// Shows a pixel-mode `image` with its top-left at cell (column, row), from 0,
// on an erased screen, in one write.
void showImage(const std::string& image, int column, int row);

// Waits until `deadline`, or, when keys are read, until a key comes; an
// arrow or function key's whole sequence is consumed as one key.
Wait waitForKey(std::chrono::steady_clock::time_point deadline);

// Fences what was asked (one more attributes request, read up to its answer
// within a bound, what came before it dropped), then puts the terminal back
// as beginShow found it. Idempotent; the guard also gives it back at exit.
void endShow();

}  // namespace qzv::slide
