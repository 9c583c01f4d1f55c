// The console's two ports: a display that shows the grid, a keyboard that gives keys.
#pragma once

#include <optional>

#include "console/grid.hpp"
#include "vocabulary/keys.hpp"

namespace qzv {

// Where the grid is shown: a terminal, a transcript stream, or memory in tests.
class Display {
public:
    virtual ~Display() = default;
    // The program is about to wait for a key: show the grid as it stands.
    virtual void keyWait(const Grid& grid) = 0;
    // A sequence of command lines is about to run: show the grid, put the
    // cursor at (row, column), shown, and give the terminal to the commands.
    virtual void handOver(const Grid& grid, int row, int column) = 0;
    // The commands have ended: take the terminal back; the next frame is whole.
    virtual void takeBack() = 0;
    // The program ends after Q: show the (cleared) grid one last time.
    virtual void quit(const Grid& grid) = 0;
    // The program ends because the keys ran out: the screen stays as it is.
    virtual void endOfInput() = 0;
};

// Where keys come from: a terminal, a byte stream, or a script in tests.
class Keyboard {
public:
    virtual ~Keyboard() = default;
    // The next key, waiting for it; nothing when the input has ended.
    virtual std::optional<Key> nextKey() = 0;
    // A sequence of command lines is about to run / has ended: the terminal's
    // own mode for the commands, the program's mode again afterwards.
    virtual void handOver() {}
    virtual void takeBack() {}
    // The program ends: the keyboard's terminal goes back to its original mode.
    virtual void finish() {}
};

}  // namespace qzv
