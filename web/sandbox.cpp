// A session's sandbox as a value.
#include "sandbox.hpp"

#include <unistd.h>

#include <filesystem>

namespace qzvweb {
namespace fs = std::filesystem;

bool SandboxPlan::writable(const std::string& path) const {
    // The last mount that holds the path decides, as inside.
    bool can = false;
    // No early exit: a later mount overrides an earlier one that holds the same path. A path that
    // no mount holds is not writable.
    for (const auto& m : mounts) {
        const std::string& t = m.target;
        // The character after the target must be a slash, so "/usr" holds "/usr/lib" but not
        // "/usrlocal". The root is the exception, as its target already ends in one.
        const bool holds = path == t || (path.size() > t.size() && path.compare(0, t.size(), t) == 0 &&
                                         (t == "/" || path[t.size()] == '/'));
        if (!holds) continue;
        can = m.kind == SandboxMount::Kind::Writable || m.kind == SandboxMount::Kind::Tmpfs;
    }
    return can;
}

SandboxPlan planSandbox(const SandboxInputs& inputs) {
    using K = SandboxMount::Kind;
    SandboxPlan plan;
    // Order matters, since a later mount covers what lies beneath it. /tmp comes early so that a
    // session's folder or a program's tree below it is bound on top and stays visible.
    plan.mounts = {{K::Devices, "", "/dev"}, {K::Proc, "", "/proc"}, {K::Tmpfs, "", "/tmp"},
                   {K::ReadOnly, "/usr", "/usr"}, {K::ReadOnly, "/etc", "/etc"}};
    for (const char* top : {"/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32"}) {
        std::error_code ec;
        // Links are tested first because is_directory follows them and would take a linked /bin
        // for a folder. The link's text is kept as it is. With an error code these tests do not
        // throw, and a missing folder is left out.
        if (fs::is_symlink(top, ec)) plan.mounts.push_back({K::Symlink, fs::read_symlink(top, ec).string(), top});
        else if (fs::is_directory(top, ec)) plan.mounts.push_back({K::ReadOnly, top, top});
    }
    // The tree that holds bin/qzv and libexec/qzv/.
    const std::string tree = fs::path(inputs.program).parent_path().parent_path().string();
    // "/opt/qzv/bin/qzv" gives "/opt/qzv"; a program in /usr/bin is covered by the /usr mount
    // already.
    if (tree != "/usr") plan.mounts.push_back({K::ReadOnly, tree, tree});
    // Last, so that it stays writable even when it lies inside a read-only tree above.
    plan.mounts.push_back({K::Writable, inputs.folder, inputs.folder});
    plan.chdir = inputs.folder + "/kit";
    plan.program = inputs.program;
    return plan;
}

std::vector<std::string> bwrapCommand(const std::string& bwrap, const SandboxPlan& plan) {
    using K = SandboxMount::Kind;
    std::vector<std::string> a = {bwrap, "--unshare-all", "--die-with-parent"};
    // bubblewrap carries out its mount options in the order given, so the plan's order must be
    // kept.
    for (const auto& m : plan.mounts) {
        switch (m.kind) {
        case K::ReadOnly: a.insert(a.end(), {"--ro-bind", m.source, m.target}); break;
        case K::Writable: a.insert(a.end(), {"--bind", m.source, m.target}); break;
        case K::Tmpfs: a.insert(a.end(), {"--tmpfs", m.target}); break;
        case K::Devices: a.insert(a.end(), {"--dev", m.target}); break;
        case K::Proc: a.insert(a.end(), {"--proc", m.target}); break;
        case K::Symlink: a.insert(a.end(), {"--symlink", m.source, m.target}); break;
        }
    }
    // "--" ends bubblewrap's own options; what follows is the program, started without arguments.
    a.insert(a.end(), {"--chdir", plan.chdir, "--", plan.program});
    return a;
}

std::string findBwrap() {
    // Fixed places are tried instead of PATH, so the environment has no say in which program is
    // run.
    for (const char* p : {"/usr/bin/bwrap", "/bin/bwrap"})
        if (::access(p, X_OK) == 0) return p;
    return {};
}

}  // namespace qzvweb
