// Running command lines through the command interpreter.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qzv {

class Console;

// The interpreter could not be started at all: the failure of the failure rule.
struct CommandStartFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// How a line ended: its exit status, or the signal that ended it.
struct CommandOutcome {
    int exitStatus = 0;
    int signal = 0;  // 0 when it exited
    constexpr bool succeeded() const { return signal == 0 && exitStatus == 0; }
};

// The one port through which command lines run. The real one spawns the
// interpreter; tests record the lines.
class CommandRunner {
public:
    virtual ~CommandRunner() = default;
    // Runs one line and waits for it to end; its output is never looked at.
    // Throws CommandStartFailure when the interpreter cannot start.
    virtual CommandOutcome runCommand(std::string_view line) = 0;
};

// The lines of one sequence, in order. A guarded sequence runs its later
// lines only when its first one succeeded.
struct CommandSequence {
    std::vector<std::string> lines;
    bool guarded = false;
    bool empty() const { return lines.empty(); }
    friend bool operator==(const CommandSequence&, const CommandSequence&) = default;
};

// Runs a sequence on an already cleared screen: the console hands the
// terminal over before the first line and takes it back after the last (or
// after a failure, which propagates), never between lines.
void runSequence(Console& console, CommandRunner& runner, const CommandSequence& sequence);

}  // namespace qzv
