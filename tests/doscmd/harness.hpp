// A temporary drive layout and a runner of the real doscmd binary over it.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace doscmdtest {

namespace fs = std::filesystem;

inline void writeFile(const fs::path& path, const std::string& content, fs::perms mode = fs::perms(0644)) {
    std::ofstream(path, std::ios::binary) << content;
    fs::permissions(path, mode);
}

// The content of a regular file, "link:TARGET" for a symbolic link, nullopt
// for anything else or nothing.
inline std::optional<std::string> readFile(const fs::path& path) {
    if (fs::is_symlink(path)) return "link:" + fs::read_symlink(path).string();
    if (!fs::is_regular_file(path)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A fixture program: a small script that the interpreter runs by name.
inline void writeProgram(const fs::path& path, const std::string& body) {
    writeFile(path, "#!/bin/sh\n" + body + "\n", fs::perms(0755));
}

// A fresh folder tree, removed at the end: root/{bin,path,kit,drive-b,drive-c}.
// bin/ holds a copy of doscmd, so that "beside doscmd" is a folder of the
// test's own; kit/ is the current directory of every run.
class Layout {
public:
    Layout() {
        std::string tmpl = (fs::temp_directory_path() / "doscmd-test-XXXXXX").string();
        root = mkdtemp(tmpl.data());
        // Open to everyone, so that a run as an unprivileged user can enter.
        fs::permissions(root, fs::perms(0755));
        for (const char* d : {"bin", "path", "kit", "drive-b", "drive-c"}) fs::create_directory(root / d);
        fs::copy_file(DOSCMD_PATH, root / "bin" / "doscmd");
        fs::permissions(root / "bin" / "doscmd", fs::perms(0755));
    }
    ~Layout() {
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(root, ec)) {
            if (e.is_directory(ec) && !e.is_symlink(ec)) {
                fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
            }
        }
        fs::remove_all(root, ec);
    }
    Layout(const Layout&) = delete;
    Layout& operator=(const Layout&) = delete;

    fs::path operator/(const std::string& rel) const { return root / rel; }
    fs::path root;
};

struct RunOptions {
    std::vector<std::string> env;    // extra NAME=VALUE entries
    std::string stdinData;           // fed to the interpreter's standard input
    rlim_t fileSizeLimit = 0;        // RLIMIT_FSIZE when non-zero
    bool unprivileged = false;       // as user nobody (via setpriv) when run as root
    bool coreFiles = false;          // core files allowed (soft RLIMIT_CORE raised to the hard one)
};

struct RunResult {
    int waitStatus = -1;
    std::string out;  // standard output
    std::string err;  // standard error
    int exitCode() const { return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1; }
};

inline std::string drain(int fd) {
    std::string s;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<std::size_t>(n));
    close(fd);
    return s;
}

// The default environment of a run: drives B and C, PATH with the layout's
// path/ folder and /usr/bin:/bin, a UTF-8 locale.
inline std::vector<std::string> baseEnv(const Layout& l) {
    return {"DOSDRIVE_B=" + (l / "drive-b").string(), "DOSDRIVE_C=" + (l / "drive-c").string(),
            "PATH=" + (l / "path").string() + ":/usr/bin:/bin", "LC_ALL=C.UTF-8"};
}

// Starts `argv` in kit/ with `options` (the environment: baseEnv then
// options.env, a later entry of a name replacing an earlier one); its pid and
// the parent's ends of its standard streams.
struct Started {
    pid_t pid;
    int in, out, err;
};

inline Started start(const Layout& l, const std::vector<std::string>& args, const RunOptions& options) {
    std::vector<std::string> argv;
    if (options.unprivileged && geteuid() == 0) {
        argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    }
    argv.push_back((l / "bin" / "doscmd").string());
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env;
    for (const std::string& e : baseEnv(l)) env.push_back(e);
    for (const std::string& e : options.env) {
        const std::string name = e.substr(0, e.find('=') + 1);
        std::erase_if(env, [&](const std::string& x) { return x.rfind(name, 0) == 0; });
        env.push_back(e);
    }
    std::vector<char*> av, ev;
    for (auto& a : argv) av.push_back(a.data());
    av.push_back(nullptr);
    for (auto& e : env) ev.push_back(e.data());
    ev.push_back(nullptr);
    const std::string kit = (l / "kit").string();

    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) std::abort();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        if (chdir(kit.c_str()) != 0) _exit(120);
        if (options.fileSizeLimit != 0) {
            const rlimit lim{options.fileSizeLimit, options.fileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &lim);
        }
        if (options.coreFiles) {
            rlimit core{};
            getrlimit(RLIMIT_CORE, &core);
            core.rlim_cur = core.rlim_max;
            setrlimit(RLIMIT_CORE, &core);
        }
        execve(av[0], av.data(), ev.data());
        _exit(121);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    return {pid, in[1], out[0], err[0]};
}

inline RunResult run(const Layout& l, const std::vector<std::string>& args, const RunOptions& options = {}) {
    const Started s = start(l, args, options);
    // Small inputs only: they fit in the pipe before the child reads.
    const std::string& data = options.stdinData;
    if (!data.empty() && write(s.in, data.data(), data.size()) < 0) std::abort();
    close(s.in);
    RunResult r;
    r.out = drain(s.out);
    r.err = drain(s.err);
    waitpid(s.pid, &r.waitStatus, 0);
    return r;
}

}  // namespace doscmdtest
