// The folder a session gets: a copy of the kit, its own drive B: and C:,
// home and tmp, all the session user's; the folder beside it where its
// prints come back, the server's, which the session cannot reach; and the
// work folder that holds every session's.
#pragma once

#include "vocabulary/descriptors.hpp"

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace qzvweb {

using Credentials = std::pair<uid_t, gid_t>;

struct SessionFolder {
    std::string path;                            // work/s-ID
    std::shared_ptr<const qzv::UniqueFd> handle;  // the folder itself, opened as it was made
    std::string prints;                          // work/p-ID
    std::shared_ptr<const qzv::UniqueFd> printsHandle;
    std::string at(const char* sub) const { return path + "/" + sub; }
};

// The folders below a session's folder.
inline constexpr const char* kSessionSubfolders[] = {"kit", "drive-b", "drive-c", "home", "tmp"};

// Makes work/s-ID, copies every regular file of `kit` into its kit/, and
// gives all of it to `owner` (when set); makes work/p-ID, this user's
// alone. As root, with `space`, work/s-ID is a file system of its own of
// that many bytes (and the kit's size) besides: what the session writes
// there can never fill the work folder's. Throws std::runtime_error,
// having removed what it made.
// Blocks on the file system: run it off the event loop.
SessionFolder makeSessionFolder(const std::string& work, const std::string& id, const std::string& kit,
                                const std::optional<Credentials>& owner, std::uint64_t space = 0);

// Removes `dir` and all below it (a file system of its own there goes
// too), making folders writable first where a session's programs took that
// away. False (logged) when some stays.
bool removeTree(const std::string& dir);
// Gives the tree below `dir` (and itself) to `who`; false when a change fails.
bool giveTree(const std::string& dir, const Credentials& who);

// Makes the work folder (0711, this user's) and removes whatever a killed
// server left in it; how many folders went. Throws std::runtime_error.
int cleanWorkFolder(const std::string& work);

}  // namespace qzvweb
