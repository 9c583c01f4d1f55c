// The flow rules from values alone: entering and deciding take a state and a
// key and give the next screen, the state and the lines to run. And the copy
// sequence's guard, through the console with the recording runner.
#include <gtest/gtest.h>

#include "catalogue/catalogue.hpp"
#include "console/console.hpp"
#include "memory_ports.hpp"
#include "screens/flow.hpp"

namespace qzv {
namespace {

using Id = NextScreen::Id;

// Decides on `key` as the screen does: by its position in the choice string
// the screen is drawn with ('\0' on a screen that waits for no choice).
Decision decideOnKey(const NextScreen& screen, const ProgramState& state, char key) {
    testing::MemoryDisplay display;
    testing::ScriptKeyboard keys;
    Console console(display, keys);
    const KeyWait wait = drawScreen(screen, state, console);
    int position = 0;
    if (wait.kind == KeyWait::Kind::Choice) {
        const std::size_t at = wait.choices.find(key);
        EXPECT_NE(at, std::string_view::npos) << key << " is not a key of the screen";
        position = static_cast<int>(at) + 1;
    }
    return decideScreen(screen, state, position);
}

// A state with every field away from its reset value.
ProgramState busy() {
    ProgramState s;
    s.screen = ScreenCode{ScreenCode::Mode::Copy, 4};
    s.mainMenuMarker = true;
    s.copyPage = 4;
    s.driveLetter = "C";
    s.modeWord = "COPIED TO";
    return s;
}

ProgramState browsing(int page) {
    ProgramState s;
    s.screen = ScreenCode{ScreenCode::Mode::Browse, page};
    return s;
}

ProgramState menu() {
    ProgramState s;
    s.mainMenuMarker = true;
    return s;
}

// Reset rule: the main menu and the browse pages reset on entry; the failure
// rule leads to the main menu, so a failure forgets everything too; no other
// screen changes the state on entry except an action page's own mode and page.
TEST(Rules, ResetOnEntry) {
    EXPECT_EQ(enterScreen({Id::MainMenu}, busy()), menu());
    EXPECT_EQ(enterScreen(kAfterFailure, busy()), menu());
    EXPECT_EQ(enterScreen({Id::BrowsePage, 2}, busy()), browsing(2));
    for (const NextScreen& s : {NextScreen{Id::StartScreen}, NextScreen{Id::HowToScreen}, NextScreen{Id::GeneralHelp},
                                NextScreen{Id::CopyMode, 3}, NextScreen{Id::DriveScreen},
                                NextScreen{Id::ActionPage, 4, ActionMode::Copy}})
        EXPECT_EQ(enterScreen(s, busy()), busy()) << static_cast<int>(s.id);
    ProgramState print = enterScreen({Id::ActionPage, 3, ActionMode::Print}, browsing(3));
    EXPECT_EQ(print.modeWord, "PRINTED");
    EXPECT_EQ(print.screen, (ScreenCode{ScreenCode::Mode::Print, 3}));
    EXPECT_EQ(print.driveLetter, "");
}

// Return rule of the general help: the browse page it came from, else the main menu.
TEST(Rules, GeneralHelpReturns) {
    const CommandSequence help{{"pkunzip prod -cm helpfile"}};
    EXPECT_EQ(decideOnKey({Id::GeneralHelp}, browsing(3), '\0'), (Decision{{Id::BrowsePage, 3}, browsing(3), help}));
    EXPECT_EQ(decideOnKey({Id::GeneralHelp}, menu(), '\0'), (Decision{{Id::MainMenu}, menu(), help}));
    // Opened from the main menu, then the main menu again: the marker holds.
    const ProgramState again = enterScreen({Id::MainMenu}, menu());
    EXPECT_EQ(decideOnKey({Id::GeneralHelp}, again, '\0').next, NextScreen{Id::MainMenu});
}

// Each key names its move; the drive screen's answers set the drive and mode
// word for the COPY page of the page copy mode was entered for.
TEST(Rules, KeysDecide) {
    struct Case {
        NextScreen screen;
        ProgramState state;
        char key;
        NextScreen next;
    } cases[] = {
        {{Id::StartScreen}, {}, '2', {Id::MainMenu}},
        {{Id::StartScreen}, {}, 'Q', {Id::Quit}},
        {{Id::MainMenu}, menu(), 'I', {Id::HowToScreen}},
        {{Id::MainMenu}, menu(), 'H', {Id::GeneralHelp}},
        {{Id::HowToScreen}, menu(), '\0', {Id::BrowsePage, 1}},
        {{Id::BrowsePage, 1}, browsing(1), 'B', {Id::MainMenu}},
        {{Id::BrowsePage, 4}, browsing(4), 'B', {Id::BrowsePage, 3}},
        {{Id::BrowsePage, 4}, browsing(4), 'T', {Id::BrowsePage, 5}},
        {{Id::BrowsePage, 4}, browsing(4), 'C', {Id::CopyMode, 4}},
        {{Id::BrowsePage, 4}, browsing(4), 'P', {Id::ActionPage, 4, ActionMode::Print}},
        {{Id::ActionPage, 4, ActionMode::Read}, browsing(4), 'B', {Id::BrowsePage, 4}},
        {{Id::ActionPage, 4, ActionMode::Read}, browsing(4), 'Q', {Id::Quit}},
        {{Id::DriveScreen}, busy(), 'B', {Id::BrowsePage, 1}},
    };
    for (const Case& c : cases) {
        const Decision d = decideOnKey(c.screen, c.state, c.key);
        EXPECT_EQ(d.next, c.next) << static_cast<int>(c.screen.id) << " " << c.key;
        EXPECT_EQ(d.state, c.state) << static_cast<int>(c.screen.id) << " " << c.key;
        EXPECT_TRUE(d.commands.empty()) << static_cast<int>(c.screen.id) << " " << c.key;
    }
    const Decision copyMode = decideOnKey({Id::CopyMode, 2}, browsing(2), '\0');
    EXPECT_EQ(copyMode.next, NextScreen{Id::DriveScreen});
    EXPECT_EQ(copyMode.state.copyPage, 2);
    EXPECT_EQ(copyMode.state.screen, (ScreenCode{ScreenCode::Mode::Copy, 2}));
    const Decision drive = decideOnKey({Id::DriveScreen}, copyMode.state, '2');
    EXPECT_EQ(drive.next, (NextScreen{Id::ActionPage, 2, ActionMode::Copy}));
    EXPECT_EQ(drive.state.driveLetter, "C");
    EXPECT_EQ(drive.state.modeWord, "COPIED TO");
}

// The lines a release key gives, in each mode; only the copy sequence is guarded.
TEST(Rules, ReleaseKeysGiveTheirLines) {
    ProgramState copying = busy();
    copying.driveLetter = "B";
    using Lines = std::vector<std::string>;
    const Decision read = decideOnKey({Id::ActionPage, 1, ActionMode::Read}, browsing(1), 'M');
    EXPECT_EQ(read.next, (NextScreen{Id::ActionPage, 1, ActionMode::Read}));
    EXPECT_EQ(read.commands.lines, (Lines{"pkunzip prod -cm spring1"}));
    EXPECT_FALSE(read.commands.guarded);
    const Decision copy = decideOnKey({Id::ActionPage, 1, ActionMode::Copy}, copying, 'M');
    EXPECT_EQ(copy.next, (NextScreen{Id::CopyMode, 1}));
    EXPECT_EQ(copy.commands.lines, (Lines{"pkunzip prod spring1", "COPY spring1 B:", "DEL spring1"}));
    EXPECT_TRUE(copy.commands.guarded);
    const Decision start = decideOnKey({Id::StartScreen}, {}, '1');
    EXPECT_EQ(start.commands.lines, (Lines{"pkunzip show", "slide kstlogo", "del *.tif"}));
    EXPECT_FALSE(start.commands.guarded);
}

// The copy sequence's COPY and DEL run only after a successful extraction;
// the logo show runs every line whatever each one did.
TEST(Rules, OnlyASuccessfulExtractionIsCopiedAndDeleted) {
    const CommandSequence copy{{"pkunzip prod spring1", "COPY spring1 B:", "DEL spring1"}, true};
    const CommandSequence logo{{"pkunzip show", "slide kstlogo", "del *.tif"}, false};
    struct Case {
        CommandOutcome first;
        std::size_t copyLines;
    } cases[] = {
        {{0, 0}, 3},
        {{1, 0}, 1},
        {{11, 0}, 1},
        {{0, 15}, 1},  // ended by a signal
    };
    for (const Case& c : cases) {
        for (const auto* seq : {&copy, &logo}) {
            testing::MemoryDisplay display;
            testing::ScriptKeyboard keys;
            testing::RecordingRunner runner;
            runner.outcomeOf = [&](std::string_view line) {
                return line == seq->lines[0] ? c.first : CommandOutcome{};
            };
            Console console(display, keys);
            runSequence(console, runner, *seq);
            const std::size_t want = seq == &copy ? c.copyLines : 3;
            EXPECT_EQ(runner.lines, std::vector<std::string>(seq->lines.begin(), seq->lines.begin() + want))
                << seq->lines[0] << " " << c.first.exitStatus << "/" << c.first.signal;
            EXPECT_EQ(display.takeBacks, 1);
        }
    }
}

}  // namespace
}  // namespace qzv
