// The Console: the grid the screens draw on and the four operations they use.
#pragma once

#include <optional>
#include <string_view>

#include "console/grid.hpp"
#include "console/ports.hpp"

namespace qzv {

class Console {
public:
    Console(Display& display, Keyboard& keyboard) : display_(display), keyboard_(keyboard) {}

    // Every cell becomes a blank; the cursor goes to row 1, column 1.
    void clearScreen();
    // Writes `text` (code page 437 bytes) from (row, column) to the right.
    void writeAt(int row, int column, std::string_view text);
    // Waits for a key whose character occurs in `choices`; gives the 1-based
    // position of its first occurrence, or nothing when the keys have run out.
    // Other keys are taken and ignored.
    [[nodiscard]] std::optional<int> readChoice(std::string_view choices);
    // Waits for any key, with or without a character, and throws it away;
    // false when the keys have run out.
    [[nodiscard]] bool waitAnyKey();

    // Around a sequence of command lines: the terminal to the commands and back.
    void handOver();
    void takeBack();
    // The program ends: after Q (the cleared screen shown), or at end of input.
    void quit() { display_.quit(grid_); keyboard_.finish(); }
    void endOfInput() { display_.endOfInput(); keyboard_.finish(); }

    const Grid& grid() const { return grid_; }
    int cursorRow() const { return cursorRow_; }
    int cursorColumn() const { return cursorColumn_; }

private:
    Display& display_;
    Keyboard& keyboard_;
    Grid grid_;
    int cursorRow_ = 1;
    int cursorColumn_ = 1;
};

}  // namespace qzv
