// Child processes of the extractor: lookup, spawn with chosen descriptors, and
// the signals that are passed on to the child while it runs.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qzv::pkunzip {

// Thrown where a SIGTERM, SIGHUP or SIGINT is noticed; main ends the program
// by that signal once the stack has unwound (temporaries removed, terminal
// given back).
struct Interrupted {
    int signal;
};

// Installs the handlers: SIGTERM, SIGHUP and SIGINT are noted, passed on to
// the running child and wake every wait; SIGPIPE is ignored.
void installSignals();

// A descriptor that becomes readable when one of those signals arrived.
int signalFd();

// Throws Interrupted if a signal arrived.
void checkSignal();

// Ends the program by `signal`, as if it had not been caught.
[[noreturn]] void dieBy(int signal);

// The program `name`: beside this executable first, then along the absolute
// entries of PATH; nothing if it is nowhere executable.
std::optional<std::string> findProgram(const std::string& name);

struct Child {
    pid_t pid = -1;
};

// Starts `argv` with the environment of this process less `unset`, the
// descriptors `fds` (child descriptor, parent descriptor) in place and every
// signal at its default. Throws std::runtime_error if it cannot be started.
Child spawn(const std::string& path, const std::vector<std::string>& argv,
            const std::vector<std::pair<int, int>>& fds,
            const std::vector<std::string>& unset);

// Waits for the child; its exit status, or 128 + the signal that ended it.
// Signals that arrive meanwhile are passed on to it; after it ended, an
// arrived signal is thrown as Interrupted.
int wait(Child child);

// Sends `signal` to the child (used when its output is no longer wanted).
void kill(Child child, int signal);

}  // namespace qzv::pkunzip
