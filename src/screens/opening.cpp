// The opening screens: start screen, main menu, how-to screen and general help.
#include "console/commands.hpp"
#include "console/console.hpp"
#include "furniture/boxes.hpp"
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

}  // namespace

Screen enterStartScreen(Io io) {
    Console& con = io.console;
    drawFrame(con);
    drawTwoOptionBox(con);
    writeTexts(con, kStartTexts);
    switch (con.readChoice("12Qq")) {
        case 1:
            con.clearScreen();
            runSequence(con, io.commands, {"pkunzip show", "slide kstlogo", "del *.tif"});
            return {Screen::Id::MainMenu};
        case 2: return {Screen::Id::MainMenu};
        default: return {Screen::Id::Quit};
    }
}

Screen enterMainMenu(Io io) {
    Console& con = io.console;
    con.clearScreen();
    resetState(io.state);
    drawFrame(con);
    writeTexts(con, kMenuTitle);
    drawNoticeBox(con);
    writeTexts(con, kMenuNotice);
    drawThreeOptionBox(con);
    writeTexts(con, kMenuChoices);
    io.state.mainMenuMarker = true;
    constexpr std::string_view kChoices = "IHQihq";
    const char key = kChoices[con.readChoice(kChoices) - 1];
    con.clearScreen();
    switch (key) {
        case 'I': case 'i': return {Screen::Id::HowToScreen};
        case 'H': case 'h': return {Screen::Id::GeneralHelp};
        default: return {Screen::Id::Quit};
    }
}

Screen enterHowToScreen(Io io) {
    Console& con = io.console;
    con.clearScreen();
    drawFrame(con);
    writeTexts(con, kHowToTexts);
    con.waitAnyKey();
    return {Screen::Id::BrowsePage, 1};
}

Screen enterGeneralHelp(Io io) {
    Console& con = io.console;
    con.clearScreen();
    runSequence(con, io.commands, {"pkunzip prod -cm helpfile"});
    con.clearScreen();
    // Back to where the help was opened: a browse page, else the main menu.
    const auto& screen = io.state.screen;
    if (screen && screen->mode == ScreenCode::Mode::Browse && screen->page >= 1 && screen->page <= 5)
        return {Screen::Id::BrowsePage, screen->page};
    return {Screen::Id::MainMenu};
}

}  // namespace qzv
