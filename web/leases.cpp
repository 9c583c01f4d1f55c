// User IDs for sessions.
#include "leases.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace qzvweb {

// A snapshot: an ID counts when some process has it at the moment its entry is read. Without a
// readable /proc the set is empty.
std::set<uid_t> uidsInUse() {
    std::set<uid_t> used;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator("/proc", ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        // A process may have ended since it was listed; its status then gives no lines and adds
        // nothing.
        std::ifstream in(it->path() / "status");
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("Uid:", 0) != 0) continue;
            // The line holds the real, effective, saved and file system IDs, and all of them
            // count: "Uid: 1000 0 0 1000" adds 1000 and 0.
            std::istringstream ids(line.substr(4));
            unsigned long id = 0;
            while (ids >> id) used.insert(static_cast<uid_t>(id));
            break;
        }
    }
    return used;
}

std::optional<std::string> UidLeases::open(const std::string& folder, Range range) {
    if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return "cannot make " + folder + ": " + std::strerror(errno);
    folder_.reset(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st{};
    // Only root may make or remove lock files there.
    if (!folder_.valid() || ::fstat(folder_.get(), &st) != 0 || st.st_uid != 0 || (st.st_mode & 022) != 0) {
        // With the folder reset, lease() gives nothing until an open succeeds.
        folder_.reset();
        return folder + " is not a folder only root may write";
    }
    range_ = std::move(range);
    // Keeps the highest ID below 0xffffffff, which chown takes as "leave unchanged". A base of
    // 4294967000 allows 295 IDs, the last being 4294967294.
    range_.count = std::min<std::uint64_t>(range_.count, 0xffffffffULL - range_.base);
    // Root is never leased, even from a range that starts at 0.
    range_.never.insert(0);
    used_ = uidsInUse();
    cursor_ = 0;
    return std::nullopt;
}

int UidLeases::removeStale() {
    int removed = 0;
    // A descriptor of its own, because closedir closes the one fdopendir was given, and folder_
    // must stay open.
    qzv::UniqueFd listing(::openat(folder_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR* dir = listing.valid() ? ::fdopendir(listing.release()) : nullptr;
    if (!dir) return 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // Nine characters are the prefix's four and the suffix's five, so the two cannot overlap
        // and size() - 5 cannot wrap.
        if (name.rfind("uid-", 0) != 0 || name.size() < 9 || name.compare(name.size() - 5, 5, ".lock") != 0) continue;
        // An flock belongs to the open file, not to the process, so a file in held_ refuses this
        // second opening too and stays.
        qzv::UniqueFd fd(::openat(folder_.get(), name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
        // Locked by another server: its. A file this server locks is
        // unlocked by no one: removed while locked, as a release does.
        if (fd.valid() && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
            struct stat held{}, named{};
            if (::fstat(fd.get(), &held) == 0 && ::fstatat(folder_.get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                held.st_ino == named.st_ino && ::unlinkat(folder_.get(), name.c_str(), 0) == 0)
                ++removed;
        }
    }
    ::closedir(dir);
    return removed;
}

std::string UidLeases::fileName(uid_t uid) const { return "uid-" + std::to_string(uid) + ".lock"; }

bool UidLeases::tryLock(uid_t uid) {
    const std::string name = fileName(uid);
    qzv::UniqueFd fd(::openat(folder_.get(), name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid() || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return false;
    // The holder before may have removed the file between the open and the
    // lock: that lock is on a file no other server sees.
    struct stat held{}, named{};
    // Say inode 7 was opened, then removed, and another server made inode 8 under the name: held
    // says 7, named says 8, and lease() goes on to the next ID.
    if (::fstat(fd.get(), &held) != 0 || ::fstatat(folder_.get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        held.st_ino != named.st_ino || held.st_dev != named.st_dev)
        return false;
    // The lock lasts as long as this descriptor is open. If the server is killed the lock goes but
    // the file stays, for removeStale to find.
    held_.emplace(uid, std::move(fd));
    return true;
}

std::optional<uid_t> UidLeases::lease() {
    if (!folder_.valid() || range_.count == 0) return std::nullopt;
    for (std::uint64_t tried = 0; tried < range_.count; ++tried) {
        const uid_t uid = static_cast<uid_t>(range_.base + cursor_);
        // Moves on after a success too, so a released ID rests until the others have had their
        // turn. With base 70000, count 3 and cursor 2 the order is 70002, 70000, 70001.
        cursor_ = (cursor_ + 1) % range_.count;
        if (held_.count(uid) || used_.count(uid) || range_.never.count(uid)) continue;
        if (tryLock(uid)) return uid;
    }
    return std::nullopt;
}

void UidLeases::release(uid_t uid) {
    auto it = held_.find(uid);
    // An ID not held is ignored, so a second release does no harm.
    if (it == held_.end()) return;
    // Removed while still locked, so that a server waiting on it sees a
    // different file and tries again.
    ::unlinkat(folder_.get(), fileName(uid).c_str(), 0);
    held_.erase(it);
}

void UidLeases::inUse(uid_t uid) {
    // Marked whether or not it is held; lease() skips it from now on, until open() fills the set
    // anew.
    used_.insert(uid);
    release(uid);
}

UidLeases::~UidLeases() {
    while (!held_.empty()) release(held_.begin()->first);
}

}  // namespace qzvweb
