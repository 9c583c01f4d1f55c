// The program state and the values that name the screens of the flow.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qzv {

// The three actions on a release; each fixes its header word, its command
// lines and its help document.
enum class ActionMode : std::uint8_t { Read, Print, Copy };

// A catalogue screen: a page in selection mode or in one of the action modes.
struct ScreenCode {
    enum class Mode : std::uint8_t { Browse, Read, Print, Copy };
    Mode mode;
    int page;
    friend constexpr bool operator==(const ScreenCode&, const ScreenCode&) = default;
};

// The one mutable record of the program.
struct ProgramState {
    std::optional<ScreenCode> screen;  // the catalogue screen last entered
    bool mainMenuMarker = false;       // on while the main menu (or what it opened) is shown
    std::optional<int> copyPage;       // the page copy mode was entered for
    std::string_view driveLetter;      // "B", "C" or empty
    std::string_view modeWord;         // "READ", "PRINTED", "COPIED TO" or empty
    friend bool operator==(const ProgramState&, const ProgramState&) = default;
};

void resetState(ProgramState& state);

// Which screen to enter next: the loop's only currency.
struct NextScreen {
    enum class Id : std::uint8_t {
        StartScreen,
        MainMenu,
        HowToScreen,
        GeneralHelp,
        BrowsePage,
        ActionPage,  // the READ, PRINT or COPY page `page`, by `mode`
        CopyMode,    // copy mode of page `page`: passes to the drive screen
        DriveScreen,
        Quit,
        EndOfInput,  // the keys ran out: the program ends with the screen left standing
    };
    Id id;
    int page = 0;
    ActionMode mode = ActionMode::Read;
    friend constexpr bool operator==(const NextScreen&, const NextScreen&) = default;
};

}  // namespace qzv
