// Frames: the bytes that turn one screen into the next, replayed on a terminal model.
#include <gtest/gtest.h>

#include <random>

#include "console/frame.hpp"
#include "term_model.hpp"

namespace qzv {
namespace {

using testing::TermModel;

// Checks cursor moves and frames both as exact bytes and by their effect. Small grids built from
// placed texts go through cursorMove or buildFrame, and where exact bytes would say too little, a
// terminal model replays the output and its rows are compared with the wanted grid. buildFrame
// takes the cursor by reference and updates it, so a sequence of frames has to pass the same
// variable on, along with the grid shown last.
Grid gridOf(std::initializer_list<std::pair<std::pair<int, int>, std::string_view>> texts) {
    Grid g;
    // Positions count from 1 and cells from 0. Nothing is clipped here, so a text must fit in its
    // row.
    for (const auto& [pos, text] : texts)
        for (std::size_t i = 0; i < text.size(); ++i)
            g.cells[pos.first - 1][pos.second - 1 + i] = static_cast<std::uint8_t>(text[i]);
    return g;
}

void expectShows(const TermModel& vt, const Grid& grid) {
    for (int r = 1; r <= kRows; ++r) EXPECT_EQ(vt.rowText(r), grid.rowText(r)) << "row " << r;
}

TEST(Frame, CursorMovesAreTheCheapest) {
    // The move needs the screen's content because passing over a cell can mean sending its
    // character again: from column 2 to 4 the bytes "bc" cost two, a forward sequence four.
    const Grid screen = gridOf({{{5, 1}, "abcdefgh"}});
    // The flag marks raw output, where a line feed keeps the column. With output processing on, it
    // may also return to column 1, so the cooked case expects an escape sequence.
    const FrameOptions raw{Glyphs::utf8(), true};
    const FrameOptions cooked{Glyphs::utf8(), false};
    struct Case {
        std::optional<CursorPos> from;
        CursorPos to;
        FrameOptions options;
        std::string bytes;
    } cases[] = {
        {std::nullopt, {1, 1}, cooked, "\x1b[H"},
        {std::nullopt, {5, 1}, cooked, "\x1b[5H"},
        {std::nullopt, {12, 40}, cooked, "\x1b[12;40H"},
        {CursorPos{5, 3}, {5, 3}, cooked, ""},
        {CursorPos{5, 2}, {5, 4}, cooked, "bc"},          // rewrite a short gap
        {CursorPos{5, 32}, {5, 41}, cooked, "\x1b[9C"},    // forward
        {CursorPos{5, 40}, {5, 38}, cooked, "\b\b"},      // backspaces
        {CursorPos{5, 40}, {5, 35}, cooked, "\x1b[5D"},   // backward
        {CursorPos{5, 40}, {5, 1}, cooked, "\r"},
        {CursorPos{5, 40}, {5, 2}, cooked, "\ra"},
        {CursorPos{4, 7}, {5, 7}, raw, "\n"},             // a bare line feed in raw mode
        {CursorPos{4, 7}, {5, 7}, cooked, "\x1b[B"},
        {CursorPos{19, 7}, {16, 7}, cooked, "\x1b[3A"},
        {CursorPos{20, 70}, {3, 70}, cooked, "\x1b[3d"},
    };
    // Length decides: two backspaces beat a four-byte sequence, but five lose to "\x1b[5D". From
    // row 20 to 3, the absolute "\x1b[3d" is one byte shorter than going up 17.
    for (const Case& c : cases) EXPECT_EQ(cursorMove(c.from, c.to, screen, c.options), c.bytes);
}

TEST(Frame, UnknownScreenStartsFromAKnownState) {
    std::optional<CursorPos> cursor;
    const Grid next = gridOf({{{1, 10}, "\xDA\xC4\xBF"}});
    const std::string bytes = buildFrame(std::nullopt, next, cursor, {});
    EXPECT_EQ(bytes.rfind("\x1b[0m\x1b(B\x0f\x1b[2J\x1b[1;10H", 0), 0u) << "attributes, character set, erase";
    TermModel vt;
    // Leftover text makes the replay fail unless the frame really erases the screen.
    vt.feed("garbage on the screen");
    ASSERT_TRUE(vt.feed(bytes)) << vt.error();
    EXPECT_EQ(vt.scrolls(), 0);
    expectShows(vt, next);
    // Spelled out as well, since the comparison above takes its expected text from the grid's own
    // conversion.
    EXPECT_EQ(vt.rowText(1), "         \u250C\u2500\u2510");
}

TEST(Frame, NothingChangedSendsNothing) {
    const Grid g = gridOf({{{3, 3}, "same"}});
    std::optional<CursorPos> cursor = CursorPos{1, 1};
    EXPECT_EQ(buildFrame(g, g, cursor, {}), "");
}

TEST(Frame, OneChangedRowCostsAFewBytes) {
    const Grid before = gridOf({{{2, 25}, "SELECT ITEM TO BE READ"}, {{5, 14}, "A title"}});
    const Grid after = gridOf({{{2, 25}, "SELECT ITEM TO BE PRINTED"}, {{5, 14}, "A title"}});
    std::optional<CursorPos> cursor = CursorPos{5, 21};
    const std::string bytes = buildFrame(before, after, cursor, {});
    // The common text "SELECT ITEM TO BE " is 18 characters from column 25, so the first
    // difference is at column 43.
    EXPECT_EQ(bytes, "\x1b[2;43HPRINTED");
}

TEST(Frame, BlankTailIsErased) {
    const Grid before = gridOf({{{7, 14}, "A long title that goes on and on and on"}});
    const Grid after = gridOf({{{7, 14}, "A long"}});
    std::optional<CursorPos> cursor = CursorPos{1, 1};
    // "A long" ends at column 19 and column 20 is blank in both grids, so erasing starts at 21.
    EXPECT_EQ(buildFrame(before, after, cursor, {}), "\x1b[7;21H\x1b[K");
}

TEST(Frame, ClearingAFullScreenErasesIt) {
    Grid full;
    for (auto& row : full.cells) row.fill('x');
    std::optional<CursorPos> cursor = CursorPos{3, 3};
    EXPECT_EQ(buildFrame(full, Grid{}, cursor, {}), "\x1b[2J");
    EXPECT_EQ(cursor, (CursorPos{3, 3})) << "an erase leaves the cursor where it stands";
}

// Random screens and random changes: every frame replays to exactly the next
// grid, from whatever the cursor's place was, in both glyph modes.
TEST(Frame, RandomDiffsReplayToTheNextGrid) {
    // A fixed seed repeats the same screens in every run, so a failing round can be reproduced.
    std::mt19937 rng(1990);
    const std::string_view alphabet = "  ABCxyz.-\xC4\xB3\xDA\xFE\xCD";
    for (const Glyphs* glyphs : {&Glyphs::utf8(), &Glyphs::ascii()}) {
        const FrameOptions options{*glyphs, rng() % 2 == 0};
        TermModel vt;
        // Empty at first, so round 0 takes the unknown-screen path and later rounds send
        // differences.
        std::optional<Grid> shown;
        std::optional<CursorPos> cursor;
        Grid grid;
        for (int round = 0; round < 300; ++round) {
            const int changes = static_cast<int>(rng() % 60);
            for (int i = 0; i < changes; ++i) {
                const int r = 1 + static_cast<int>(rng() % 23);
                const int c = 1 + static_cast<int>(rng() % 76);
                const int len = 1 + static_cast<int>(rng() % 20);
                for (int k = 0; k < len && c + k <= 76; ++k)
                    grid.cells[r - 1][c - 1 + k] = static_cast<std::uint8_t>(alphabet[rng() % alphabet.size()]);
            }
            // About one round in forty blanks the grid, which brings in large erasures.
            if (rng() % 40 == 0) grid.clear();
            const std::string bytes = buildFrame(shown, grid, cursor, options);
            ASSERT_TRUE(vt.feed(bytes)) << vt.error();
            // The model outlives the rounds, so a wrong cursor would misplace later frames too.
            // Reading the position relies on buildFrame having set it, even in the first round.
            ASSERT_EQ(vt.row(), cursor->row);
            ASSERT_EQ(vt.col(), cursor->column);
            ASSERT_EQ(vt.scrolls(), 0);
            for (int r = 1; r <= kRows; ++r) {
                if (glyphs->isUtf8()) {
                    ASSERT_EQ(vt.rowText(r), grid.rowText(r)) << "round " << round << " row " << r;
                } else {
                    // Substituted glyphs no longer match the grid's own text, so this mode checks
                    // the byte range alone.
                    for (unsigned char b : vt.rowText(r)) ASSERT_LT(b, 128) << "only ASCII without UTF-8";
                }
            }
            shown = grid;
        }
    }
}

}  // namespace
}  // namespace qzv
