// The opening screens: start screen, main menu, how-to screen and general help.
#include <cstdint>

#include "console/console.hpp"
#include "furniture/boxes.hpp"
#include "screens/choices.hpp"
#include "screens/command_lines.hpp"
#include "screens/screens.hpp"

namespace qzv {

namespace {

// The texts of each screen, in drawing order.
constexpr Placement kStartTexts[] = {
    {5, 13, "1"},
    {5, 19, "GRAPHICS    - if you can display graphics"},
    {7, 13, "2"},
    {7, 19, "NO GRAPHICS - if you can't display graphics"},
    {8, 33, "or don't wish to"},
    {12, 21, "Press ESC to end the graphics display"},
    {19, 13, "Q -"},
    {19, 19, "QUIT: stop and return to DOS"},
};

// The menu's texts are split into three tables because drawMainMenu draws a box between one table
// and the next.
constexpr Placement kMenuTitle[] = {
    {2, 15, "              KESTRA FISHING PRODUCTS            "},
    {3, 28, "1990 DISKETTE PRESS KIT (QZV)"},
    {5, 13, "This diskette includes the QUELLWATER MEDIA KIT featuring"},
    {6, 13, "press releases plus other fishing products information."},
};

constexpr Placement kMenuNotice[] = {
    {10, 15, "This program, the QZV, features user-friendly flexi-"},
    {11, 15, "bility. You can make many choices. Or you can change"},
    {12, 15, "your mind. . . . . It's as simple as pressing a key."},
    {15, 16, "Choose one and press the upper or lower case letter"},
};

// These letters are only text on the screen. The keys that act are those of kMenuKeys, so a change
// of letter has to be made in both.
constexpr Placement kMenuChoices[] = {
    {17, 17, "I"}, {17, 23, "INDEX of CONTENTS"},
    {19, 17, "H"}, {19, 23, "Help: useful information about using this QZV"},
    {21, 17, "Q"}, {21, 23, "Quit: stop and return to DOS"},
};

constexpr Placement kHowToTexts[] = {
    {2, 28, "HOW TO USE THIS PROGRAM"},
    {4, 12, "1. The first letter of each command located in the"},
    {5, 15, "rectangles at the top and bottom of each screen"},
    {6, 15, "activate the command. Use either upper or lower case."},
    {8, 12, "2. The first set of screens have a small rectangle to"},
    {9, 15, "the left of each selection.  Toggle back and forth"},
    {10, 15, "until you locate the selection you'd like to read,"},
    {11, 15, "print or copy."},
    {13, 12, "3. Press the letter for a command: R, P, or C."},
    {15, 12, "4. The small rectangles next to the selections will be"},
    {16, 15, "replaced with letters, and on top, the command listed."},
    {17, 15, "Press the upper or lower case letter of choice."},
    {20, 12, "Select HELP from a menu for other information as needed."},
    {22, 12, "Press Any Key To Continue . . ."},
};

enum class StartKey : std::uint8_t { LogoShow, NoGraphics, Quit };
// Characters and outcomes pair up by order, so both key cases need an entry: q is position 4 and
// gives the fourth outcome, Quit.
constexpr auto kStartKeys =
    choiceTable<StartKey>("12Qq", StartKey::LogoShow, StartKey::NoGraphics, StartKey::Quit, StartKey::Quit);

enum class MenuKey : std::uint8_t { Index, Help, Quit };
// The capitals come first and the small letters repeat their outcomes in the same order: h is
// position 5 and gives Help, as H does at position 2.
constexpr auto kMenuKeys = choiceTable<MenuKey>("IHQihq", MenuKey::Index, MenuKey::Help, MenuKey::Quit,
                                                MenuKey::Index, MenuKey::Help, MenuKey::Quit);

}  // namespace

// Unlike the main menu and the how-to screen, this one makes no clearScreen call before it draws
// the frame.
KeyWait drawStartScreen(Console& con) {
    drawFrame(con);
    drawTwoOptionBox(con);
    writeTexts(con, kStartTexts);
    // The string handed out must come from the table that decideStartScreen looks the position up
    // in, or a key would get another key's outcome.
    return {KeyWait::Kind::Choice, kStartKeys.keys};
}

Decision decideStartScreen(const ProgramState& state, int position) {
    switch (kStartKeys.at(position)) {
        // Both display choices lead to the main menu with the state unchanged; only this one also
        // hands over the logo show's command lines.
        case StartKey::LogoShow: return {{NextScreen::Id::MainMenu}, state, logoShowLines()};
        case StartKey::NoGraphics: return {{NextScreen::Id::MainMenu}, state};
        case StartKey::Quit: break;
    }
    // Quit breaks out of the switch to here, so the function has a return after every path.
    return {{NextScreen::Id::Quit}, state};
}

KeyWait drawMainMenu(Console& con) {
    con.clearScreen();
    drawFrame(con);
    writeTexts(con, kMenuTitle);
    // Each box is drawn before its texts, so that the texts are written last and stay on top.
    drawNoticeBox(con);
    writeTexts(con, kMenuNotice);
    drawThreeOptionBox(con);
    writeTexts(con, kMenuChoices);
    return {KeyWait::Kind::Choice, kMenuKeys.keys};
}

Decision decideMainMenu(const ProgramState& state, int position) {
    switch (kMenuKeys.at(position)) {
        case MenuKey::Index: return {{NextScreen::Id::HowToScreen}, state};
        case MenuKey::Help: return {{NextScreen::Id::GeneralHelp}, state};
        case MenuKey::Quit: break;
    }
    return {{NextScreen::Id::Quit}, state};
}

KeyWait drawHowToScreen(Console& con) {
    con.clearScreen();
    drawFrame(con);
    writeTexts(con, kHowToTexts);
    // Any key will do, so there is no choice string, and decideHowToScreen takes no position.
    return {KeyWait::Kind::AnyKey};
}

// Browsing from the main menu's index starts at page 1, whatever page the state still holds.
Decision decideHowToScreen(const ProgramState& state) { return {{NextScreen::Id::BrowsePage, 1}, state}; }

Decision decideGeneralHelp(const ProgramState& state) {
    // The return rule: the browse page it was opened from, else the main menu
    // it was opened from. There is no other way in; were there one, it would
    // go on as after a failure.
    const auto& screen = state.screen;
    // This stays the destination when neither test below holds.
    NextScreen back = kAfterFailure;
    // The optional is tested before it is read. A browse page wins over the menu marker: Browse
    // with page 3 returns to page 3 even if the marker is on. A Copy screen code with page 3 fails
    // the mode test and leaves the choice to the marker.
    if (screen && screen->mode == ScreenCode::Mode::Browse && screen->page >= 1 && screen->page <= 5)
        back = {NextScreen::Id::BrowsePage, screen->page};
    else if (state.mainMenuMarker)
        back = {NextScreen::Id::MainMenu};
    // The state goes back unchanged, so the screen code and the marker outlast the help.
    return {back, state, generalHelpLines()};
}

}  // namespace qzv
