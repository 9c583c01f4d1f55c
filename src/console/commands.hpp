// Running command lines through the command interpreter.
#pragma once

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qzv {

class Console;

// The interpreter could not be started at all: the failure of the failure rule.
struct CommandStartFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The one port through which command lines run. The real one spawns the
// interpreter; tests record the lines.
class CommandRunner {
public:
    virtual ~CommandRunner() = default;
    // Runs one line and waits for it to end; its status and output are never
    // looked at. Throws CommandStartFailure when the interpreter cannot start.
    virtual void runCommand(std::string_view line) = 0;
};

// Runs the lines of one sequence in order on an already cleared screen: the
// console hands the terminal over before the first line and takes it back
// after the last (or after a failure, which propagates), never between lines.
void runSequence(Console& console, CommandRunner& runner, std::initializer_list<std::string_view> lines);

}  // namespace qzv
