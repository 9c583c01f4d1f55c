// Fuzzes the frame builder with any grids: a chain of screens, each the last
// one with some cells changed, sometimes after a hand-over (the terminal's
// state unknown). Each frame and each cursor move is replayed on a terminal
// model, which must then show exactly the grid with the cursor where the
// builder says it is.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "cell_text.hpp"
#include "console/frame.hpp"
#include "term_model.hpp"
#include "vocabulary/cp437.hpp"

namespace {

using namespace qzv;

[[noreturn]] void fault(const std::string& what) {
    std::fprintf(stderr, "frame: %s\n", what.c_str());
    std::abort();
}

struct Terminal {
    FrameOptions options;
    testing::TermModel vt;
    std::optional<Grid> shown;
    std::optional<CursorPos> cursor;

    void send(const std::string& bytes) {
        if (!options.lineFeedMovesDown && bytes.find('\n') != std::string::npos)
            fault("a line feed with output processing on");
        if (!vt.feed(bytes)) fault("the terminal model refused the bytes: " + vt.error());
        if (vt.wroteLastCell()) fault("wrote row 25, column 80");
        if (vt.scrolls() != 0) fault("scrolled the screen");
    }
    void expect(const Grid& grid) {
        for (int r = 1; r <= kRows; ++r)
            for (int c = 1; c <= kColumns; ++c)
                if (vt.cell(r, c) != cellText(grid.at(r, c), options.glyphs))
                    fault("the terminal shows another cell at " + std::to_string(r) + "," + std::to_string(c));
        if (cursor && !vt.pendingWrap() && (vt.row() != cursor->row || vt.col() != cursor->column))
            fault("the cursor is not where the builder says");
    }
};

}  // namespace

// Input: an options byte, then steps: a count of changed runs of cells (each
// a row, a column, a code and a length), whether the terminal was handed
// over before the frame, and a cursor move to make after it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    Terminal t;
    const auto flags = in.ConsumeIntegral<std::uint8_t>();
    t.options.glyphs = (flags & 1) ? Glyphs::ascii() : Glyphs::utf8();
    t.options.lineFeedMovesDown = (flags & 2) != 0;
    Grid grid;
    for (int steps = 0; steps < 64 && in.remaining_bytes() > 0; ++steps) {
        const int runs = in.ConsumeIntegralInRange<int>(0, 12);
        for (int k = 0; k < runs; ++k) {
            const int row = in.ConsumeIntegralInRange<int>(1, kRows);
            const int column = in.ConsumeIntegralInRange<int>(1, kColumns);
            const auto code = in.ConsumeIntegral<std::uint8_t>();
            const int length = in.ConsumeIntegralInRange<int>(1, kColumns);
            for (int c = column; c < column + length && c <= kColumns; ++c) grid.cells[row - 1][c - 1] = code;
        }
        // The last cell stays blank: writing it would scroll the screen.
        grid.cells[kRows - 1][kColumns - 1] = ' ';
        if (in.ConsumeBool()) {
            // A hand-over: commands wrote on the screen, its state is unknown.
            t.vt.feed("\x1b[2J\x1b[12;7Hsome output");
            t.shown.reset();
            t.cursor.reset();
        }
        t.send(buildFrame(t.shown, grid, t.cursor, t.options));
        t.expect(grid);
        t.shown = grid;
        if (in.ConsumeBool()) {
            const CursorPos to{in.ConsumeIntegralInRange<int>(1, kRows), in.ConsumeIntegralInRange<int>(1, kColumns)};
            t.send(cursorMove(t.cursor, to, grid, t.options));
            t.cursor = to;
            t.expect(grid);
        }
    }
    return 0;
}
