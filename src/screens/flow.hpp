// The flow of screens: one loop in which each screen returns the next.
#pragma once

#include <string>

#include "screens/state.hpp"

namespace qzv {

class Console;
class CommandRunner;

// What one screen needs: the console to draw on, the runner for its command
// lines and the program state.
struct Io {
    Console& console;
    CommandRunner& commands;
    ProgramState& state;
};

// Enters `screen`: runs its entry effects, draws it, reads its key and gives
// the screen to enter next. Never calls another screen.
Screen step(const Screen& screen, Io io);

// The program: clears the screen, puts the failure rule in force, resets the
// state, and runs screens from the start screen until Q (screen cleared) or
// the end of the keys (screen left standing). Gives the exit status, 0.
int runProgram(Console& console, CommandRunner& commands);

// The choice string of the action pages of `page`, in every mode: the page's
// release letters with B, H and Q in alphabetical order, then in lower case.
std::string_view actionChoices(int page);

}  // namespace qzv
