// The console's four operations through in-memory ports.
#include <gtest/gtest.h>

#include "console/console.hpp"
#include "memory_ports.hpp"

namespace qzv {
namespace {

using testing::MemoryDisplay;
using testing::ScriptKeyboard;

// Drives a Console through a display kept in memory and a keyboard that plays a script. Each test
// builds all three afresh, acts on the console, then checks the grid, the cursor, the frames shown
// or how far the script was read. The keys must be in the script before the console asks for one,
// since a script that runs out counts as end of input.
TEST(Console, WriteAtPlacesTextAndKeepsTheRest) {
    MemoryDisplay display;
    ScriptKeyboard keys;
    Console console(display, keys);
    console.writeAt(3, 10, "HELLO");
    console.writeAt(3, 12, "XY");
    // HELLO fills columns 10 to 14 and XY then replaces columns 12 and 13, so the O survives. The
    // cursor stops just behind the last write, at 12 + 2 = 14.
    EXPECT_EQ(console.grid().rowText(3), "         HEXYO");
    EXPECT_EQ(console.cursorRow(), 3);
    EXPECT_EQ(console.cursorColumn(), 14);
    console.clearScreen();
    EXPECT_EQ(console.grid(), Grid{});
    EXPECT_EQ(console.cursorRow(), 1);
    EXPECT_EQ(console.cursorColumn(), 1);
}

TEST(Console, WritesNeverLeaveTheGrid) {
    MemoryDisplay display;
    ScriptKeyboard keys;
    Console console(display, keys);
    console.writeAt(25, 78, "ABCDEF");
    console.writeAt(26, 1, "X");
    console.writeAt(0, 1, "X");
    // Columns 78 to 80 take ABC; DEF is dropped, not wrapped to another row.
    EXPECT_EQ(console.grid().rowText(25), std::string(77, ' ') + "ABC");
}

struct ChoiceCase {
    const char* name;
    std::vector<Key> keys;
    std::string_view choices;
    // Counted from 1, so 'b' in "12B12b" gives 6.
    int position;       // what readChoice gives
    std::size_t taken;  // keys it took
};

class ReadChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ReadChoice, GivesTheFirstOccurrenceAndSkipsTheRest) {
    const ChoiceCase& c = GetParam();
    MemoryDisplay display;
    ScriptKeyboard keys;
    for (Key k : c.keys) keys.press(k);
    Console console(display, keys);
    EXPECT_EQ(console.readChoice(c.choices), c.position);
    // The script's read position shows that ignored keys are consumed and that nothing behind the
    // accepted key is.
    EXPECT_EQ(keys.next, c.taken);
    EXPECT_EQ(display.frames.size(), 1u) << "one frame per call, none for ignored keys";
}

const Key kArrow = Key::noCharacter();
Key ch(char c) { return Key::character(static_cast<std::uint8_t>(c)); }

// The last case gives its length explicitly because a plain literal would end at the NUL. Were an
// arrow compared as 0, it would give position 2 after one key instead of 1 after three.
INSTANTIATE_TEST_SUITE_P(
    Console, ReadChoice,
    ::testing::Values(ChoiceCase{"exact", {ch('2')}, "12Qq", 2, 1},
                      ChoiceCase{"caseSensitive", {ch('q')}, "12Qq", 4, 1},
                      ChoiceCase{"upperNotLower", {ch('q'), ch('Q')}, "12Q", 3, 2},
                      ChoiceCase{"firstOccurrence", {ch('2')}, "12B12b", 2, 1},
                      ChoiceCase{"ignoresOthers", {ch(' '), ch('\r'), ch(27), ch('3'), ch('b')}, "12B12b", 6, 5},
                      // A key without a character never reaches the comparison,
                      // even where a NUL would match.
                      ChoiceCase{"noCharacterKeys", {kArrow, kArrow, ch('A')}, std::string_view("A\0", 2), 1, 3}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(Console, WaitAnyKeyTakesAKeyWithoutACharacterToo) {
    MemoryDisplay display;
    ScriptKeyboard keys;
    keys.press(Key::noCharacter());
    keys.type("x");
    Console console(display, keys);
    EXPECT_TRUE(console.waitAnyKey());
    EXPECT_EQ(keys.next, 1u);
    EXPECT_EQ(display.frames.size(), 1u);
}

TEST(Console, EndOfKeysEndsTheWait) {
    MemoryDisplay display;
    ScriptKeyboard keys("xyz");
    Console console(display, keys);
    // None of the three keys matches, so the call reads them all and gives no position.
    EXPECT_EQ(console.readChoice("Q"), std::nullopt);
    EXPECT_EQ(keys.next, 3u);
    EXPECT_FALSE(console.waitAnyKey());
}

}  // namespace
}  // namespace qzv
