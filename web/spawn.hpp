// Starting a session's programs: a pseudo-terminal of their own, and a
// child started the way vfork starts one (no copy of the server's memory,
// the server paused only until the exec), with its terminal, limits, user
// and environment set in the child.
#pragma once

#include "folder.hpp"
#include "vocabulary/descriptors.hpp"

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qzvweb {

struct PreparedSandbox;

struct ChildPlan {
    std::vector<std::string> argv;  // argv[0] is the program's path
    std::vector<std::string> env;   // NAME=VALUE, the whole environment
    std::string cwd;                // empty: the server's
    std::optional<Credentials> credentials;      // switch to these (as root)
    std::vector<std::pair<int, rlim_t>> limits;  // setrlimit(resource, both soft and hard)
    // The child's fds 0, 1 and 2; with `controllingTerminal`, in a session
    // of its own with it as its controlling terminal (a pty's slave), else
    // in a process group of its own. -1: /dev/null.
    int terminal = -1;
    bool controllingTerminal = false;
    // Without a terminal, fd 0 from this descriptor (lp's job) instead of /dev/null.
    int input = -1;
    // Refuse to run when another process already runs as the user of
    // `credentials` (checked in the child, as that user).
    bool aloneAsUser = false;
    // Run in a sandbox of namespaces of its own (as root): the clone flags
    // and the root it builds. The child ends when the server does.
    const PreparedSandbox* sandbox = nullptr;
    int namespaces = 0;
};

enum class SpawnError { None, Start, UserInUse, Setup, Exec };

struct Spawned {
    pid_t pid = -1;           // the child's (and its group's) ID; -1 when none runs
    std::chrono::steady_clock::time_point at;  // taken just before it started
    SpawnError error = SpawnError::None;
    int errorNumber = 0;
    explicit operator bool() const { return pid > 0; }
};

// Starts `plan`; the child's ID, or why it could not start (a child that
// failed before its exec has been reaped already).
Spawned spawnChild(const ChildPlan& plan);

// A pseudo-terminal pair: the master for the server, the slave for the child.
struct Pty {
    qzv::UniqueFd master, slave;
};

// Opens a pseudo-terminal of `cols` x `rows` cells and `xpixel` x `ypixel`
// pixels; nullopt (and errno) when none can be had. Both ends close on exec;
// the master does not block.
std::optional<Pty> openPty(unsigned short cols, unsigned short rows, unsigned short xpixel, unsigned short ypixel);

// Changes the pixel size the pseudo-terminal reports, its cells unchanged.
void setPixelSize(int master, unsigned short cols, unsigned short rows, unsigned short xpixel, unsigned short ypixel);

}  // namespace qzvweb
