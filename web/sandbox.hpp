// A session's sandbox as a value: what it sees, what of that it may write,
// which namespaces are its own; and the choice, at the start, of whether
// sandboxes can be had here.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qzvweb {

struct SandboxMount {
    enum class Kind {
        ReadOnly,  // the host's `source` at `target`, read-only
        Writable,  // the host's `source` at `target`, writable
        Tmpfs,     // an empty, writable, private file system at `target`
        Devices,   // a minimal /dev at `target`: null, zero, full, random, urandom, tty, a private devpts
        Proc,      // the process space's own /proc at `target`
        Symlink,   // a link at `target` to `source`
    };
    Kind kind;
    std::string source, target;
    friend bool operator==(const SandboxMount&, const SandboxMount&) = default;
};

struct SandboxPlan {
    std::vector<SandboxMount> mounts;  // in order
    // Namespaces of its own: every one, so that no process, network,
    // mount, IPC object or host name is shared with the machine.
    bool ownProcesses = true, ownNetwork = true, ownMounts = true, ownIpc = true, ownHostname = true;
    std::string chdir;  // inside, before the program starts
    std::string program;
    // Whether `path` is writable inside (a Writable or Tmpfs mount holds it).
    bool writable(const std::string& path) const;
};

struct SandboxInputs {
    std::string program;  // .../bin/qzv; the tree above its bin/ is read-only inside
    std::string folder;   // the session's folder, the one place writable
};

// The plan for one session: the system (/usr, /etc, the top folders or
// their links) and the program's tree read-only, a private /dev, /proc and
// /tmp, the session's folder writable, the program started in its kit/.
// Nothing of the print service: a session prints through the server.
SandboxPlan planSandbox(const SandboxInputs& inputs);

// The plan as bubblewrap's command line: `bwrap` and its options, then the
// program.
std::vector<std::string> bwrapCommand(const std::string& bwrap, const SandboxPlan& plan);

// Where bubblewrap is, or empty.
std::string findBwrap();

}  // namespace qzvweb
