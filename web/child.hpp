// Starting a session's program on a pseudo-terminal of its own: a new
// session with the terminal as its controlling terminal, limits, the
// session's user, a clean environment.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qzvweb {

struct ChildPlan {
    std::vector<std::string> argv;  // argv[0] is the program's path
    std::vector<std::string> env;   // NAME=VALUE, the whole environment
    std::string cwd;
    std::optional<std::pair<uid_t, gid_t>> credentials;  // switch to these (as root)
    std::vector<std::pair<int, rlim_t>> limits;          // setrlimit(resource, both soft and hard)
};

// A pseudo-terminal pair: the master for the server, the slave for the child.
struct Pty {
    int master = -1;
    int slave = -1;
};

// Opens a pseudo-terminal of `cols` x `rows` cells and `xpixel` x `ypixel`
// pixels; nullopt (and errno) when none can be had. Both ends close on exec.
std::optional<Pty> openPty(unsigned short cols, unsigned short rows, unsigned short xpixel, unsigned short ypixel);

// Changes the pixel size the pseudo-terminal reports, its cells unchanged.
void setPixelSize(int master, unsigned short cols, unsigned short rows, unsigned short xpixel, unsigned short ypixel);

// Forks and execs `plan` with the slave as its controlling terminal and
// fds 0, 1 and 2, in a session and process group of its own (its ID is the
// returned PID). Returns -1 when fork fails; a failed exec exits 127.
pid_t spawnOnPty(const ChildPlan& plan, int slave);

// Forks and execs a helper program (lpadmin, lp, bwrap's trial run) with
// its standard streams on /dev/null (its input on `input` when that is not
// -1), in a process group of its own.
pid_t spawnPlain(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                 const std::optional<std::pair<uid_t, gid_t>>& credentials = std::nullopt, int input = -1);

}  // namespace qzvweb
