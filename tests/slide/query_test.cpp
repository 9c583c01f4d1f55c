// The terminal's answers picked out of what it sends, the choice of a mode,
// and where a pixel picture goes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "query.hpp"
#include "render.hpp"

namespace {

using namespace qzv::slide;

// What a reader makes of `bytes` fed in pieces of `piece` bytes (0: whole),
// then time up.
struct Read {
    int attributes;
    bool sixel, kitty;
    std::optional<PixelSize> cell, area;
    std::string typed;
};

Read readAll(const std::string& bytes, std::size_t piece) {
    ReplyReader reader;
    if (piece == 0) piece = bytes.size() + 1;
    for (std::size_t i = 0; i < bytes.size(); i += piece) reader.feed(bytes.substr(i, piece));
    reader.timeUp();
    return {reader.attributeReplies(), reader.sixel(), reader.kitty(), reader.cell(), reader.textArea(),
            reader.takeTyped()};
}

TEST(ReplyReader, AnswersAndTypedKeys) {
    struct Case {
        const char* what;
        std::string bytes;
        int attributes;
        bool sixel, kitty;
        std::string typed;
    };
    const Case cases[] = {
        {"xterm -ti vt340", "\x1b[?63;1;2;4;6;9;15;16;22;28;29c", 1, true, false, ""},
        {"no sixel", "\x1b[?62;22c", 1, false, false, ""},
        {"the 4 is the class, not an attribute", "\x1b[?4c", 1, false, false, ""},
        {"kitty, both batches", "\x1b[?62;c\x1b_Gi=31;OK\x1b\\\x1b[?62;c", 2, false, true, ""},
        {"kitty refuses", "\x1b[?62c\x1b_Gi=31;EINVAL:bad\x1b\\\x1b[?62c", 2, false, false, ""},
        {"a key after the answer", "\x1b[?62;4cx", 1, true, false, "x"},
        {"keys around answers", "a\x1b[A\x1b[?62;4cb\x1b[?62c\x1bOP", 2, true, false, "a\x1b[Ab\x1bOP"},
        {"Esc at the end is the Esc key", "\x1b[?62c\x1b", 1, false, false, "\x1b"},
        {"Esc twice", "\x1b\x1b[?62c", 1, false, false, "\x1b"},
        {"rxvt's $ ending", "\x1b[23$\x1b[?62c", 1, false, false, "\x1b[23$"},
        {"garbage: a broken answer, bytes of noise", "\x1b[?6\x01\x1b_junk\x1b\\\x1b[?;xc", 0, false, false, "c"},
        {"an answer cut short by the time", "\x1b[?62;4", 0, false, false, ""},
        {"a kitty answer cut short", "\x1b_Gi=31;O", 0, false, false, ""},
        {"a key cut short by the time", "\x1b[1;5", 0, false, false, "\x1b[1;5"},
        {"strings: DCS, OSC to BEL, a lone ST", "\x1bP1$r0m\x1b\\\x1b]11;rgb:0/0/0\x07\x1b\\\x1b[?62c", 1, false, false, ""},
        {"an Esc breaks a string off", "\x1b_Gjunk\x1bx", 0, false, false, "\x1bx"},
        {"the Esc key after a string cut short", "\x1b_Gjunk\x1b", 0, false, false, "\x1b"},
    };
    for (const Case& c : cases) {
        for (std::size_t piece : {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
            SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(piece));
            const Read r = readAll(c.bytes, piece);
            EXPECT_EQ(r.attributes, c.attributes);
            EXPECT_EQ(r.sixel, c.sixel);
            EXPECT_EQ(r.kitty, c.kitty);
            EXPECT_EQ(r.typed, c.typed);
        }
    }
}

TEST(ReplyReader, SizesInPixels) {
    const Read r = readAll("\x1b[4;325;480t\x1b[6;13;6t\x1b[?62c", 1);
    ASSERT_TRUE(r.area);
    EXPECT_EQ(r.area->width, 480);
    EXPECT_EQ(r.area->height, 325);
    ASSERT_TRUE(r.cell);
    EXPECT_EQ(r.cell->width, 6);
    EXPECT_EQ(r.cell->height, 13);
    // Sizes of nothing, or of another report, are no size.
    const Read none = readAll("\x1b[6;0;0t\x1b[8;25;80t\x1b[4;1t", 0);
    EXPECT_FALSE(none.cell);
    EXPECT_FALSE(none.area);
    EXPECT_EQ(none.typed, "");
}

TEST(ReplyReader, NoiseNeverGrowsWithoutEnd) {
    // An answer that never ends is given up after 512 bytes, up to the next
    // Esc: none of it is typed, however the bytes come.
    const std::string noise = "\x1b_G" + std::string(600, 'x') + "\x1b[?62;4c";
    for (std::size_t piece : {std::size_t{0}, std::size_t{1}, std::size_t{100}}) {
        const Read r = readAll(noise, piece);
        EXPECT_EQ(r.attributes, 1) << piece;
        EXPECT_EQ(r.typed, "") << piece;
    }
    // Typed bytes are held up to a bound too.
    EXPECT_EQ(readAll(std::string(1000, 'x'), 0).typed.size(), ReplyReader::kMostTyped);
}

// A cell is a size a real terminal has, or none: whatever the bytes say.
TEST(RealCell, BoundedToWhatATerminalHas) {
    const struct {
        PixelSize cell;
        bool real;
    } cases[] = {
        {{8, 14}, true},     {{1, 1}, true},        {{64, 128}, true},
        {{0, 14}, false},    {{8, -1}, false},      {{65, 128}, false},
        {{64, 129}, false},  {{65535, 65535}, false}, {{2147483647, 2147483647}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(realCell(c.cell), c.real) << c.cell.width << "x" << c.cell.height;
    }
}

TEST(ChooseMode, ByEnvironmentAndAnswers) {
    ReplyReader sixel, kitty, plain;
    sixel.feed("\x1b[?62;4c");
    kitty.feed("\x1b[?62c\x1b_Gi=31;OK\x1b\\\x1b[?62c");
    plain.feed("\x1b[?62c");
    struct Case {
        const char* what;
        Surroundings around;
        const ReplyReader* answers;
        bool ask;  // with no cell size known
        Mode mode;
    };
    const Case cases[] = {
        {"sixel answer", {{}, "xterm", "", false}, &sixel, true, Mode::Sixel},
        {"kitty answer", {{}, "xterm-kitty", "", false}, &kitty, true, Mode::Kitty},
        {"no pixels", {{}, "xterm-256color", "", false}, &plain, true, Mode::Symbols},
        {"silent terminal", {{}, "xterm", "", false}, nullptr, true, Mode::Symbols},
        {"inside tmux", {{}, "tmux-256color", "", true}, nullptr, false, Mode::Symbols},
        {"iTerm2 by its name", {{}, "xterm-256color", "iTerm.app", false}, nullptr, true, Mode::Iterm},
        {"forced sixel in tmux", {Mode::Sixel, "screen", "", true}, nullptr, true, Mode::Sixel},
        {"forced symbols", {Mode::Symbols, "xterm", "", false}, &sixel, false, Mode::Symbols},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(worthAsking(c.around, false), c.ask);
        EXPECT_EQ(chooseMode(c.around, c.answers), c.mode);
    }
    // A forced mode with the cell size known needs no question at all.
    EXPECT_FALSE(worthAsking({Mode::Sixel, "xterm", "", false}, true));
    EXPECT_TRUE(worthAsking({{}, "xterm", "", false}, true));

    EXPECT_EQ(forcedMode("kitty"), Mode::Kitty);
    EXPECT_EQ(forcedMode("iterm"), Mode::Iterm);
    EXPECT_EQ(forcedMode("symbols"), Mode::Symbols);
    EXPECT_EQ(forcedMode("Sixel"), std::nullopt);
    EXPECT_EQ(forcedMode(""), std::nullopt);
    EXPECT_EQ(forcedMode(nullptr), std::nullopt);
}

TEST(FitPicture, FourByThreeCentredOffTheLastRow) {
    struct Case {
        const char* what;
        int columns, rows;
        PixelSize cell;
        Mode mode;
        Placement place;
    };
    const Case cases[] = {
        // 80x25 of 6x13 (xterm's font): 24 rows of 13 = 312 pixels high, 416 wide.
        {"xterm 80x25", 80, 25, {6, 13}, Mode::Sixel, {5, 0, 69, 24}},
        // 10x20 cells: the width decides: 800 wide, 600 high is 30 of 31 rows.
        {"wide cells", 80, 32, {10, 20}, Mode::Kitty, {0, 0, 80, 30}},
        // 80x24 of 7x15: 23 rows of 15 = 345 is no multiple of 6; that would
        // spill into the last row, so 22 rows.
        {"sixel bands", 80, 24, {7, 15}, Mode::Sixel, {9, 0, 62, 22}},
        {"same without sixel", 80, 24, {7, 15}, Mode::Kitty, {7, 0, 65, 23}},
        {"a tall terminal", 40, 60, {8, 16}, Mode::Sixel, {0, 22, 40, 15}},
        // However large the terminal, no more than 2560 x 1920 pixels.
        {"the largest cells", 200, 60, {64, 128}, Mode::Sixel, {80, 22, 40, 15}},
        {"a terminal of 65535 x 65535 cells", 65535, 65535, {1, 1}, Mode::Kitty, {31487, 31807, 2560, 1920}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Placement p = fitPicture(640, 350, c.columns, c.rows, c.cell, c.mode);
        EXPECT_EQ(p.column, c.place.column);
        EXPECT_EQ(p.row, c.place.row);
        EXPECT_EQ(p.columns, c.place.columns);
        EXPECT_EQ(p.rows, c.place.rows);
        EXPECT_LE(p.row + p.rows, c.rows - 1);
        EXPECT_LE(p.column + p.columns, c.columns);
        EXPECT_LE(p.columns * c.cell.width, kMostPictureWidth);
        EXPECT_LE(p.rows * c.cell.height, kMostPictureHeight);
    }
}

}  // namespace
