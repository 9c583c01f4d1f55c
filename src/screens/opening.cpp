// The opening screens: start screen, main menu, how-to screen and general help.
#include "console/commands.hpp"
#include "console/console.hpp"
#include "furniture/boxes.hpp"
#include "screens/screens.hpp"

namespace qzv {

Screen enterStartScreen(Io io) {
    Console& con = io.console;
    drawFrame(con);
    drawTwoOptionBox(con);
    con.writeAt(5, 13, "1");
    con.writeAt(5, 19, "GRAPHICS    - if you can display graphics");
    con.writeAt(7, 13, "2");
    con.writeAt(7, 19, "NO GRAPHICS - if you can't display graphics");
    con.writeAt(8, 33, "or don't wish to");
    con.writeAt(12, 21, "Press ESC to end the graphics display");
    con.writeAt(19, 13, "Q -");
    con.writeAt(19, 19, "QUIT: stop and return to DOS");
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
    con.writeAt(2, 15, "              KESTRA FISHING PRODUCTS            ");
    con.writeAt(3, 28, "1990 DISKETTE PRESS KIT (QZV)");
    con.writeAt(5, 13, "This diskette includes the QUELLWATER MEDIA KIT featuring");
    con.writeAt(6, 13, "press releases plus other fishing products information.");
    drawNoticeBox(con);
    con.writeAt(10, 15, "This program, the QZV, features user-friendly flexi-");
    con.writeAt(11, 15, "bility. You can make many choices. Or you can change");
    con.writeAt(12, 15, "your mind. . . . . It's as simple as pressing a key.");
    con.writeAt(15, 16, "Choose one and press the upper or lower case letter");
    drawThreeOptionBox(con);
    con.writeAt(17, 17, "I");
    con.writeAt(17, 23, "INDEX of CONTENTS");
    con.writeAt(19, 17, "H");
    con.writeAt(19, 23, "Help: useful information about using this QZV");
    con.writeAt(21, 17, "Q");
    con.writeAt(21, 23, "Quit: stop and return to DOS");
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
    con.writeAt(2, 28, "HOW TO USE THIS PROGRAM");
    con.writeAt(4, 12, "1. The first letter of each command located in the");
    con.writeAt(5, 15, "rectangles at the top and bottom of each screen");
    con.writeAt(6, 15, "activate the command. Use either upper or lower case.");
    con.writeAt(8, 12, "2. The first set of screens have a small rectangle to");
    con.writeAt(9, 15, "the left of each selection.  Toggle back and forth");
    con.writeAt(10, 15, "until you locate the selection you'd like to read,");
    con.writeAt(11, 15, "print or copy.");
    con.writeAt(13, 12, "3. Press the letter for a command: R, P, or C.");
    con.writeAt(15, 12, "4. The small rectangles next to the selections will be");
    con.writeAt(16, 15, "replaced with letters, and on top, the command listed.");
    con.writeAt(17, 15, "Press the upper or lower case letter of choice.");
    con.writeAt(20, 12, "Select HELP from a menu for other information as needed.");
    con.writeAt(22, 12, "Press Any Key To Continue . . .");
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
