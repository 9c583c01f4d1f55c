// Finding a program by name beside the running executable and along PATH.
#include "qzvplatform.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "vocabulary/process.hpp"

namespace qzv::platform {
namespace {

// The names in directory `dir` that equal `name` case-blind.
std::vector<std::string> namesLike(const std::string& dir, std::string_view name) {
    // A directory that cannot be opened gives an empty list, so the search just moves on to the
    // next one.
    std::vector<std::string> found;
    std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(dir.c_str()), closedir);
    if (!d) return found;
    while (const dirent* e = readdir(d.get())) {
        if (equalsIgnoreCase(e->d_name, name)) found.emplace_back(e->d_name);
    }
    return found;
}

// The regular-file test is needed because directories carry execute permission too. AT_EACCESS
// checks with the effective IDs, as starting the program would.
bool isExecutableFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
}

// Compares device and inode, so the same directory is recognised under another spelling or through
// a symbolic link.
bool sameDirectory(const struct stat& a, const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && st.st_dev == a.st_dev && st.st_ino == a.st_ino;
}

}  // namespace

std::vector<std::string> programDirectories() {
    std::vector<std::string> dirs;
    if (std::string self = executableDirectory(); !self.empty()) dirs.push_back(self);

    std::string path;
    // The system's default path serves only when PATH is unset; a PATH that is set but empty adds
    // no directories.
    if (const char* env = std::getenv("PATH")) {
        path = env;
    } else {
        char buf[256];
        const std::size_t n = confstr(_CS_PATH, buf, sizeof buf);
        // confstr returns the size it needs, so a result above 256 means buf was cut short and is
        // not used.
        if (n > 0 && n <= sizeof buf) path = buf;
    }
    struct stat cwd {};
    const bool haveCwd = stat(".", &cwd) == 0;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        std::string entry = path.substr(start, end - start);
        start = end + 1;
        // By convention an empty entry means the current directory, and a relative one depends on
        // it; both are skipped, as is an absolute entry that leads there.
        if (entry.empty() || entry[0] != '/') continue;
        if (haveCwd && sameDirectory(cwd, entry)) continue;
        dirs.push_back(std::move(entry));
    }
    return dirs;
}

std::optional<std::string> findProgram(std::string_view name) {
    // The explicit length 2 keeps the NUL in the set of refused characters; a plain literal would
    // end before it.
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos) {
        return std::nullopt;
    }
    for (const std::string& dir : programDirectories()) {
        const std::string prefix = dir == "/" ? dir : dir + "/";
        std::vector<std::string> usable;
        for (std::string& candidate : namesLike(dir, name)) {
            if (isExecutableFile(prefix + candidate)) usable.push_back(std::move(candidate));
        }
        // pickName sees only the executable matches of one directory, so an earlier directory wins
        // over a later one, whatever the later one's spelling.
        if (auto chosen = pickName(usable, name)) return prefix + *chosen;
    }
    return std::nullopt;
}

}  // namespace qzv::platform
