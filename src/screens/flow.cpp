// The flow of screens: one loop in which each screen returns the next.
#include "screens/flow.hpp"

#include <exception>

#include "console/commands.hpp"
#include "console/console.hpp"
#include "screens/screens.hpp"

namespace qzv {

void resetState(ProgramState& state) { state = ProgramState{}; }

void writeTexts(Console& console, std::span<const Placement> texts) {
    for (const Placement& p : texts) console.writeAt(p.row, p.column, p.text);
}

Screen step(const Screen& screen, Io io) {
    using Id = Screen::Id;
    switch (screen.id) {
        case Id::StartScreen: return enterStartScreen(io);
        case Id::MainMenu: return enterMainMenu(io);
        case Id::HowToScreen: return enterHowToScreen(io);
        case Id::GeneralHelp: return enterGeneralHelp(io);
        case Id::BrowsePage: return enterBrowsePage(io, screen.page);
        case Id::ActionPage: return enterActionPage(io, screen.mode, screen.page);
        case Id::CopyMode: return enterCopyPage(io, screen.page);
        case Id::DriveScreen: return enterDriveScreen(io);
        case Id::CopyPage: return enterCopyActionPage(io, screen.page);
        case Id::Quit: break;
    }
    return screen;
}

int runProgram(Console& console, CommandRunner& commands) {
    ProgramState state;
    Io io{console, commands, state};
    console.clearScreen();
    resetState(state);
    Screen screen{Screen::Id::StartScreen};
    try {
        while (screen.id != Screen::Id::Quit) {
            // The failure rule: whatever fails while a screen is drawn or its
            // command lines run abandons it for the main menu.
            try {
                screen = step(screen, io);
            } catch (const std::exception&) {
                screen = Screen{Screen::Id::MainMenu};
            }
        }
    } catch (const EndOfInput&) {
        console.endOfInput();
        return 0;
    }
    // Quit: the screen cleared, the program ends.
    console.clearScreen();
    console.quit();
    return 0;
}

}  // namespace qzv
