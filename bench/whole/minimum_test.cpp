// The yardstick against cases worked out by hand, each with its cheapest bytes.
#include "minimum.hpp"

#include <gtest/gtest.h>

namespace bench {
namespace {

using Rows = std::vector<std::string_view>;

struct Case {
    const char* name;
    Rows shown, next;
    Start start;
    std::size_t bytes;  // the cheapest sequence, written out in the comment
};

TEST(Minimum, HandWorkedDiffs) {
    const Case cases[] = {
        {"nothing changed", {"ABC"}, {"ABC"}, Start::at(1, 1), 0},
        // ESC[3;5H X, or LF LF ESC[4C X, or LF LF and four blanks again, X
        {"one cell far off", {}, {"", "", "    X"}, Start::at(1, 1), 7},
        // the cursor may start where it suits: X
        {"one cell, free start", {}, {"", "", "    X"}, Start::free(), 1},
        // ESC[H ABC
        {"unknown cursor", {}, {"ABC"}, Start::unknown(), 6},
        // X, B C D written again (3 < ESC[3C), Y
        {"short gap rewritten", {"ABCDE"}, {"XBCDY"}, Start::at(1, 1), 5},
        // ESC[5C (or ESC[6G) then ESC[K: the tail "WORLD" erased
        {"tail erased", {"", "HELLO WORLD"}, {"", "HELLO"}, Start::at(2, 1), 7},
        // CR and the blank of column 1 again, then X (< ESC[8D X)
        {"back to column 2", {}, {" X"}, Start::at(1, 10), 3},
        // a box glyph is three bytes of UTF-8
        {"wide glyph", {}, {"\u2500"}, Start::free(), 3},
        // a full screen of text to blanks: ESC[2J beats 25 erased rows
        {"erase beats rows", Rows(25, "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"),
         {}, Start::free(), 4},
        // four blanks written (4) and Z: cheaper than ESC[K, a move and Z (8)
        {"blanks written, not erased", {"ABCDEF"}, {"AB    Z"}, Start::at(1, 3), 5},
        // ESC[K clears the 14 cells, ESC[13C, Z: 3 + 5 + 1, against 13 blanks and Z
        {"erase, then a cell beyond", {"ABCDEFGHIJKLMNOP"}, {"AB             Z"}, Start::at(1, 3), 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(minimumDiff(pictureOf(c.shown), pictureOf(c.next), c.start), c.bytes);
    }
}

TEST(Minimum, FirstFrameCountsTheEraseAndAnAbsoluteMove) {
    // ESC[2J ESC[H AB, then LF and CR... : row 2 "CD" from column 3 of row 1:
    // LF CR CD (4) or ESC[2H CD (6): 4 + 3 + 2 + 4 = 13
    EXPECT_EQ(minimumFirstFrame(pictureOf({"AB", "CD"})), 13u);
    EXPECT_EQ(minimumFirstFrame(pictureOf({})), 4u);
}

}  // namespace
}  // namespace bench
