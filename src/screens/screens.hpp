// The screens of the program, each a drawing step and a deciding step.
#pragma once

#include <span>
#include <string_view>

#include "screens/flow.hpp"

namespace qzv {

class Console;

// A text of a screen at its row and column.
struct Placement {
    int row;
    int column;
    std::string_view text;
};

// Writes the texts in order.
void writeTexts(Console& console, std::span<const Placement> texts);

// A screen's drawing step gives the choice string it waits on; its deciding
// step takes the 1-based position in that string of the key read.

// Opening screens.
KeyWait drawStartScreen(Console& console);
Decision decideStartScreen(const ProgramState& state, int position);
KeyWait drawMainMenu(Console& console);
Decision decideMainMenu(const ProgramState& state, int position);
KeyWait drawHowToScreen(Console& console);
Decision decideHowToScreen(const ProgramState& state);
Decision decideGeneralHelp(const ProgramState& state);  // draws nothing, reads no key

// Catalogue pages.
std::string_view modeWordOf(ActionMode mode);  // "READ", "PRINTED", "COPIED TO"
KeyWait drawBrowsePage(Console& console, int page);
Decision decideBrowsePage(const ProgramState& state, int page, int position);
// The READ, PRINT and COPY pages alike: header from the state.
KeyWait drawActionPage(Console& console, const ProgramState& state, int page);
Decision decideActionPage(const ProgramState& state, ActionMode mode, int page, int position);
// Copy mode of `page`: notes the page and passes to the drive screen.
Decision enterCopyPage(const ProgramState& state, int page);
KeyWait drawDriveScreen(Console& console);
Decision decideDriveScreen(const ProgramState& state, int position);

}  // namespace qzv
