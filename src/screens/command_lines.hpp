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
// What a READ or PRINT page does with `item`: show it, or print it.
CommandSequence releaseLines(ActionMode mode, const CatalogueItem& item);
// What a COPY page does with `item`: extract it, copy it to `driveLetter`
// ("B" or "C") and delete the extracted file. COPY and DEL run only when the
// extraction succeeded, so a file of the user's with the release's name is
// never copied or deleted.
CommandSequence copyRelease(const CatalogueItem& item, std::string_view driveLetter);

}  // namespace qzv
