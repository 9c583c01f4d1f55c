// The small-terminal notice fits whatever the size: wrapped, or shortened.
#include <gtest/gtest.h>

#include "console/posix/notice.hpp"

namespace qzv {
namespace {

using Lines = std::vector<std::string>;

// Checks the notice text that smallTerminalNotice makes for a terminal too small for the program,
// first against exact lines for chosen sizes, then against general limits over a whole range of
// sizes. A line may use one column less than the terminal has: the full sentence is 41 characters,
// so at 40 columns "23." moves to a second row.
TEST(SmallTerminalNotice, WrapsOrShortensToTheSize) {
    const struct {
        int columns, rows;
        Lines lines;
    } cases[] = {
        {70, 20, {"QZV needs a terminal of at least 76 x 23."}},
        {40, 20, {"QZV needs a terminal of at least 76 x", "23."}},
        {30, 2, {"QZV needs a terminal of at", "least 76 x 23."}},
        {12, 5, {"QZV needs a", "terminal of", "at least 76", "x 23."}},
        {40, 1, {"At least 76 x 23."}},        // the sentence needs two rows
        {10, 2, {"At least", "76 x 23."}},
        {6, 1, {"76x23"}},
        {4, 2, {"76x", "23"}},                  // a word broken where the line ends
        {3, 1, {"76"}},                         // cut: nothing shorter says it
    };
    for (const auto& c : cases)
        EXPECT_EQ(smallTerminalNotice(c.columns, c.rows, 76, 23), c.lines) << c.columns << " x " << c.rows;
}

TEST(SmallTerminalNotice, NeverPastTheLastColumnOrRow) {
    for (int columns = 0; columns <= 80; ++columns)
        for (int rows = 0; rows <= 25; ++rows) {
            const Lines lines = smallTerminalNotice(columns, rows, 76, 23);
            EXPECT_LE(static_cast<int>(lines.size()), rows) << columns << " x " << rows;
            for (const std::string& line : lines) {
                // At 0 or 1 columns no line can be both non-empty and short enough, so the notice
                // must have no lines. From 2 columns on, one cell is usable and something must
                // appear.
                EXPECT_LT(static_cast<int>(line.size()), columns) << columns << " x " << rows;
                EXPECT_FALSE(line.empty() || line.front() == ' ' || line.back() == ' ') << columns << " x " << rows;
            }
            if (columns >= 2 && rows >= 1) {
                EXPECT_FALSE(lines.empty()) << columns << " x " << rows;
            }
        }
}

}  // namespace
}  // namespace qzv
