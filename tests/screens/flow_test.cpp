// The flow: state rules a user feels, the failure rule, ignored keys, the ways out.
#include <gtest/gtest.h>

#include "journey.hpp"

namespace qzv {
namespace {

using testing::MemoryDisplay;
using testing::RecordingRunner;
using testing::ScriptKeyboard;

using testing::golden;
using testing::Journey;
using testing::screenText;
using testing::toBrowsePage;

std::string lastScreen(Journey& j) { return screenText(j.run().last()); }

TEST(Flow, GeneralHelpReturnsToWhereItWasOpened) {
    Journey fromMenu("2h");
    EXPECT_EQ(lastScreen(fromMenu), golden("main-menu.txt"));
    Journey fromPage3(toBrowsePage(3) + "H");
    EXPECT_EQ(lastScreen(fromPage3), golden("browse-page-3.txt"));
    // Help opened from the main menu, twice in a row, still finds its way back.
    Journey twice("2hh");
    EXPECT_EQ(lastScreen(twice), golden("main-menu.txt"));
    EXPECT_EQ(twice.commands.lines.size(), 2u);
}

TEST(Flow, BackKeys) {
    struct Case {
        std::string keys;
        std::string screen;
    } cases[] = {
        {toBrowsePage(1) + "b", "main-menu.txt"},
        {toBrowsePage(2) + "B", "browse-page-1.txt"},
        {toBrowsePage(5) + "b", "browse-page-4.txt"},
        {toBrowsePage(4) + "cb", "browse-page-1.txt"},  // the drive screen's B: page 1, from any page
        {toBrowsePage(4) + "c1b", "browse-page-4.txt"},
        {toBrowsePage(3) + "rB", "browse-page-3.txt"},
        {toBrowsePage(3) + "pb", "browse-page-3.txt"},
    };
    for (const auto& c : cases) {
        Journey j(c.keys);
        EXPECT_EQ(lastScreen(j), golden(c.screen)) << c.keys;
    }
}

TEST(Flow, TheDriveIsAskedBeforeEveryCopyAndTheNewAnswerCounts) {
    // Copy to B, answer 2 when asked again, copy again; the help asks again too.
    Journey j(toBrowsePage(1) + "c1M" "2M" "1h" "1a");
    j.run();
    const std::vector<std::string> want = {
        "pkunzip prod spring1", "COPY spring1 B:", "DEL spring1",
        "pkunzip prod spring1", "COPY spring1 C:", "DEL spring1",
        "pkunzip prod -cm copyhelp",
        "pkunzip prod prod1", "COPY prod1 B:", "DEL prod1",
    };
    EXPECT_EQ(j.commands.lines, want);
    EXPECT_EQ(screenText(j.last()), golden("drive-screen.txt"));
}

TEST(Flow, AReadPageAfterCopyModeShowsNoDriveLetter) {
    Journey j(toBrowsePage(4) + "c1b" "r");
    j.run();
    EXPECT_EQ(j.last().rowText(2), "                        SELECT ITEM TO BE READ");
}

TEST(Flow, AFailureToStartTheInterpreterShowsTheMainMenu) {
    struct Case {
        std::string keys;
        std::string failing;  // the line whose start fails
        std::vector<std::string> ran;
    } cases[] = {
        {"1", "pkunzip show", {}},
        {"1", "slide kstlogo", {"pkunzip show"}},
        {"2h", "pkunzip prod -cm helpfile", {}},
        {toBrowsePage(2) + "ra", "pkunzip prod -cm summer1", {}},
        {toBrowsePage(2) + "pa", "pkunzip prod -p summer1", {}},
        {toBrowsePage(1) + "c2m", "COPY spring1 C:", {"pkunzip prod spring1"}},
        {toBrowsePage(1) + "c2h", "pkunzip prod -cm copyhelp", {}},
    };
    for (const auto& c : cases) {
        Journey j(c.keys);
        j.commands.failWhen = [&](std::string_view line) { return line == c.failing; };
        EXPECT_EQ(lastScreen(j), golden("main-menu.txt")) << c.keys;
        EXPECT_EQ(j.commands.lines, c.ran) << c.keys;
        EXPECT_EQ(j.display.takeBacks, 1) << "the terminal comes back after a failure too";
    }
    // And on every later attempt alike.
    Journey again(toBrowsePage(2) + "ra" "i " "t" "ra" "i " "t" "ra");
    again.commands.failWhen = [](std::string_view) { return true; };
    EXPECT_EQ(lastScreen(again), golden("main-menu.txt"));
    EXPECT_EQ(again.display.handOvers.size(), 3u);
}

// Keys outside a screen's choice string change nothing: the screen waits on,
// takes every one of them, writes no frame for them and runs nothing; the
// program ends at the end of the keys, not by a quit.
TEST(Flow, IgnoredKeysChangeNothing) {
    const std::string noise = " \r\x1b" "3x\x03\x1a";
    struct Case {
        std::string keys;  // to the screen
        std::string ignored;
        std::string screen;
    } cases[] = {
        {"", "3ABCZ0" + noise, "start-screen.txt"},
        {"2", "12aZ" + noise, "main-menu.txt"},
        {toBrowsePage(1), "ADZLxeo" + noise, "browse-page-1.txt"},
        {toBrowsePage(5), "tTaz" + noise, "browse-page-5.txt"},
        {toBrowsePage(1) + "r", "LZrpctexoRPCTEXO" + noise, "action-page-1.txt"},
        {toBrowsePage(5) + "r", "KLMNSUVWYZklmz" + noise, "action-page-5.txt"},
        {toBrowsePage(3) + "c", "3qQcC0" + noise, "drive-screen.txt"},
    };
    for (const auto& c : cases) {
        Journey before(c.keys);
        before.run();
        Journey j(c.keys + c.ignored);
        j.run();
        EXPECT_EQ(screenText(j.last()), golden(c.screen)) << c.keys;
        EXPECT_EQ(j.display.frames.size(), before.display.frames.size()) << c.keys;
        EXPECT_EQ(j.keys.next, j.keys.keys.size()) << c.keys << ": a key was never read";
        EXPECT_TRUE(j.display.ended) << c.keys;
        EXPECT_FALSE(j.display.quitted) << c.keys;
        EXPECT_TRUE(j.commands.lines.empty()) << c.keys;
    }
}

TEST(Flow, KeysWithoutACharacterOnTheHowToScreenContinue) {
    Journey j("2i");
    j.keys.press(Key::noCharacter());
    EXPECT_EQ(lastScreen(j), golden("browse-page-1.txt"));
}

TEST(Flow, QuitClearsTheScreenAndEndOfInputLeavesIt) {
    for (const std::string& keys : {std::string("q"), std::string("2Q"), toBrowsePage(5) + "q",
                                    toBrowsePage(2) + "rQ", toBrowsePage(2) + "c1q"}) {
        Journey j(keys);
        j.run();
        EXPECT_TRUE(j.display.quitted) << keys;
        EXPECT_EQ(j.display.quitGrid, Grid{}) << keys;
        EXPECT_FALSE(j.display.ended);
    }
    Journey ended("2i");
    ended.run();
    EXPECT_TRUE(ended.display.ended);
    EXPECT_FALSE(ended.display.quitted);
}

ProgramState browsing(int page) {
    ProgramState state;
    state.screen = ScreenCode{ScreenCode::Mode::Browse, page};
    return state;
}

// The state a user sees through the screens, checked at the state itself.
TEST(Flow, ResetRuleAndMarker) {
    MemoryDisplay display;
    ScriptKeyboard keys("i" " " "c2" "b");
    RecordingRunner runner;
    Console console(display, keys);
    ProgramState state;
    auto next = [&](const NextScreen& s) { return step(s, console, runner, state); };
    NextScreen s = next({NextScreen::Id::MainMenu});
    EXPECT_TRUE(state.mainMenuMarker);
    s = next(s);  // how-to screen
    EXPECT_TRUE(state.mainMenuMarker);
    s = next(s);  // browse page 1
    EXPECT_EQ(state, browsing(1));
    s = next(s);  // copy mode of page 1
    s = next(s);  // drive screen, key 2
    EXPECT_EQ(state.driveLetter, "C");
    EXPECT_EQ(state.modeWord, "COPIED TO");
    EXPECT_EQ(state.copyPage, 1);
    EXPECT_EQ(state.screen, (ScreenCode{ScreenCode::Mode::Copy, 1}));
    s = next(s);  // COPY page, key b
    EXPECT_EQ(s, (NextScreen{NextScreen::Id::BrowsePage, 1}));
    EXPECT_EQ(next(s), NextScreen{NextScreen::Id::EndOfInput});
    EXPECT_EQ(state, browsing(1));
}

TEST(Flow, ActionChoiceStrings) {
    EXPECT_EQ(actionChoices(1), "ABDFGHIJKMNQSUVWYabdfghijkmnqsuvwy");
    EXPECT_EQ(actionChoices(2), "ABDFGHIJKLMNQSUVWYabdfghijklmnqsuvwy");
    EXPECT_EQ(actionChoices(3), "ABDFGHIJKMNQSUVWYabdfghijkmnqsuvwy");
    EXPECT_EQ(actionChoices(4), "ABDFGHIJKLMNQSUVWYZabdfghijklmnqsuvwyz");
    EXPECT_EQ(actionChoices(5), "ABDFGHIJQabdfghijq");
}

}  // namespace
}  // namespace qzv
