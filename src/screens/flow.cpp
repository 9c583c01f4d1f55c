// The flow of screens: one loop in which each screen gives the next.
#include "screens/flow.hpp"

#include <exception>
#include <optional>

#include "console/console.hpp"
#include "screens/screens.hpp"

namespace qzv {

void resetState(ProgramState& state) { state = ProgramState{}; }

void writeTexts(Console& console, std::span<const Placement> texts) {
    for (const Placement& p : texts) console.writeAt(p.row, p.column, p.text);
}

ProgramState enterScreen(const NextScreen& screen, ProgramState state) {
    switch (screen.id) {
        case NextScreen::Id::MainMenu:
            resetState(state);
            state.mainMenuMarker = true;
            break;
        case NextScreen::Id::BrowsePage:
            resetState(state);
            state.screen = ScreenCode{ScreenCode::Mode::Browse, screen.page};
            break;
        case NextScreen::Id::ActionPage:
            // The COPY page finds its mode word and screen set by copy mode and the drive screen.
            if (screen.mode == ActionMode::Copy) break;
            state.modeWord = modeWordOf(screen.mode);
            state.screen = ScreenCode{
                screen.mode == ActionMode::Read ? ScreenCode::Mode::Read : ScreenCode::Mode::Print, screen.page};
            break;
        default: break;
    }
    return state;
}

KeyWait drawScreen(const NextScreen& screen, const ProgramState& state, Console& console) {
    using Id = NextScreen::Id;
    switch (screen.id) {
        case Id::StartScreen: return drawStartScreen(console);
        case Id::MainMenu: return drawMainMenu(console);
        case Id::HowToScreen: return drawHowToScreen(console);
        case Id::BrowsePage: return drawBrowsePage(console, screen.page);
        case Id::ActionPage: return drawActionPage(console, state, screen.page);
        case Id::DriveScreen: return drawDriveScreen(console);
        case Id::GeneralHelp:
        case Id::CopyMode:
        case Id::Quit:
        case Id::EndOfInput: break;
    }
    return {};
}

Decision decideScreen(const NextScreen& screen, const ProgramState& state, int position) {
    using Id = NextScreen::Id;
    switch (screen.id) {
        case Id::StartScreen: return decideStartScreen(state, position);
        case Id::MainMenu: return decideMainMenu(state, position);
        case Id::HowToScreen: return decideHowToScreen(state);
        case Id::GeneralHelp: return decideGeneralHelp(state);
        case Id::BrowsePage: return decideBrowsePage(state, screen.page, position);
        case Id::ActionPage: return decideActionPage(state, screen.mode, screen.page, position);
        case Id::CopyMode: return enterCopyPage(state, screen.page);
        case Id::DriveScreen: return decideDriveScreen(state, position);
        case Id::Quit:
        case Id::EndOfInput: break;
    }
    return {screen, state};
}

namespace {

// Waits as the screen asks; gives the position of the key chosen (0 for
// any key, or when the screen waits for none), or nothing when the keys ran out.
std::optional<int> readKey(Console& console, const KeyWait& wait) {
    switch (wait.kind) {
        case KeyWait::Kind::Choice: return console.readChoice(wait.choices);
        case KeyWait::Kind::AnyKey:
            if (!console.waitAnyKey()) return std::nullopt;
            break;
        case KeyWait::Kind::None: break;
    }
    return 0;
}

}  // namespace

NextScreen step(const NextScreen& screen, Console& console, CommandRunner& commands, ProgramState& state) {
    state = enterScreen(screen, state);
    const KeyWait wait = drawScreen(screen, state, console);
    const std::optional<int> position = readKey(console, wait);
    if (!position) return {NextScreen::Id::EndOfInput};
    const Decision decision = decideScreen(screen, state, *position);
    state = decision.state;
    if (!decision.commands.empty()) {
        // Every sequence runs on a cleared screen.
        console.clearScreen();
        runSequence(console, commands, decision.commands);
    }
    return decision.next;
}

void quitProgram(Console& console) {
    console.clearScreen();
    console.quit();
}

void runProgram(Console& console, CommandRunner& commands) {
    ProgramState state;
    console.clearScreen();
    resetState(state);
    NextScreen screen{NextScreen::Id::StartScreen};
    while (screen.id != NextScreen::Id::Quit && screen.id != NextScreen::Id::EndOfInput) {
        // The failure rule: whatever fails while a screen is drawn or its
        // command lines run abandons it for the main menu.
        try {
            screen = step(screen, console, commands, state);
        } catch (const std::exception&) {
            screen = kAfterFailure;
        }
    }
    if (screen.id == NextScreen::Id::EndOfInput)
        console.endOfInput();
    else
        quitProgram(console);
}

}  // namespace qzv
