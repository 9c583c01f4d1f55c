// The files sessions offer their visitors.
#include "downloads.hpp"

#include "tokens.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace qzvweb {

std::optional<std::pair<qzv::UniqueFd, std::uint64_t>> openBeneath(int folder, const std::string& relative, std::uint64_t maxBytes) {
    open_how how{};
    how.flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    qzv::UniqueFd fd(static_cast<int>(::syscall(SYS_openat2, folder, relative.c_str(), &how, sizeof how)));
    if (!fd.valid()) return std::nullopt;
    struct stat st{};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > maxBytes)
        return std::nullopt;
    // Reads from here on block as a file's do.
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    return std::make_pair(std::move(fd), static_cast<std::uint64_t>(st.st_size));
}

std::string Downloads::offer(const std::string& token, Offered file) {
    const auto folderOf = [](const std::string& relative) { return relative.substr(0, relative.rfind('/') + 1); };
    const std::string prefix = token + "/";
    for (auto it = offered_.lower_bound(prefix); it != offered_.end() && it->first.compare(0, prefix.size(), prefix) == 0;) {
        const Offered& o = it->second;
        if (o.name == file.name && o.folder == file.folder && folderOf(o.relative) == folderOf(file.relative)) it = offered_.erase(it);
        else ++it;
    }
    std::string fileToken = randomToken();
    std::string path = "/files/" + token + "/" + fileToken + "/" + file.name;
    offered_[token + "/" + fileToken] = std::move(file);
    return path;
}

void Downloads::withdraw(const std::string& token) {
    auto from = offered_.lower_bound(token + "/");
    auto to = offered_.lower_bound(token + "0");  // '0' follows '/'
    offered_.erase(from, to);
}

std::optional<Served> Downloads::serve(const std::string& key, const std::string& name, std::uint64_t maxBytes) const {
    auto it = offered_.find(key);
    if (it == offered_.end() || it->second.name != name || it->second.owner.expired() || !it->second.folder) return std::nullopt;
    auto file = openBeneath(it->second.folder->get(), it->second.relative, maxBytes);
    if (!file) return std::nullopt;
    return Served{std::move(file->first), file->second, it->second.contentType};
}

}  // namespace qzvweb
