// Building the bytes of one frame: from what the terminal shows to the next grid.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "console/grid.hpp"
#include "vocabulary/glyphs.hpp"

namespace qzv {

struct FrameOptions {
    // How the codes reach the terminal: UTF-8, or the bytes of the locale's
    // own character set.
    Glyphs glyphs = Glyphs::utf8();
    // The terminal's output processing is off (raw mode), so a line feed moves
    // straight down without a carriage return and may serve as a cursor move.
    bool lineFeedMovesDown = false;
};

// Where the cursor stands, if known (1-based).
struct CursorPos {
    int row = 1;
    int column = 1;
    friend bool operator==(const CursorPos&, const CursorPos&) = default;
};

// The bytes that turn the screen `shown` into `next`. With no `shown` (the
// terminal's state is unknown, as after a command line) the frame starts from
// a known state: attributes and character set reset, then an erase. Cells are
// reached with the cheapest cursor moves; a row's blank tail may be erased;
// an erase of the whole screen is used when that is cheaper. `cursor` is where
// the cursor stands before (unknown: nullopt) and where it stands after.
std::string buildFrame(const std::optional<Grid>& shown, const Grid& next, std::optional<CursorPos>& cursor,
                       const FrameOptions& options);

// Room for any frame written in place: a diff and, beside it, a repaint that
// may turn out the shorter (every cell moved to, at most 9 bytes, and
// written, at most 3; every row erased; the reset before a repaint).
inline constexpr std::size_t kFrameRoom = 2 * (kRows * (kColumns * 12 + 16) + 32);
// Room for any cursor move.
inline constexpr std::size_t kCursorMoveRoom = 16;

// buildFrame, its bytes written at `out` (kFrameRoom bytes of room), so that
// the caller's buffer goes to the terminal as it is. Gives their number.
std::size_t buildFrameInto(char* out, const std::optional<Grid>& shown, const Grid& next,
                           std::optional<CursorPos>& cursor, const FrameOptions& options);

// The cheapest bytes that move the cursor from `from` (nullopt: unknown) to
// `to` on screen `screen`, which shows what overwriting a gap would rewrite.
std::string cursorMove(const std::optional<CursorPos>& from, CursorPos to, const Grid& screen,
                       const FrameOptions& options);

// cursorMove, its bytes written at `out` (kCursorMoveRoom bytes of room).
// Gives their number.
std::size_t cursorMoveInto(char* out, const std::optional<CursorPos>& from, CursorPos to, const Grid& screen,
                           const FrameOptions& options);

}  // namespace qzv
