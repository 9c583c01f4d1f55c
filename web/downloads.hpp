// The files sessions offer their visitors: offered under an unguessable
// name, withdrawn when the session goes, served only as regular files
// beneath the session's folder, never through a link.
#pragma once

#include "vocabulary/descriptors.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace qzvweb {

// A release is offered and served as text up to this size: releases are a
// few KiB, and the text is converted in memory for each download.
constexpr std::uint64_t kTextMaxBytes = 1024 * 1024;

struct Offered {
    std::weak_ptr<const void> owner;             // the session; once it is gone, so is the file
    std::shared_ptr<const qzv::UniqueFd> folder;  // the session's folder, opened when it was made
    std::string relative;                         // the file, beneath it
    std::string name;                             // the last segment of its URL
    std::string contentType;
    std::string filename;  // the name it is saved under (UTF-8); empty: `name`
    bool asText = false;   // a release in code page 437, sent as UTF-8 with LF line ends
};

// A download, open: sent from the file (never read into memory whole),
// as large as it was when opened; or, for a release sent as text, its
// converted bytes (a release is small: within the file-size limit).
struct Served {
    qzv::UniqueFd file;
    std::uint64_t size = 0;
    std::optional<std::string> body;  // set: these bytes are sent, not the file's
    std::string contentType;
    std::string filename;  // the name it is saved under
};

class Downloads {
public:
    // Offers `file` of the session `token`; its URL path
    // (/files/TOKEN/FILETOKEN/NAME, the file token fresh and random). An
    // earlier offer of the session's of the same file in the same way, or
    // under the same name from the same folder, goes: its URL no longer
    // answers.
    std::string offer(const std::string& token, Offered file);
    // Forgets every file of `token`'s session.
    void withdraw(const std::string& token);
    // The file offered under `key` ("TOKEN/FILETOKEN") as `name`, open:
    // only a regular file of at most `maxBytes`, reached beneath its folder
    // without any link; nullopt otherwise.
    std::optional<Served> serve(const std::string& key, const std::string& name, std::uint64_t maxBytes) const;
    std::size_t size() const { return offered_.size(); }
    // Keeps `token`'s files after its session: each is moved from beneath
    // its folder into `to` (a folder of the server's own) and stays offered
    // while `holder` lives. A file that cannot be moved is withdrawn.
    // Gives how many are kept.
    std::size_t retain(const std::string& token, std::shared_ptr<const void> holder,
                       std::shared_ptr<const qzv::UniqueFd> to);

private:
    std::map<std::string, Offered> offered_;  // by "SESSIONTOKEN/FILETOKEN"
};

// `relative` beneath the folder `folder`, open for reading: a regular file
// of at most `maxBytes`, no link on the way; its size.
std::optional<std::pair<qzv::UniqueFd, std::uint64_t>> openBeneath(int folder, const std::string& relative, std::uint64_t maxBytes);
// The first `maxBytes` of such a file (all of a shorter one), and its size.
std::optional<std::pair<std::string, std::uint64_t>> headBeneath(int folder, const std::string& relative, std::size_t maxBytes);

}  // namespace qzvweb
