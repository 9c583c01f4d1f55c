// The real command runner: each line through the command interpreter, as one process.
#pragma once

#include <string>

#include "console/commands.hpp"

namespace qzv {

// The interpreter: $COMSPEC used as a path exactly as given when set and not
// empty, else ../libexec/qzv/doscmd beside the running executable.
std::string interpreterPath();

class InterpreterRunner final : public CommandRunner {
public:
    explicit InterpreterRunner(std::string interpreter) : interpreter_(std::move(interpreter)) {}
    // Spawns `INTERPRETER /C LINE` (no shell, never a PATH search), waits for
    // it, and gives how it ended. SIGINT and SIGQUIT are ignored meanwhile,
    // as the terminal's own Ctrl-C belongs to the command.
    CommandOutcome runCommand(std::string_view line) override;

private:
    std::string interpreter_;
};

}  // namespace qzv
