// Every command line the program can run, and the sequences made of them.
#pragma once

#include <string_view>

#include "console/commands.hpp"
#include "screens/state.hpp"

namespace qzv {

struct CatalogueItem;

// The logo show of the start screen: every line runs, whatever the one before did.
CommandSequence logoShowLines();
// The help document of the main menu and the browse pages.
CommandSequence generalHelpLines();
// The help document of an action page in `mode`.
CommandSequence helpLines(ActionMode mode);
// What an action page does with `item`: READ shows it, PRINT prints it, COPY
// extracts it, copies it to `driveLetter` ("B" or "C") and deletes the
// extracted file; COPY and DEL run only when the extraction succeeded, so a
// file of the user's with the release's name is never copied or deleted.
CommandSequence releaseLines(ActionMode mode, const CatalogueItem& item, std::string_view driveLetter);

}  // namespace qzv
