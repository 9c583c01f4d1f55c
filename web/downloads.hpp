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

struct Offered {
    std::weak_ptr<const void> owner;             // the session; once it is gone, so is the file
    std::shared_ptr<const qzv::UniqueFd> folder;  // the session's folder, opened when it was made
    std::string relative;                         // the file, beneath it
    std::string name;                             // the name the visitor sees
    std::string contentType;
};

// A download, open: sent from the file (never read into memory whole),
// as large as it was when opened.
struct Served {
    qzv::UniqueFd file;
    std::uint64_t size = 0;
    std::string contentType;
};

class Downloads {
public:
    // Offers `file` of the session `token`; its URL path
    // (/files/TOKEN/FILETOKEN/NAME, the file token fresh and random). An
    // earlier offer of the session's under the same name from the same
    // folder goes: its URL no longer answers.
    std::string offer(const std::string& token, Offered file);
    // Forgets every file of `token`'s session.
    void withdraw(const std::string& token);
    // The file offered under `key` ("TOKEN/FILETOKEN") as `name`, open:
    // only a regular file of at most `maxBytes`, reached beneath its folder
    // without any link; nullopt otherwise.
    std::optional<Served> serve(const std::string& key, const std::string& name, std::uint64_t maxBytes) const;
    std::size_t size() const { return offered_.size(); }

private:
    std::map<std::string, Offered> offered_;  // by "SESSIONTOKEN/FILETOKEN"
};

// `relative` beneath the folder `folder`, open for reading: a regular file
// of at most `maxBytes`, no link on the way; its size.
std::optional<std::pair<qzv::UniqueFd, std::uint64_t>> openBeneath(int folder, const std::string& relative, std::uint64_t maxBytes);

}  // namespace qzvweb
