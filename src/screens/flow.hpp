// The flow of screens: one loop in which each screen gives the next.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/commands.hpp"
#include "screens/state.hpp"

namespace qzv {

class Console;

// What a drawn screen waits for: nothing, any key, or a key of `choices`.
struct KeyWait {
    enum class Kind : std::uint8_t { None, AnyKey, Choice };
    Kind kind = Kind::None;
    std::string_view choices = {};
};

// What a screen decides: the state from now on, the lines to run (on a
// cleared screen) and the screen to enter after them.
struct Decision {
    NextScreen next;
    ProgramState state;
    CommandSequence commands = {};
    friend bool operator==(const Decision&, const Decision&) = default;
};

// The failure rule: the screen whose drawing or command lines fail gives way to this.
inline constexpr NextScreen kAfterFailure{NextScreen::Id::MainMenu};

// The three steps of a screen. Entering it changes the state as the screen
// requires; drawing it says what it waits for; deciding takes the position
// of the key read in the screen's choice string (0 when the screen reads
// none or any key) and gives what follows. Entering and deciding are values
// alone.
ProgramState enterScreen(const NextScreen& screen, ProgramState state);
KeyWait drawScreen(const NextScreen& screen, const ProgramState& state, Console& console);
Decision decideScreen(const NextScreen& screen, const ProgramState& state, int position);

// One screen through its steps: entered, drawn, its key read, its decision's
// lines run. Gives the screen to enter next, or EndOfInput when the keys ran
// out while it waited. Never calls another screen.
NextScreen step(const NextScreen& screen, Console& console, CommandRunner& commands, ProgramState& state);

// Clears the screen and ends the program.
void quitProgram(Console& console);

// The program: clears the screen, puts the failure rule in force, resets the
// state, and runs screens from the start screen until Q (screen cleared) or
// the end of the keys (screen left standing).
void runProgram(Console& console, CommandRunner& commands);

// The choice string of the action pages of `page`, in every mode: the page's
// release letters with B, H and Q in alphabetical order, then in lower case.
std::string_view actionChoices(int page);

}  // namespace qzv
