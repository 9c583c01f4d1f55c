// The screens of the program, each a function that returns the next screen.
#pragma once

#include <span>
#include <string_view>

#include "screens/flow.hpp"

namespace qzv {

struct CatalogueItem;
class Console;

// A text of a screen at its row and column.
struct Placement {
    int row;
    int column;
    std::string_view text;
};

// Writes the texts in order.
void writeTexts(Console& console, std::span<const Placement> texts);

// Opening screens.
Screen enterStartScreen(Io io);
Screen enterMainMenu(Io io);
Screen enterHowToScreen(Io io);
Screen enterGeneralHelp(Io io);

// Catalogue pages.
Screen enterBrowsePage(Io io, int page);
Screen enterActionPage(Io io, ActionMode mode, int page);  // READ or PRINT
Screen enterCopyPage(Io io, int page);                     // copy mode: on to the drive screen
Screen enterDriveScreen(Io io);
Screen enterCopyActionPage(Io io, int page);

// Draws action page `page` on a cleared screen, header from the state.
void drawActionPage(Io io, int page);

// Runs the three lines that copy `item` to the chosen drive.
void copyRelease(Io io, const CatalogueItem& item);

}  // namespace qzv
