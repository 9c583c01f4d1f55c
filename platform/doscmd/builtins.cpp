// The built-in commands COPY and DEL (ERASE) over drive-letter directories.
//
// Drive X: is the directory named by DOSDRIVE_X; a name without a drive is in
// the current directory. Names are matched case-blind as on a FAT diskette:
// of several names that match, the exact one wins, else the first in byte
// order. Only regular files are copied, and no symbolic link in a source or
// target directory is ever followed.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <unordered_map>

#include "interpreter.hpp"
#include "line.hpp"
#include "qzvplatform.hpp"
#include "vocabulary/descriptors.hpp"

namespace qzv::doscmd {
namespace {

constexpr std::string_view kRequiredParameter = "Required parameter missing";
constexpr std::string_view kTooManyParameters = "Too many parameters - ";
constexpr std::string_view kInvalidParameter = "Invalid parameter - ";
constexpr std::string_view kInvalidDrive = "Invalid drive specification";
constexpr std::string_view kFileNotFound = "File not found";
constexpr std::string_view kOntoItself = "File cannot be copied onto itself";
constexpr std::string_view kAccessDenied = "Access denied";
constexpr std::string_view kDiskFull = "Insufficient disk space";
constexpr std::string_view kCreationError = "File creation error";

// The half-written copy, for removePartialCopy: its directory and name.
volatile std::sig_atomic_t gPartialDir = -1;
std::array<char, 64> gPartialName{};

std::string shown(std::string_view name) { return platform::displayName(name); }

// "drive B" for messages about a drive, or "the current directory".
std::string placeOf(char drive) {
    return drive ? std::string("drive ") + drive : std::string("the current directory");
}

// Opens the directory of `drive` (0: the current directory); says why not.
std::optional<int> openDrive(char drive) {
    std::string path = ".";
    if (drive != 0) {
        const std::string var = std::string("DOSDRIVE_") + drive;
        const char* value = std::getenv(var.c_str());
        if (value == nullptr || *value == '\0') {
            say(kInvalidDrive);
            return std::nullopt;
        }
        path = value;
    }
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        if (drive != 0) {
            say(std::string("Not ready reading drive ") + drive);
        } else {
            say(kAccessDenied);
        }
        return std::nullopt;
    }
    return fd;
}

// The names in directory `dirFd`, "." and ".." left out, in byte order.
std::vector<std::string> listNames(int dirFd) {
    std::vector<std::string> names;
    const int fd = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return names;
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        close(fd);
        return names;
    }
    while (const dirent* e = readdir(dir)) {
        const std::string_view name(e->d_name);
        if (name != "." && name != "..") names.emplace_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// The names of a directory, looked up case-blind in constant time: listed
// once for a whole COPY, so that copying N files takes time linear in N.
class NameIndex {
public:
    explicit NameIndex(int dirFd) {
        for (std::string& name : listNames(dirFd)) add(std::move(name));
    }
    // pickName's choice among the names equal to `wanted` case-blind.
    std::optional<std::string> find(const std::string& wanted) const {
        const auto it = byKey_.find(key(wanted));
        if (it == byKey_.end()) return std::nullopt;
        return platform::pickName(it->second, wanted);
    }
    void add(std::string name) {
        auto& names = byKey_[key(name)];
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
    }

private:
    static std::string key(std::string_view name) {
        std::string k(name);
        for (char& c : k) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return k;
    }
    std::unordered_map<std::string, std::vector<std::string>> byKey_;
};

// The entry's own status, never that of a link's target.
std::optional<struct stat> statEntry(int dirFd, const std::string& name) {
    struct stat st {};
    if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    return st;
}

using EntryFilter = bool (*)(const struct stat&);

bool isRegular(const struct stat& st) { return S_ISREG(st.st_mode); }
bool isRegularOrLink(const struct stat& st) { return S_ISREG(st.st_mode) || S_ISLNK(st.st_mode); }

// A file whose write bits are all clear is read-only, as the FAT attribute
// shows on POSIX; DOS refuses to replace or delete it.
bool isReadOnly(const struct stat& st) { return S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0; }

// The entries of `dirFd` that `pattern` names and `keep` accepts: every match
// of a wildcard, else the one case-blind match chosen by pickName.
std::vector<std::string> matchingEntries(int dirFd, const std::string& pattern, EntryFilter keep) {
    std::vector<std::string> kept;
    for (std::string& name : listNames(dirFd)) {
        const bool named = hasWildcard(pattern) ? matchesPattern(pattern, name)
                                                : platform::equalsIgnoreCase(pattern, name);
        if (!named) continue;
        const auto st = statEntry(dirFd, name);
        if (st && keep(*st)) kept.push_back(std::move(name));
    }
    if (hasWildcard(pattern) || kept.empty()) return kept;
    return {*platform::pickName(kept, pattern)};
}

// The DOS message for a failed write of file `name` to `drive`.
std::string writeError(int err, char drive, const std::string& name) {
    switch (err) {
        case ENOSPC: case EDQUOT: case EFBIG:
            return std::string(kDiskFull);
        case EACCES: case EPERM: case EROFS:
            return std::string(kAccessDenied) + " - " + shown(name);
        case ENAMETOOLONG: case EINVAL: case EILSEQ:
            return std::string(kCreationError);
        default:
            return "Write fault error writing " + placeOf(drive);
    }
}

// Creates a fresh temporary file in `dirFd` and records it as the partial
// copy; its descriptor, or -1 with errno set.
int createPartial(int dirFd) {
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::array<char, 64> name{};
        std::snprintf(name.data(), name.size(), ".doscmd-%ld-%u.tmp", static_cast<long>(getpid()),
                      counter++);
        const int fd = openat(dirFd, name.data(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            // The name is in place before the directory marks it valid for
            // the handler, which never removes a file that is not ours.
            gPartialName = name;
            gPartialDir = dirFd;
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

// The partial copy is gone (renamed into place or removed).
void forgetPartial() { gPartialDir = -1; }

// True when directory `dirFd` can hold an entry called `name`.
bool nameFits(int dirFd, const std::string& name) {
    const long most = fpathconf(dirFd, _PC_NAME_MAX);
    return most < 0 || name.size() <= static_cast<std::size_t>(most);
}

// Copies regular file `srcName` of `srcDir` to `dstName` in `dstDir`
// (replacing a file of that name case-blind; `dstNames` holds the names in
// `dstDir` and learns the new one) through a temporary file that is renamed
// into place when complete. Says what went wrong; true on success.
bool copyFile(int srcDir, const std::string& srcName, int dstDir, NameIndex& dstNames,
              const std::string& dstName, char dstDrive) {
    const int in = openat(srcDir, srcName.c_str(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat src {};
    if (in < 0 || fstat(in, &src) != 0 || !S_ISREG(src.st_mode)) {
        const int err = errno;
        if (in >= 0) close(in);
        say(std::string(err == EACCES ? kAccessDenied : kFileNotFound) + " - " + shown(srcName));
        return false;
    }
    UniqueFd source(in);

    std::string finalName = dstName;
    if (const auto existing = dstNames.find(dstName)) {
        const auto st = statEntry(dstDir, *existing);
        if (st && st->st_dev == src.st_dev && st->st_ino == src.st_ino) {
            say(kOntoItself);
            return false;
        }
        if (!st || !S_ISREG(st->st_mode) || isReadOnly(*st)) {
            say(std::string(kAccessDenied) + " - " + shown(*existing));
            return false;
        }
        finalName = *existing;
    } else if (!nameFits(dstDir, dstName)) {
        say(kCreationError);
        return false;
    }

    const int out = createPartial(dstDir);
    if (out < 0) {
        say(writeError(errno, dstDrive, finalName));
        return false;
    }
    std::array<char, 65536> buf;
    int err = 0;
    bool readFailed = false;
    for (;;) {
        const ssize_t n = read(in, buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            err = errno;
            readFailed = true;
            break;
        }
        if (n == 0) break;
        if (!writeAll(out, buf.data(), static_cast<std::size_t>(n))) {
            err = errno;
            break;
        }
    }
    if (err == 0 && fsync(out) != 0) err = errno;
    if (close(out) != 0 && err == 0) err = errno;
    if (err == 0 && renameat(dstDir, gPartialName.data(), dstDir, finalName.c_str()) != 0) {
        err = errno;
    }
    if (err != 0) {
        unlinkat(dstDir, gPartialName.data(), 0);
        forgetPartial();
        say(readFailed ? "Read fault error reading " + shown(srcName) : writeError(err, dstDrive, finalName));
        return false;
    }
    forgetPartial();
    dstNames.add(std::move(finalName));
    return true;
}

// The count line that ends every COPY, right-aligned as DOS wrote it.
void sayCopied(int count) {
    std::array<char, 48> line{};
    std::snprintf(line.data(), line.size(), "%9d file(s) copied", count);
    say(line.data());
}

// Asks before every file of a directory goes; true on "Y".
bool confirmDeleteAll() {
    say("All files in directory will be deleted!");
    const std::string_view prompt = "Are you sure (Y/N)?";
    if (write(STDOUT_FILENO, prompt.data(), prompt.size()) < 0) return false;
    char answer = 0;
    char c = 0;
    while (read(STDIN_FILENO, &c, 1) == 1 && c != '\n') {
        if (answer == 0 && c != ' ') answer = c;
    }
    if (!isatty(STDIN_FILENO)) say("");  // a terminal has echoed the answer's newline
    return answer == 'Y' || answer == 'y';
}

}  // namespace

void removePartialCopy() {
    const int dir = gPartialDir;
    if (dir >= 0) unlinkat(dir, gPartialName.data(), 0);
}

int copyCommand(const std::vector<std::string>& args) {
    if (args.empty()) {
        say(kRequiredParameter);
        return 1;
    }
    if (args.size() > 2) {
        say(std::string(kTooManyParameters) + shown(args[2]));
        return 1;
    }
    auto src = parseOperand(args[0]);
    auto dst = args.size() == 2 ? parseOperand(args[1]) : Operand{};
    if (!src || !dst) {
        say(std::string(kInvalidParameter) + shown(!src ? args[0] : args[1]));
        return 1;
    }
    if (src->name.empty()) src->name = "*.*";  // "COPY B: C:": every file of B:
    if (matchesEverything(dst->name)) dst->name.clear();
    if (hasWildcard(dst->name) || (hasWildcard(src->name) && !dst->name.empty())) {
        say(std::string(kInvalidParameter) + shown(args[1]));
        return 1;
    }

    const auto srcFd = openDrive(src->drive);
    if (!srcFd) {
        sayCopied(0);
        return 1;
    }
    UniqueFd srcDir(*srcFd);
    const auto dstFd = openDrive(dst->drive);
    if (!dstFd) {
        sayCopied(0);
        return 1;
    }
    UniqueFd dstDir(*dstFd);

    const std::vector<std::string> sources = matchingEntries(srcDir.get(), src->name, isRegular);
    if (sources.empty()) {
        say(std::string(kFileNotFound) + " - " + shown(args[0]));
        sayCopied(0);
        return 1;
    }
    // As DOS did, a wildcard copy names each file as it goes and stops at
    // the first error.
    NameIndex dstNames(dstDir.get());
    int copied = 0;
    bool ok = true;
    for (const std::string& name : sources) {
        if (hasWildcard(src->name)) say(shown(name));
        ok = copyFile(srcDir.get(), name, dstDir.get(), dstNames, dst->name.empty() ? name : dst->name,
                      dst->drive);
        if (!ok) break;
        ++copied;
    }
    sayCopied(copied);
    return ok ? 0 : 1;
}

int delCommand(const std::vector<std::string>& args, bool* nothingMatched) {
    if (args.empty()) {
        say(kRequiredParameter);
        return 1;
    }
    if (args.size() > 1) {
        say(std::string(kTooManyParameters) + shown(args[1]));
        return 1;
    }
    auto op = parseOperand(args[0]);
    if (!op) {
        say(std::string(kInvalidParameter) + shown(args[0]));
        return 1;
    }
    if (op->name.empty()) op->name = "*.*";  // "DEL B:": every file of B:
    const auto fd = openDrive(op->drive);
    if (!fd) return 1;
    UniqueFd dir(*fd);

    // A symbolic link is removed itself, never what it points at;
    // directories and special files are left alone.
    const std::vector<std::string> victims = matchingEntries(dir.get(), op->name, isRegularOrLink);
    if (victims.empty()) {
        say(kFileNotFound);
        if (nothingMatched && hasWildcard(op->name)) *nothingMatched = true;
        return 1;
    }
    if (matchesEverything(op->name) && !confirmDeleteAll()) return 0;
    bool ok = true;
    for (const std::string& name : victims) {
        // A file that went since the listing (another program took it) is
        // not there: "File not found", as for a name that never was.
        const auto st = statEntry(dir.get(), name);
        bool gone = !st;
        if (st && !isReadOnly(*st)) {
            if (unlinkat(dir.get(), name.c_str(), 0) == 0) continue;
            gone = errno == ENOENT;
        }
        say(gone ? std::string(kFileNotFound) : std::string(kAccessDenied) + " - " + shown(name));
        ok = false;
    }
    return ok ? 0 : 1;
}

}  // namespace qzv::doscmd
