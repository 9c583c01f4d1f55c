// User IDs for sessions: each session runs as an ID of its own, one that no
// other process runs as and no other server on the machine holds. A server
// holds an ID by a lock (flock) on a file per ID in a folder only root may
// write, shared by every server; a cursor moves through the range, so a
// lease tries only IDs not held here.
#pragma once

#include "vocabulary/descriptors.hpp"

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace qzvweb {

class UidLeases {
public:
    struct Range {
        uid_t base = 0;
        std::uint64_t count = 65536;  // IDs from base on
        std::set<uid_t> never;        // never given (the server's own user)
    };

    // Opens (makes) `folder`, which only root may write, and notes the IDs
    // processes of the machine run as now; an error's text, or nullopt.
    // Then removeStale.
    std::optional<std::string> open(const std::string& folder, Range range);
    // The next free ID, locked; nullopt when every ID of the range is taken.
    std::optional<uid_t> lease();
    // Gives the ID back: its lock file goes.
    void release(uid_t uid);
    // `uid` was found in use by a process (after it was leased): it is
    // given back and never tried again.
    void inUse(uid_t uid);
    // Removes the lock files of the folder that no server holds (a server
    // that was killed left them); how many went.
    int removeStale();
    ~UidLeases();

private:
    std::string fileName(uid_t uid) const;
    bool tryLock(uid_t uid);

    qzv::UniqueFd folder_;
    Range range_;
    std::uint64_t cursor_ = 0;          // the next ID tried: base + cursor
    std::set<uid_t> used_;               // IDs a process ran as at the start, or found in use since
    std::map<uid_t, qzv::UniqueFd> held_;  // leased here, with the lock file's descriptor
};

// Every user ID (real, effective, saved, file system) a process of this
// machine runs as now (one walk over /proc).
std::set<uid_t> uidsInUse();

}  // namespace qzvweb
