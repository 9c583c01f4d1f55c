// Starting a sandbox from its plan, without bubblewrap: the server's child
// (root, in new mount, process, IPC, host name and network namespaces)
// builds the plan's root on a private file system, enters it, and then
// becomes the session's user and runs the program, so that the sandbox
// costs no process of its own.
#pragma once

#include "sandbox.hpp"
#include "vocabulary/descriptors.hpp"

#include <string>
#include <vector>

namespace qzvweb {

// The plan with every path as the child needs it (targets under the new
// root), made before the child starts so that it allocates nothing.
struct PreparedSandbox {
    struct Step {
        SandboxMount::Kind kind;
        std::string source;  // the host's path (a link's text as it is)
        std::string target;  // under `root`
    };
    std::string root;   // the empty folder the new root is mounted on
    std::vector<Step> steps;
    std::string chdir;  // inside, once entered
    // The mount namespace (a descriptor) that the sandbox's own is copied
    // from, in the child; -1: the server's, copied by the clone itself.
    int base = -1;
};

// `root`: an empty folder of the server's, no source of any mount, on which
// each sandbox mounts its new root in its own mount namespace (one folder
// serves every sandbox).
PreparedSandbox prepareSandbox(const SandboxPlan& plan, const std::string& root, int base = -1);

// A mount namespace to copy sandboxes from, made from the caller's: private
// (nothing of it reaches the caller's), its root a small file system of its
// own holding only the empty folder `root` (the one prepareSandbox is
// given). A sandbox's copy of it then holds none of the server's mounts
// (each session's own file system), and costs the same however many
// sessions run. Invalid (errno set) when it cannot be made.
qzv::UniqueFd makeSandboxBase(const std::string& root);

// The clone flags of the namespaces a sandbox of `plan` gets.
int sandboxNamespaces(const SandboxPlan& plan);

// In the child, in its new namespaces, still root: builds the root and
// enters it. From a base, the sources of its binds are taken first, in the
// server's mount namespace, and a copy of the base is then the child's. False (errno set) when a step fails; the child must then not
// run. Only system calls, no allocation: it runs between clone and exec.
bool enterSandbox(const PreparedSandbox& sandbox);

}  // namespace qzvweb
