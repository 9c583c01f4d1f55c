// Running the built pkunzip in a folder of its own, and looking at what it
// left there.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// Gives each test a scratch folder, runs the program there with chosen arguments, input and
// environment, and brings back its status and output. A test fills a TempDir with writeFile, calls
// runPkunzip, and compares Result or the map from tree() with what it expects. The program's input
// and output files live in a second TempDir, so they do not show up in the folder under test.
extern char** environ;

namespace qzv::test {

namespace fs = std::filesystem;

// A temporary folder, removed with everything in it.
struct TempDir {
    fs::path path;
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "pkunzip-test-XXXXXX").string();
        // mkdtemp writes the final name into the buffer it is given, hence the modifiable string.
        path = ::mkdtemp(tmpl.data());
    }
    ~TempDir() {
        // With an error_code remove_all reports a failed removal instead of throwing, which in a
        // destructor would end the whole test run.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

inline void writeFile(const fs::path& p, const std::string& data) {
    // The stream is a temporary, so the file is flushed and closed before the function returns.
    std::ofstream(p, std::ios::binary) << data;
}

inline std::string readFile(const fs::path& p) {
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every entry below `root`: files as their content, links as "-> target",
// folders as "/".
inline std::map<std::string, std::string> tree(const fs::path& root) {
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = it->path().lexically_relative(root).string();
        // Links are tested first because is_directory follows them: a link to a folder would
        // otherwise be listed as "/".
        if (it->is_symlink())
            out[rel] = "-> " + fs::read_symlink(it->path()).string();
        else if (it->is_directory())
            out[rel] = "/";
        else
            out[rel] = readFile(it->path());
    }
    return out;
}

struct Result {
    // Stays -1 if the program could not be started.
    int status = -1;  // exit status, or 128 + signal
    std::string out, err;
};

// Runs pkunzip with `args` in `dir`, standard input from `input`, with
// LC_ALL=C.UTF-8 and the environment's PATH.
inline Result runPkunzip(const fs::path& dir, const std::vector<std::string>& args,
                         const std::string& input = {}, const std::vector<std::string>& extraEnv = {}) {
    TempDir io;
    writeFile(io.path / "in", input);
    std::vector<std::string> argv = {PKUNZIP_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    // These pointers lead into the strings of argv, which must not change until the spawn is done.
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    std::vector<std::string> env = {"LC_ALL=C.UTF-8", std::string("PATH=") + (getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin")};
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> cenv;
    for (auto& e : env) cenv.push_back(e.data());
    cenv.push_back(nullptr);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, (io.path / "in").c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, (io.path / "out").c_str(), O_WRONLY | O_CREAT, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, (io.path / "err").c_str(), O_WRONLY | O_CREAT, 0600);
    // The program is started after this change of folder, so a relative PKUNZIP_PATH would be
    // looked up from `dir`.
    posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
    pid_t pid = -1;
    Result r;
    if (posix_spawn(&pid, cargv[0], &fa, nullptr, cargv.data(), cenv.data()) == 0) {
        int st = 0;
        // Output goes to files, not pipes, so waiting before reading cannot block on a full pipe.
        waitpid(pid, &st, 0);
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    }
    posix_spawn_file_actions_destroy(&fa);
    r.out = readFile(io.path / "out");
    r.err = readFile(io.path / "err");
    return r;
}

}  // namespace qzv::test
