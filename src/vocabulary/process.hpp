// The running program's own folder, and starting a child with clean signals.
#pragma once

#include <spawn.h>
#include <sys/types.h>

#include <string>

namespace qzv {

// The folder that holds the running executable (from /proc/self/exe),
// without a trailing slash ("/" at the root); empty if it cannot be read.
std::string executableDirectory();

// posix_spawn of `path` with every signal at its default and none blocked in
// the child, whatever this process handles, ignores or blocks. `actions`
// may be null. Returns posix_spawn's result: 0, or the error number.
int spawnWithDefaultSignals(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
                            char* const argv[], char* const envp[]);

}  // namespace qzv
