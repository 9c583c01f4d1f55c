// The files sessions offer their visitors.
#include "downloads.hpp"

#include "names.hpp"
#include "tokens.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <cstdio>

namespace qzvweb {

namespace {

// `relative` beneath `folder`, no link on the way nor at its end.
qzv::UniqueFd openat2Beneath(int folder, const std::string& relative, std::uint64_t flags) {
    open_how how{};
    how.flags = flags | O_NOFOLLOW | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    return qzv::UniqueFd(static_cast<int>(::syscall(SYS_openat2, folder, relative.c_str(), &how, sizeof how)));
}

}  // namespace

std::optional<std::pair<qzv::UniqueFd, std::uint64_t>> openBeneath(int folder, const std::string& relative, std::uint64_t maxBytes) {
    qzv::UniqueFd fd = openat2Beneath(folder, relative, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (!fd.valid()) return std::nullopt;
    struct stat st{};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > maxBytes)
        return std::nullopt;
    // Reads from here on block as a file's do.
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    return std::make_pair(std::move(fd), static_cast<std::uint64_t>(st.st_size));
}

namespace {

// Up to `size` bytes from the open file `fd`, fewer at its end; nullopt
// when a read fails.
std::optional<std::string> readUpTo(int fd, std::uint64_t size) {
    std::string bytes(size, '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

// Copies `relative` beneath `from` (opened as openBeneath does) to a new
// file `name` in `to`: for a session folder that is a file system of its own.
bool copyBeneath(int from, const std::string& relative, int to, const std::string& name) {
    auto file = openBeneath(from, relative, std::numeric_limits<std::uint64_t>::max());
    if (!file) return false;
    qzv::UniqueFd out(::openat(to, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out.valid()) return false;
    if (!qzv::copyAll(file->first.get(), out.get())) {
        ::unlinkat(to, name.c_str(), 0);
        return false;
    }
    return true;
}

}  // namespace

std::optional<std::pair<std::string, std::uint64_t>> headBeneath(int folder, const std::string& relative, std::size_t maxBytes) {
    auto file = openBeneath(folder, relative, std::numeric_limits<std::uint64_t>::max());
    if (!file) return std::nullopt;
    auto head = readUpTo(file->first.get(), std::min<std::uint64_t>(file->second, maxBytes));
    if (!head) return std::nullopt;
    return std::make_pair(std::move(*head), file->second);
}

std::string Downloads::offer(const std::string& token, Offered file) {
    const auto folderOf = [](const std::string& relative) { return relative.substr(0, relative.rfind('/') + 1); };
    const std::string prefix = token + "/";
    for (auto it = offered_.lower_bound(prefix); it != offered_.end() && it->first.compare(0, prefix.size(), prefix) == 0;) {
        const Offered& o = it->second;
        // The same file offered the same way (its shown name may follow its
        // content), or another file under the same name in the same folder.
        const bool sameFile = o.relative == file.relative && o.asText == file.asText;
        const bool sameName = o.name == file.name && folderOf(o.relative) == folderOf(file.relative);
        if (o.folder == file.folder && (sameFile || sameName)) it = offered_.erase(it);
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
    const Offered& o = it->second;
    // (a text offer stays within its size whatever the file has grown to)
    auto file = openBeneath(o.folder->get(), o.relative, o.asText ? std::min(maxBytes, kTextMaxBytes) : maxBytes);
    if (!file) return std::nullopt;
    Served served{std::move(file->first), file->second, std::nullopt, o.contentType, o.filename.empty() ? o.name : o.filename};
    if (o.asText) {
        auto bytes = readUpTo(served.file.get(), served.size);
        if (!bytes || bytes->size() != served.size) return std::nullopt;
        served.body = names::releaseText(*bytes);
    }
    return served;
}

std::size_t Downloads::retain(const std::string& token, std::shared_ptr<const void> holder,
                              std::shared_ptr<const qzv::UniqueFd> to) {
    std::size_t kept = 0;
    const std::string prefix = token + "/";
    // A file offered twice (a copy as text and as it was) is moved once.
    std::map<std::string, std::string> moved;  // its path beneath the session's folder: its name in `to`
    for (auto it = offered_.lower_bound(prefix); it != offered_.end() && it->first.compare(0, prefix.size(), prefix) == 0;) {
        Offered& o = it->second;
        auto done = moved.find(o.relative);
        if (done == moved.end() && o.folder) {
            const std::string fresh = it->first.substr(prefix.size());
            // The rename starts from the file's own folder, reached beneath
            // the session's without a link (the session may have swapped
            // one in): only its last name is the rename's, and a link there
            // moves as a link, which is never served.
            const auto slash = o.relative.rfind('/');
            qzv::UniqueFd sub;
            if (slash != std::string::npos) sub = openat2Beneath(o.folder->get(), o.relative.substr(0, slash), O_PATH | O_DIRECTORY);
            const int from = slash == std::string::npos ? o.folder->get() : sub.get();
            const std::string leaf = o.relative.substr(slash + 1);
            if (from >= 0 && (::renameat(from, leaf.c_str(), to->get(), fresh.c_str()) == 0 ||
                              (errno == EXDEV && copyBeneath(o.folder->get(), o.relative, to->get(), fresh))))
                done = moved.emplace(o.relative, fresh).first;
        }
        if (done == moved.end()) {
            it = offered_.erase(it);
            continue;
        }
        o.relative = done->second;
        o.folder = to;
        o.owner = holder;
        ++kept;
        ++it;
    }
    return kept;
}

}  // namespace qzvweb
